/*
 * Tells what the viewer's catalogue file is from its first bytes and opens it as a named Qt SQL
 * connection that a ViewerCatalogue owns. open checks the kind first, creates the owning object
 * before the connection is added, then sets up SQLite read-only or Jet through ODBC, and returns
 * the object by move. The destructor closes and removes the connection unless the object was moved
 * from.
 */
#include "viewer/ViewerCatalogue.h"

#include <QFile>
#include <QSqlError>
#include <utility>

namespace quillbox {

CatalogueKind catalogueKind(const QString& path) {
    QFile file(path);
    // A file that exists but cannot be opened for reading also counts as Missing.
    if (!file.open(QIODevice::ReadOnly)) {
        return CatalogueKind::Missing;
    }
    // A file shorter than either mark gives a short head, so neither comparison matches and the
    // result is Unknown.
    const QByteArray head = file.read(32);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        return CatalogueKind::Sqlite;
    }
    // Jet 3/4 (.mdb) and ACE (.accdb) name their engine at offset 4.
    const QByteArray engine = head.mid(4, 15);
    if (engine == "Standard Jet DB" || engine == "Standard ACE DB") {
        return CatalogueKind::Jet;
    }
    return CatalogueKind::Unknown;
}

ViewerCatalogue::ViewerCatalogue(QString connectionName)
    : connectionName_(std::move(connectionName)) {}

// Leaves the source with an empty name, so only the destination's destructor removes the
// connection.
ViewerCatalogue::ViewerCatalogue(ViewerCatalogue&& other) noexcept
    : connectionName_(std::exchange(other.connectionName_, QString())) {}

ViewerCatalogue::~ViewerCatalogue() {
    if (connectionName_.isEmpty()) {
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase ViewerCatalogue::database() const {
    return QSqlDatabase::database(connectionName_, false);
}

ViewerCatalogue ViewerCatalogue::open(const ViewerFolder& folder, const QString& user,
                                      const QString& password, const QString& connectionName) {
    const QString path = folder.database();
    const CatalogueKind kind = catalogueKind(path);
    if (kind == CatalogueKind::Missing) {
        throw SessionFailure(makeError(errors::kFileNotFound, path));
    }
    if (kind == CatalogueKind::Unknown) {
        throw SessionFailure(makeError(errors::kBadFileNameOrNumber,
                                       path + QStringLiteral(" is neither SQLite nor Access")));
    }
    // Owns the connection from here on, so every failure below removes it again.
    ViewerCatalogue catalogue(connectionName);
    QSqlDatabase db;
    if (kind == CatalogueKind::Sqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
        db.setDatabaseName(QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};DBQ=") + path +
                           QStringLiteral(";uid=") + user + QStringLiteral(";pwd=") + password);
    }
    // isValid is false when addDatabase found no driver under that name.
    if (!db.isValid()) {
        throw SessionFailure(
            makeError(errors::kFileNotFound, QStringLiteral("no Qt SQL driver for ") + path));
    }
    if (!db.open()) {
        // The driver's text, never the connection string (it holds the password).
        throw SessionFailure(makeError(errors::kPathFileAccessError,
                                       path + QStringLiteral(": ") + db.lastError().text()));
    }
    // Moved or elided out, so the local object's destructor does not remove the connection just
    // set up.
    return catalogue;
}

}  // namespace quillbox
