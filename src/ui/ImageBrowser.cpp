/*
 * Drives the upload tree in two modes: catalogue mode, where FillImageTree reruns the viewer's
 * catalogue query and groups its rows into patient, study and image nodes, and free file mode,
 * where files enter through addFileNode or FreeFileTree. Every node is made by addNode, which
 * records it in nodes_ under a unique key; clear() empties that map and bumps generation_, so
 * QueuedEntry values taken before a rebuild are ignored by the marking methods. A changed check
 * mark is passed down to the node's whole subtree, checkedNodes turns checked image and file nodes
 * into queue entries, and markHandedOver and unmarkHandedOver paint and restore them.
 */
#include "ui/ImageBrowser.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlRecord>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUuid>

#include "core/SessionError.h"
#include "core/ViewerFolder.h"
#include "ui/BrowserIcons.h"
#include "ui/DisplayText.h"
#include "ui/FreeFileTree.h"

namespace quillbox {
namespace {

// The check state a node had when the browser last saw it: the tree reports every change of
// a node (colour, icon, text) alike, and only a changed check mark is passed down.
constexpr int kSeenCheckRole = Qt::UserRole + 5;
// The brush a node had before it was drawn as handed over; set only while it is.
constexpr int kUnmarkedBrushRole = Qt::UserRole + 6;

// Green for studies, red for what the session has taken; dark enough to read on the tree's
// light rows (contrast above 4.5:1 on white and on the alternate row colour).
const QColor kStudyColour(0, 110, 0);
const QColor kQueuedColour(192, 0, 0);

// The image layout's "Description" column: the study's description on its own.
constexpr int kDescriptionColumn = 4;

// One row of the catalogue view, every column read as text (a database null as "").
struct CatalogueRow {
    QString familyName, givenName, patientId, studyUid, studyDescription, imageUid;
    QString studyDate, studyTime, modality, imageRows, imageColumns;
};

// Columns are read by name, so their order in the catalogue query does not matter; call only while
// the query sits on a row, that is after next() returned true.
CatalogueRow readRow(const QSqlQuery& query) {
    const auto text = [&](const char* column) {
        return query.value(QString::fromLatin1(column)).toString();
    };
    return CatalogueRow{text("PatNachname"), text("PatVorname"),       text("PATID1"),
                        text("StudyUID"),    text("StudyDescription"), text("ImageUID"),
                        text("StudyDate"),   text("StudyTime"),        text("Modality"),
                        text("ImageRows"),   text("ImageCols")};
}

}  // namespace

ImageBrowser::ImageBrowser(QTreeWidget* tree, UserInteraction& ui, QObject* parent)
    : QObject(parent), tv_(tree), ui_(ui) {
    tv_->setUniformRowHeights(true);
    // A UID is long and alike at its start: cut in the middle, a study's node keeps its
    // description in view and an image's its distinct end. The full text is the tooltip.
    tv_->setTextElideMode(Qt::ElideMiddle);
    // The expand and collapse handlers swap the node's icon through setIcon, which blocks the
    // tree's signals so the swap never reaches onItemChanged.
    connect(tv_, &QTreeWidget::itemChanged, this, &ImageBrowser::onItemChanged);
    connect(tv_, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { setIcon(item, kExpandedIcon); });
    connect(tv_, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { setIcon(item, kCollapsedIcon); });
}

ImageBrowser::~ImageBrowser() = default;

bool ImageBrowser::OpenViewerDatabase(const QString& folder, const QString& user,
                                      const QString& password) {
    // An existing connection and its query are left untouched.
    if (connection_) {
        return false;
    }
    try {
        // One connection per window; the name only has to be unique in the process.
        connection_.emplace(ViewerCatalogue::open(
            ViewerFolder(folder), user, password,
            QStringLiteral("ViewerConnection-") + QUuid::createUuid().toString()));
        QSqlQuery query(connection_->database());
        query.setForwardOnly(true);
        // The executed query is kept in records_; FillImageTree runs it again on each rebuild.
        if (!query.exec(QString::fromLatin1(kCatalogueQuery))) {
            // Thrown so that a failing query and a failing open share the cleanup below.
            throw SessionFailure(makeError(errors::kPathFileAccessError, folder));
        }
        records_.emplace(std::move(query));
        return true;
    } catch (const SessionFailure&) {
        // A later activation tries again, for example after the viewer folder was set.
        records_.reset();
        connection_.reset();
        return false;
    }
}

void ImageBrowser::closeDatabase() {
    records_.reset();
    connection_.reset();
}

// keys.value() gives an empty key where `keys` is shorter than `captions`; `widths` must have at
// least one entry per caption, since at() is used.
void ImageBrowser::applyColumns(const QStringList& captions, const QStringList& keys,
                                const QList<int>& widths) {
    tv_->setColumnCount(int(captions.size()));
    QTreeWidgetItem* header = tv_->headerItem();
    for (int column = 0; column < captions.size(); ++column) {
        header->setText(column, captions.at(column));
        header->setData(column, kColumnKeyRole, keys.value(column));
        tv_->setColumnWidth(column, widths.at(column));
    }
}

void ImageBrowser::SetFileColumns() {
    applyColumns({tr("File"), tr("Size"), tr("Date modified")},
                 {QString(), QStringLiteral("SIZE"), QStringLiteral("MOD_DATE")}, {430, 120, 120});
}

void ImageBrowser::SetImageColumns() {
    // The tree column takes what the others leave (it stretches); these fit beside it at the
    // window's smallest size, with the description readable in a column of its own.
    applyColumns({tr("Patients/Studies/Images"), tr("Study Date"), tr("Mod."), tr("Size"),
                  tr("Description")},
                 {QString(), QStringLiteral("STUDY"), QStringLiteral("MOD"), QStringLiteral("SIZE"),
                  QStringLiteral("DESCRIPTION")},
                 {430, 120, 44, 76, 170});
}

// Bumping the generation makes every QueuedEntry taken before this point stale, because keys are
// reused by the next build.
void ImageBrowser::clear() {
    tv_->clear();
    nodes_.clear();
    ++generation_;
}

QTreeWidgetItem* ImageBrowser::addNode(QTreeWidgetItem* parent, const QString& key,
                                       const QString& text, int icon, NodeKind kind) {
    // The duplicate check runs before anything is created, so a throw leaves the tree and nodes_
    // as they were; callers catch SessionFailure.
    if (nodes_.contains(key)) {
        SessionError error{errors::kFileAlreadyExists,
                           QStringLiteral("This file is in the list already: ") + text};
        error.translatedDescription = tr("This file is in the list already: %1").arg(text);
        throw SessionFailure(error);
    }
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tv_);
    const QSignalBlocker quiet(tv_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // Seeding the seen state with the initial mark lets onItemChanged recognise the first real
    // click as a change.
    item->setData(0, kSeenCheckRole, int(Qt::Unchecked));
    item->setText(0, text);
    item->setData(0, kNodeKeyRole, key);
    item->setData(0, kNodeKindRole, int(kind));
    item->setData(0, kNodeIconRole, icon);
    item->setIcon(0, browserIcon(icon));
    nodes_.insert(key, item);
    return item;
}

void ImageBrowser::setIcon(QTreeWidgetItem* item, int icon) {
    const QSignalBlocker quiet(tv_);
    item->setData(0, kNodeIconRole, icon);
    item->setIcon(0, browserIcon(icon));
}

void ImageBrowser::FillImageTree() {
    if (!records_) {
        return;
    }
    // Run again, so that images the viewer stored since the last rebuild appear.
    if (!records_->exec(QString::fromLatin1(kCatalogueQuery))) {
        return;
    }
    clear();
    QSqlQuery& rows = *records_;
    // Keys share one running counter, which keeps them unique. Rows (P1,S1,I1), (P1,S1,I2),
    // (P1,S2,I3) give PATIENT0, STUDY1, IMAGE1, IMAGE2, STUDY3, IMAGE3.
    qint64 counter = 0;
    // The first row is read ahead; each loop level compares the row read ahead with its own
    // group's ID and ends when that ID changes.
    bool atEnd = !rows.next();
    CatalogueRow row = atEnd ? CatalogueRow{} : readRow(rows);
    QList<QTreeWidgetItem*> patients;
    // Rows are grouped by runs: a patient or study whose rows are not consecutive in the
    // query's order appears again as a node of its own.
    while (!atEnd) {
        QTreeWidgetItem* patient = addNode(
            nullptr, QStringLiteral("PATIENT") + QString::number(counter),
            row.familyName + u' ' + row.givenName + QStringLiteral(" (ID=") + row.patientId + u')',
            kExpandedIcon, NodeKind::Patient);
        patients << patient;
        ++counter;
        const QString currentPatient = row.patientId;
        while (row.patientId == currentPatient) {
            QTreeWidgetItem* study =
                addNode(patient, QStringLiteral("STUDY") + QString::number(counter),
                        row.studyUid + QStringLiteral(" (") + row.studyDescription + u')',
                        kStudyIcon, NodeKind::Study);
            // Colours every column the tree has at this moment, so the image layout should be
            // applied before the rebuild.
            for (int column = 0; column < tv_->columnCount(); ++column) {
                study->setForeground(column, kStudyColour);
            }
            study->setText(kDescriptionColumn, row.studyDescription);
            study->setToolTip(0, row.studyUid + u'\n' + row.studyDescription);
            const QString currentStudy = row.studyUid;
            while (row.studyUid == currentStudy) {
                QTreeWidgetItem* image =
                    addNode(study, QStringLiteral("IMAGE") + QString::number(counter), row.imageUid,
                            kImageIcon, NodeKind::Image);
                image->setText(1, row.studyDate + u' ' + row.studyTime);
                image->setText(2, row.modality);
                image->setText(3, row.imageRows + u'x' + row.imageColumns);
                image->setToolTip(0, row.imageUid);
                // At the end of the rows this break leaves the image loop, the one below leaves
                // the study loop, and the outer loop then stops on atEnd.
                atEnd = !rows.next();
                if (atEnd) {
                    break;
                }
                row = readRow(rows);
                ++counter;
            }
            if (atEnd) {
                break;
            }
        }
    }
    // Expanding fires itemExpanded, whose handler sets the expanded icon the patient already has.
    for (QTreeWidgetItem* patient : patients) {
        patient->setExpanded(true);
    }
}

QTreeWidgetItem* ImageBrowser::addFileNode(QTreeWidgetItem* parent, const QString& path) {
    QTreeWidgetItem* item =
        addNode(parent, QStringLiteral("IMAGE") + path, path, kStudyIcon, NodeKind::File);
    const QFileInfo info(path);
    if (!info.exists()) {
        throw SessionFailure(makeError(errors::kFileNotFound, path));
    }
    // setText would emit itemChanged; blocked as elsewhere so only check-mark changes ever reach
    // onItemChanged.
    const QSignalBlocker quiet(tv_);
    item->setText(1, fileSizeText(info.size()));
    item->setText(2, QLocale().toString(info.lastModified(), QLocale::ShortFormat));
    return item;
}

void ImageBrowser::AddFileToTree(const QString& sFilename) {
    try {
        addFileNode(nullptr, sFilename);
    } catch (const SessionFailure& failure) {
        showFailure(failure.error().shownText());
    }
}

void ImageBrowser::ReadDir(const QString& sDir) {
    SetFileColumns();
    clear();
    const QDir folder(sDir);
    QStringList files;
    // The path is built by concatenation, so sDir must end with a separator; only files directly
    // in the folder are taken, in name order.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        files << sDir + name;
    }
    AddFiles(files);
}

