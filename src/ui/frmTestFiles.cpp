// The main window's UPLOADS list without a viewer: files and folders the person adds through
// the File menu or by dropping them on the tree, read again on Refresh.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

// The local files and folders a drag carries; empty when it carries anything else.
QList<FreeSource> droppedSources(const QMimeData* data) {
    QList<FreeSource> sources;
    if (data == nullptr || !data->hasUrls()) {
        return sources;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) {
            return {};
        }
        sources << FreeSource{QFileInfo(url.toLocalFile()).absoluteFilePath(), true};
    }
    return sources;
}

}  // namespace

bool frmTest::acceptsFreeFiles() const {
    // A tree holds one kind of node at a time: the viewer's images or plain files.
    return uploadMode_ == 2 && !browser_->isDatabaseOpen();
}

void frmTest::addFreeSources(const QList<FreeSource>& sources) {
    if (!acceptsFreeFiles() || sources.isEmpty()) {
        return;
    }
    freeFiles_.add(sources);
    showFreeFiles();
}

void frmTest::showFreeFiles() {
    browser_->SetFileColumns();
    browser_->clear();
    // Grouped by patient, study and series from the files' own headers; other files as they are.
    browser_->AddFiles(freeFiles_.files());
}

void frmTest::refreshFreeFiles() {
    if (freeFiles_.restoreCleared()) {
        stBarPanel1->setText(tr("The cleared list is back."));
    }
    showFreeFiles();
}

void frmTest::clearFreeFiles() {
    const bool hadFiles = !freeFiles_.sources().isEmpty();
    freeFiles_.clear();
    browser_->clear();
    if (hadFiles) {
        stBarPanel1->setText(tr("List cleared. Refresh brings it back."));
    }
}

void frmTest::mnuAddFiles_Click() {
    if (!acceptsFreeFiles()) {
        stBarPanel1->setText(tr("Files are added only when no viewer is set."));
        return;
    }
    QFileDialog dialog(this, tr("Add files"));
    dialog.setObjectName(QStringLiteral("dlgAddFiles"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QList<FreeSource> chosen;
    for (const QString& file : dialog.selectedFiles()) {
        chosen << FreeSource{file, false};
    }
    addFreeSources(chosen);
}

void frmTest::mnuAddFolder_Click() {
    if (!acceptsFreeFiles()) {
        stBarPanel1->setText(tr("Folders are added only when no viewer is set."));
        return;
    }
    QFileDialog dialog(this, tr("Add folder"));
    dialog.setObjectName(QStringLiteral("dlgAddFolder"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    addFreeSources({FreeSource{dialog.selectedFiles().front(), true}});
}

bool frmTest::treeDropEvent(QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (acceptsFreeFiles() && !droppedSources(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        addFreeSources(droppedSources(drop->mimeData()));
        drop->acceptProposedAction();
        return true;
    }
    return false;
}

}  // namespace quillbox
