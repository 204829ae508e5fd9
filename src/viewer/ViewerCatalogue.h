#pragma once

#include <QSqlDatabase>
#include <QString>

#include "core/SessionError.h"
#include "core/ViewerFolder.h"

namespace quillbox {

enum class CatalogueKind { Missing, Sqlite, Jet, Unknown };

// What the catalogue file is, told by its first bytes (not its name: the stand-in's SQLite
// file is called "Viewer.mdb" too).
CatalogueKind catalogueKind(const QString& path);

// An open connection to the viewer's catalogue; removes the connection when it goes out of
// scope. SQLite files are opened read-only: the viewer's files are never written.
class ViewerCatalogue {
  public:
    ~ViewerCatalogue();
    ViewerCatalogue(const ViewerCatalogue&) = delete;
    ViewerCatalogue& operator=(const ViewerCatalogue&) = delete;
    ViewerCatalogue(ViewerCatalogue&& other) noexcept;
    ViewerCatalogue& operator=(ViewerCatalogue&&) = delete;

    // Opens "Viewer.mdb" of `folder` under the connection name `connectionName` (unique per
    // open catalogue). Jet/Access files go through the Access ODBC driver with `user` and
    // `password`; throws SessionFailure when the file is missing, of another kind, or does
    // not open. The password never appears in the error.
    static ViewerCatalogue open(const ViewerFolder& folder, const QString& user,
                                const QString& password, const QString& connectionName);

    QSqlDatabase database() const;

  private:
    explicit ViewerCatalogue(QString connectionName);
    QString connectionName_;  // empty once moved from
};

}  // namespace quillbox