void ImageBrowser::AddFiles(const QStringList& files) {
    try {
        // A FreeFileTree is built for each call; its callback lets the window process events
        // between batches. A failure ends the add, keeping the nodes already added.
        FreeFileTree(*this, [this] { ui_.processEvents(); }).add(files);
    } catch (const SessionFailure& failure) {
        showFailure(failure.error().shownText());
    }
}

void ImageBrowser::setAllChecked(bool checked) {
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    // With signals blocked no cascade runs; the seen state is updated to match, so the next click
    // is still compared correctly.
    const QSignalBlocker quiet(tv_);
    for (QTreeWidgetItemIterator it(tv_); *it != nullptr; ++it) {
        (*it)->setCheckState(0, state);
        (*it)->setData(0, kSeenCheckRole, int(state));
    }
    tv_->viewport()->update();
}

void ImageBrowser::onItemChanged(QTreeWidgetItem* item, int column) {
    // settingChecks_ stops the setCheckState calls below from re-entering this handler for every
    // child.
    if (column != 0 || settingChecks_) {
        return;
    }
    const Qt::CheckState state = item->checkState(0);
    // itemChanged also fires for colour, icon and text; an unchanged check state ends here.
    if (item->data(0, kSeenCheckRole).toInt() == int(state)) {
        return;
    }
    item->setData(0, kSeenCheckRole, int(state));
    settingChecks_ = true;
    // Depth first, in child order; the parent and the siblings keep their marks.
    QList<QTreeWidgetItem*> pending;
    // Children are pushed in reverse so takeLast() pops the first child first: with children A and
    // B, A's whole subtree is done before B.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        pending << item->child(i);
    }
    while (!pending.isEmpty()) {
        QTreeWidgetItem* next = pending.takeLast();
        next->setCheckState(0, state);
        next->setData(0, kSeenCheckRole, int(state));
        for (int i = next->childCount() - 1; i >= 0; --i) {
            pending << next->child(i);
        }
    }
    settingChecks_ = false;
}

