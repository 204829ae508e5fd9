/*
 * Shows a HeaderView's rows in a five-column tree: tag, name, the value before and after
 * anonymization, and the kind of change. The constructor builds the label, the tree and a Close
 * button, then calls fill(), which walks the rows once and uses each row's depth to hang it under
 * the right ancestor, so sequence items nest. markChange colours changed rows and changeText names
 * the change in the last column.
 */
#include "ui/HeaderViewDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillbox {
namespace {

// Same yields an empty Change cell, so unchanged rows carry no word at all; the return after the
// switch covers a value outside the listed cases.
QString changeText(HeaderChange change) {
    switch (change) {
        case HeaderChange::Same:
            return {};
        case HeaderChange::Changed:
            return HeaderViewDialog::tr("changed");
        case HeaderChange::Removed:
            return HeaderViewDialog::tr("removed");
        case HeaderChange::Added:
            return HeaderViewDialog::tr("added");
        case HeaderChange::NotCompared:
            return HeaderViewDialog::tr("not compared");
    }
    return {};
}

// Removed attributes are struck out in red, changed ones bold blue: a glance down the list
// shows what leaves the station and what does not.
void markChange(QTreeWidgetItem* item, HeaderChange change) {
    QFont font = item->font(0);
    QColor colour;
    if (change == HeaderChange::Removed) {
        font.setStrikeOut(true);
        colour = Qt::darkRed;
    } else if (change == HeaderChange::Changed || change == HeaderChange::Added) {
        font.setBold(true);
        colour = Qt::darkBlue;
    } else {
        return;
    }
    // Every column from Tag through Change is styled, which relies on ChangeColumn being the last
    // enumerator.
    for (int column = 0; column <= HeaderViewDialog::ChangeColumn; ++column) {
        item->setFont(column, font);
        item->setForeground(column, colour);
    }
}

}  // namespace

HeaderViewDialog::HeaderViewDialog(std::unique_ptr<HeaderView> view, QWidget* parent)
    : QDialog(parent), view_(std::move(view)) {
    setObjectName(QStringLiteral("HeaderViewDialog"));
    setWindowTitle(tr("Header view: %1").arg(QFileInfo(view_->source()).fileName()));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(
        tr("Each attribute of the image and of its anonymous copy, as a package would send it."),
        this));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("tvHeaders"));
    tree_->setHeaderLabels(
        {tr("Tag"), tr("Name"), tr("Original"), tr("In the copy"), tr("Change")});
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(true);
    column->addWidget(tree_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    fill();
    resize(900, 600);
}

HeaderViewDialog::~HeaderViewDialog() = default;

// `parents` holds the ancestors of the current row, one per depth: resizing to the row's depth
// drops the deeper ones, so the new item hangs under the last item one level up. Rows at depths 0,
// 1, 1, 0 give one top item with two children, then a second top item.
void HeaderViewDialog::fill() {
    std::vector<QTreeWidgetItem*> parents;
    for (const HeaderRow& row : view_->rows()) {
        parents.resize(size_t(row.depth));
        auto* item =
            parents.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.back());
        item->setText(TagColumn, row.tag);
        item->setText(NameColumn, row.name);
        item->setText(BeforeColumn, row.before);
        // A removed attribute shows a marker in the copy's column instead of an empty value, which
        // could be mistaken for an attribute kept with no value.
        item->setText(AfterColumn,
                      row.change == HeaderChange::Removed ? tr("(removed)") : row.after);
        item->setText(ChangeColumn, changeText(row.change));
        markChange(item, row.change);
        parents.push_back(item);
    }
    // Everything is expanded so nested sequences show without clicking; only Tag and Name are
    // sized to their contents, and the value columns keep their default widths.
    tree_->expandAll();
    tree_->resizeColumnToContents(TagColumn);
    tree_->resizeColumnToContents(NameColumn);
}

}  // namespace quillbox
