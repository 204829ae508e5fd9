/*
 * Keeps the downloads list in step with a server listing. fill rebuilds the rows for one folder
 * from ListedEntry values and colours green the entries already present under the local downloads
 * folder. It also stores that folder as shownFolder_, which later calls use to build paths. Every
 * row carries a key in kRemoteKeyRole, and server entries also carry the raw name in
 * kRemoteNameRole. targetOf, checkedFiles and entry read these values back instead of the shown
 * text. After fill, row 0 is the up entry (key "K", text "..."), which has no check box and which
 * checkedFiles and setAllChecked skip.
 */
#include "ui/RemoteList.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>

#include "support/PrintableText.h"
#include "ui/BrowserIcons.h"

namespace quillbox {
namespace {

// targetOf needs both the key and the text to match. A server entry named "..." is therefore not
// taken for the up entry, because its key carries a position.
const QString kUpKey = QStringLiteral("K");
const QString kUpText = QStringLiteral("...");
const QColor kLocalColour(0, 255, 0);       // 65280: already in "Downloads"
const QColor kRemoteColour(255, 255, 255);  // 16777215

// The name a request must carry: the server's own, not the escaped text shown.
QString nameOf(const QTreeWidgetItem* item) {
    const QVariant name = item->data(0, kRemoteNameRole);
    // The up entry has no name role, so it falls back to its shown text.
    return name.isValid() ? name.toString() : item->text(0);
}

}  // namespace

RemoteList::RemoteList(QTreeWidget* list, const QString& downloadsFolder, QObject* parent)
    : QObject(parent), lv_(list), downloads_(downloadsFolder) {
    lv_->setUniformRowHeights(true);
    lv_->setIconSize(QSize(16, 16));
}

void RemoteList::fill(const std::vector<ListedEntry>& entries, const QString& shownFolder) {
    shownFolder_ = shownFolder;
    lv_->clear();
    // The tree is cleared first, so the up entry becomes row 0.
    QTreeWidgetItem* up = addEntry(kUpKey, kUpText);
    // The way up is never part of a request, so it offers no check box.
    up->setFlags(up->flags() & ~Qt::ItemIsUserCheckable);
    // Clearing the flag only stops the user from toggling it. Removing the check-state data also
    // stops the box from being drawn.
    up->setData(0, Qt::CheckStateRole, QVariant());
    // Entries are added in reverse of the given order, so the last one given sits right under the
    // up entry.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const ListedEntry& listed = *it;
        // The key carries the entry's position, so position 7 gives "K7" and entry() can find the
        // row whatever the row order.
        QTreeWidgetItem* item = addEntry(QStringLiteral("K") + QString::number(listed.position),
                                         printableText(listed.name));
        item->setData(0, kRemoteNameRole, listed.name);
        item->setText(1, listed.time);
        item->setText(2, listed.size);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // Files get the file icon whatever isNew says. Only folders choose between the new and the
        // plain folder icon.
        const int icon = !listed.isFolder ? kRemoteFileIcon
                         : listed.isNew   ? kRemoteNewFolderIcon
                                          : kRemoteFolderIcon;
        item->setIcon(0, browserIcon(icon));
        // The icon index is stored as well, so it can be read back from the row.
        item->setData(0, kRemoteIconRole, icon);
        // This colour replaces the default that addEntry set on every column.
        const QColor colour = existsLocally(listed) ? kLocalColour : kRemoteColour;
        for (int column = 0; column < lv_->columnCount(); ++column) {
            item->setForeground(column, colour);
        }
    }
}

QTreeWidgetItem* RemoteList::addEntry(const QString& key, const QString& text) {
    auto* item = new QTreeWidgetItem(lv_, {text});
    item->setData(0, kRemoteKeyRole, key);
    // Every row as high as one with a check box and an icon: the up entry has neither, and
    // the list takes the first row's height for all of them.
    item->setSizeHint(0, QSize(0, std::max(lv_->fontMetrics().height(), 16) + 6));
    // The row cannot be edited. fill takes the checkable flag away again for the up entry.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    for (int column = 0; column < lv_->columnCount(); ++column) {
        item->setForeground(column, kRemoteColour);
    }
    return item;
}

bool RemoteList::existsLocally(const ListedEntry& entry) const {
    // Against the folder shown: a file of the top level lands directly in "Downloads".
    const QFileInfo local(downloads_ + u'/' + shownFolder_ + entry.name);
    // A folder counts only if it exists as a local directory, a file if anything exists at the
    // path. With shown folder "a/" and name "x.dcm", the check is <downloads>/a/x.dcm.
    return entry.isFolder ? local.isDir() : local.exists();
}

void RemoteList::folderOpened(const QString& folder) {
    currentRemoteFolder_ = folder;
}

RemoteListTarget RemoteList::targetOf(const QTreeWidgetItem* item) const {
    // A null item, or an item from another tree, asks for nothing.
    if (item == nullptr || item->treeWidget() != lv_) {
        return {};
    }
    const QString text = nameOf(item);
    if (item->data(0, kRemoteKeyRole).toString() == kUpKey && text == kUpText) {
        return {RemoteListTarget::Kind::TopLevel, QString()};
    }
    // Any other entry whose server name ends in "/" and is longer than that one character is a
    // folder. A bare "/" asks for nothing.
    if (text.size() > 1 && text.endsWith(u'/')) {
        return {RemoteListTarget::Kind::Folder, text};
    }
    return {};
}

std::vector<ChosenFile> RemoteList::checkedFiles() const {
    std::vector<ChosenFile> chosen;
    for (int i = 0; i < lv_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lv_->topLevelItem(i);
        const QString text = nameOf(item);
        // A "/" anywhere in the name marks a folder, so only files of the shown folder are
        // returned.
        if (item->checkState(0) != Qt::Checked || text.contains(u'/') ||
            item->data(0, kRemoteKeyRole).toString() == kUpKey) {
            continue;
        }
        // Paths are relative to the user's server folder: shown folder "a/" with name "x" gives
        // "a/x". Time and size come from columns 1 and 2.
        chosen.push_back(ChosenFile{shownFolder_ + text, item->text(1), item->text(2)});
    }
    return chosen;
}

bool RemoteList::makeLocalFolder() const {
    // mkpath also creates missing parent folders, and it returns true when the folder already
    // exists.
    return QDir().mkpath(downloads_ + u'/' + shownFolder_);
}

void RemoteList::setAllChecked(bool checked) {
    // The loop starts at 1 to skip row 0, which fill gives to the up entry.
    for (int i = 1; i < lv_->topLevelItemCount(); ++i) {
        lv_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void RemoteList::clear() {
    lv_->clear();
}

void RemoteList::FlattenListHeader() {
    QHeaderView* header = lv_->header();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    // Plain captions on the window's colour instead of raised buttons.
    header->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: palette(window); border: none;"
                       " border-right: 1px solid palette(mid); border-bottom: 1px solid"
                       " palette(mid); padding: 3px 6px; }"));
}

// Linear search over the top-level rows. "K7" finds the entry at position 7 and "K" finds the up
// entry. Returns null when no row has the key.
QTreeWidgetItem* RemoteList::entry(const QString& key) const {
    for (int i = 0; i < lv_->topLevelItemCount(); ++i) {
        if (lv_->topLevelItem(i)->data(0, kRemoteKeyRole).toString() == key) {
            return lv_->topLevelItem(i);
        }
    }
    return nullptr;
}

}  // namespace quillbox