QList<QueuedEntry> ImageBrowser::checkedNodes(NodeKind kind, const QString& viewerFolder) const {
    QList<QueuedEntry> entries;
    for (QTreeWidgetItemIterator it(tv_); *it != nullptr; ++it) {
        const QTreeWidgetItem* item = *it;
        const QString key = item->data(0, kNodeKeyRole).toString();
        // Patient and study nodes never match the "IMAGE" prefix; the kind check then separates
        // catalogue images from free files.
        if (!key.startsWith(QStringLiteral("IMAGE")) || item->checkState(0) != Qt::Checked ||
            item->data(0, kNodeKindRole).toInt() != int(kind)) {
            continue;
        }
        // An image node's text is its UID, which ViewerFolder maps to the image's file; a file
        // node's text is already the path.
        const QString path = kind == NodeKind::Image
                                 ? ViewerFolder(viewerFolder).imageFile(item->text(0))
                                 : item->text(0);
        // The entry carries the current generation, so marking it after a rebuild does nothing.
        entries << QueuedEntry{path, key, generation_};
    }
    return entries;
}

QString ImageBrowser::currentFile(const QString& viewerFolder) const {
    const QTreeWidgetItem* item = tv_->currentItem();
    if (item == nullptr ||
        !item->data(0, kNodeKeyRole).toString().startsWith(QStringLiteral("IMAGE"))) {
        return {};
    }
    const int kind = item->data(0, kNodeKindRole).toInt();
    // A node with an "IMAGE" key but another kind yields an empty string.
    if (kind == int(NodeKind::Image)) {
        return ViewerFolder(viewerFolder).imageFile(item->text(0));
    }
    return kind == int(NodeKind::File) ? item->text(0) : QString();
}

