#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "session/ReceiveWorkflow.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace quillbox {

// Data roles of the list's entries (column 0).
inline constexpr int kRemoteKeyRole = Qt::UserRole + 1;
inline constexpr int kRemoteIconRole = Qt::UserRole + 3;
// The name as the server sent it; the text shows it with control characters escaped.
inline constexpr int kRemoteNameRole = Qt::UserRole + 4;

// The icons of the list, by the indexes of the window's image list.
inline constexpr int kRemoteFileIcon = 2;
inline constexpr int kRemoteNewFolderIcon = 3;
inline constexpr int kRemoteFolderIcon = 4;

// What a double-click on an entry asks for.
struct RemoteListTarget {
    enum class Kind { Nothing, Folder, TopLevel };
    Kind kind = Kind::Nothing;
    QString folder;  // Folder: the entry's text, with its trailing "/"
};

// The DOWNLOADS side of the main window: the list `lv` of what waits on the server, the
// folder it shows, and the request its checked files make. It does no network or file work
// beyond looking at and creating folders under "Downloads"; the window runs the listings.
class RemoteList : public QObject {
    Q_OBJECT
  public:
    // `list` stays owned by the window and must outlive this object. `downloadsFolder` is
    // the program folder's "Downloads".
    RemoteList(QTreeWidget* list, const QString& downloadsFolder, QObject* parent = nullptr);

    // Rebuilds the list from the entries of the folder `shownFolder` ("" for the top level,
    // else the path of a folder with its trailing "/").
    void fill(const std::vector<ListedEntry>& entries, const QString& shownFolder);

    // The folder whose entries the list shows ("" at the top level, else with its "/").
    const QString& shownFolder() const { return shownFolder_; }
    // The text of the folder entry opened last; kept when the top level is shown again.
    const QString& CurrentRemoteFolder() const { return currentRemoteFolder_; }
    // Records that `folder`, an entry of the list, was opened; its listing is shown next.
    void folderOpened(const QString& folder);
    // What a double-click on `item` asks for (nothing for a file, a missing item, or an
    // entry too short to be a folder).
    RemoteListTarget targetOf(const QTreeWidgetItem* item) const;
    // The path a folder entry of the list stands for, below the user's server folder.
    QString pathOfFolder(const QString& folder) const { return shownFolder_ + folder; }

    // The checked files of the shown folder, in list order, as the request names them;
    // folders and the up entry never count.
    std::vector<ChosenFile> checkedFiles() const;
    // Makes sure the local folder of the shown folder exists below "Downloads" (the files
    // land there); false when it cannot be created.
    bool makeLocalFolder() const;

    // Checks or unchecks every entry but the up entry.
    void setAllChecked(bool checked);
    // Removes every entry, the up entry too.
    void clear();
    // Header captions drawn flat, and not acting as buttons.
    void FlattenListHeader();

    QTreeWidgetItem* entry(const QString& key) const;
    QTreeWidget* list() const { return lv_; }

  private:
    QTreeWidgetItem* addEntry(const QString& key, const QString& text);
    bool existsLocally(const ListedEntry& entry) const;

    QTreeWidget* lv_;
    QString downloads_;
    QString shownFolder_;
    QString currentRemoteFolder_;
};

}  // namespace quillbox
