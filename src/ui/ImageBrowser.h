#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <optional>

#include "core/UserInteraction.h"
#include "viewer/ViewerCatalogue.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace quillbox {

// What a node of the tree stands for. Image and file nodes both carry keys that begin with
// "IMAGE"; only these two kinds are ever queued.
enum class NodeKind { Patient, Study, Image, File };

// Data roles of the tree's items (column 0) and header.
inline constexpr int kNodeKeyRole = Qt::UserRole + 1;
inline constexpr int kNodeKindRole = Qt::UserRole + 2;
inline constexpr int kNodeIconRole = Qt::UserRole + 3;
inline constexpr int kColumnKeyRole = Qt::UserRole + 4;  // header: "SIZE", "STUDY", ...

// One checked image or file node, as the upload command takes it: the file to pack and the
// node to mark once the session has it. `generation` tells whether the tree has been rebuilt
// since (the key may then name another node).
struct QueuedEntry {
    QString path;
    QString key;
    quint64 generation = 0;
};

// The UPLOADS side of the main window: the tree `tv` of the viewer's patients, studies and
// images or of plain files, its column layouts, icons, check boxes and colours, and the
// window's connection to the viewer's catalogue.
class ImageBrowser : public QObject {
    Q_OBJECT
  public:
    // `tree` stays owned by the window and must outlive the browser.
    ImageBrowser(QTreeWidget* tree, UserInteraction& ui, QObject* parent = nullptr);
    ~ImageBrowser() override;

    // Opens "Viewer.mdb" in `folder` and runs the catalogue query. False on any failure, and
    // also while a connection is already open (only the opening that succeeds fills the
    // tree). Nothing is shown to the person.
    bool OpenViewerDatabase(const QString& folder, const QString& user, const QString& password);
    bool isDatabaseOpen() const { return records_.has_value(); }
    void closeDatabase();

    void SetFileColumns();
    void SetImageColumns();

    // Rebuilds the tree from the catalogue, grouping runs of rows into patients, studies and
    // images. Does nothing while no catalogue is open.
    void FillImageTree();
    // Adds one top-level file node; a failure (the path is in the tree already, the file is
    // gone) is shown in a box and ends the routine, keeping what was added.
    void AddFileToTree(const QString& sFilename);
    // Replaces the tree's content with the ordinary files directly in `sDir` (which ends
    // with a separator): DICOM files grouped by patient, study and series, others on their
    // own (FreeFileTree).
    void ReadDir(const QString& sDir);
    // Adds files to free file mode's tree the same way, keeping what is there; for folders
    // and discs, give it what readSources (upload/SourceFolders.h) found in them.
    void AddFiles(const QStringList& files);

    void clear();
    void setAllChecked(bool checked);

    // The checked image nodes, as files under the viewer's image folder `viewerFolder`.
    QList<QueuedEntry> QueueCheckedImages(const QString& viewerFolder) const;
    // The checked file nodes, as the files they name.
    QList<QueuedEntry> QueueCheckedFiles() const;
    // The file of the current image or file node (an image's under `viewerFolder`); empty
    // when the current node is a patient, study or series, or there is none.
    QString currentFile(const QString& viewerFolder) const;
    // Draws a queued node in red and redraws at once, so the marks appear while the session
    // works; does nothing when the tree was rebuilt since the entry was taken.
    void markHandedOver(const QueuedEntry& entry);
    // Gives a marked node its colour back: red says "sent", which a cancelled or failed
    // send, or a file the package left out, must not go on saying.
    void unmarkHandedOver(const QueuedEntry& entry);
    // Whether the node is drawn as handed over.
    bool isMarkedHandedOver(const QString& key) const;

    QTreeWidgetItem* node(const QString& key) const { return nodes_.value(key); }
    QTreeWidget* tree() const { return tv_; }

  private:
    friend class FreeFileTree;
    // A file node under `parent` (top level when null) with the file's size and date.
    QTreeWidgetItem* addFileNode(QTreeWidgetItem* parent, const QString& path);
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& text,
                             int icon, NodeKind kind);
    void setIcon(QTreeWidgetItem* item, int icon);
    void applyColumns(const QStringList& captions, const QStringList& keys,
                      const QList<int>& widths);
    QList<QueuedEntry> checkedNodes(NodeKind kind, const QString& viewerFolder) const;
    void onItemChanged(QTreeWidgetItem* item, int column);
    void showFailure(const QString& text);

    QTreeWidget* tv_;
    UserInteraction& ui_;
    // The connection outlives the query that runs on it: members are destroyed in reverse.
    std::optional<ViewerCatalogue> connection_;
    std::optional<QSqlQuery> records_;
    QHash<QString, QTreeWidgetItem*> nodes_;
    quint64 generation_ = 0;
    bool settingChecks_ = false;
};

}  // namespace quillbox