QList<QueuedEntry> ImageBrowser::QueueCheckedImages(const QString& viewerFolder) const {
    return checkedNodes(NodeKind::Image, viewerFolder);
}

QList<QueuedEntry> ImageBrowser::QueueCheckedFiles() const {
    return checkedNodes(NodeKind::File, QString());
}

void ImageBrowser::markHandedOver(const QueuedEntry& entry) {
    if (entry.generation != generation_) {
        return;
    }
    QTreeWidgetItem* item = nodes_.value(entry.key);
    if (item == nullptr) {
        return;
    }
    {
        const QSignalBlocker quiet(tv_);
        // The brush is saved only on the first mark, so marking twice never records red as the
        // original colour.
        if (!item->data(0, kUnmarkedBrushRole).isValid()) {
            item->setData(0, kUnmarkedBrushRole, item->foreground(0));
        }
        for (int column = 0; column < tv_->columnCount(); ++column) {
            item->setForeground(column, kQueuedColour);
        }
    }
    // repaint() draws at once, whereas update() would wait for the event loop.
    tv_->viewport()->repaint();
}

void ImageBrowser::unmarkHandedOver(const QueuedEntry& entry) {
    // A stale generation or an unknown key finds no node; a node never marked has no saved brush
    // and is left alone.
    QTreeWidgetItem* item = entry.generation == generation_ ? nodes_.value(entry.key) : nullptr;
    if (item == nullptr || !item->data(0, kUnmarkedBrushRole).isValid()) {
        return;
    }
    const QSignalBlocker quiet(tv_);
    // The saved brush is column 0's, and it is given back to every column.
    const QBrush before = item->data(0, kUnmarkedBrushRole).value<QBrush>();
    for (int column = 0; column < tv_->columnCount(); ++column) {
        item->setForeground(column, before);
    }
    item->setData(0, kUnmarkedBrushRole, QVariant());
    tv_->viewport()->update();
}

bool ImageBrowser::isMarkedHandedOver(const QString& key) const {
    const QTreeWidgetItem* item = nodes_.value(key);
    // The saved brush exists only while a node is marked, so its presence answers the question.
    return item != nullptr && item->data(0, kUnmarkedBrushRole).isValid();
}

void ImageBrowser::showFailure(const QString& text) {
    ui_.showMessage(text, QString(), MessageIcon::Critical, MessageButtons::Ok);
}

}  // namespace quillbox
