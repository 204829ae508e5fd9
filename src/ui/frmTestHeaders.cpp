#include <QLabel>
#include <QStatusBar>

#include "session/HeaderView.h"
#include "session/clsMain.h"
#include "ui/HeaderViewDialog.h"
#include "ui/frmTest.h"

namespace quillbox {

void frmTest::mnuHeaderView_Click() {
    if (!cltMian1) {
        return;
    }
    const QString file = browser_->currentFile(cltMian1->ViewerDBPath());
    if (file.isEmpty()) {
        interaction_.showMessage(tr("Select an image in the list first."), QString(),
                                 MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    // The copy is made while the window goes on answering; a send started meanwhile would
    // share the session with it, so this counts as a run (Cancel stops it).
    if (!beginRun(WindowRun::HeaderView)) {
        return;
    }
    stBarPanel1->setText(tr("Making the anonymous copy of %1...").arg(file));
    std::unique_ptr<HeaderView> view = openHeaderView(*cltMian1, file);
    stBarPanel1->clear();
    endRun();
    if (view) {
        HeaderViewDialog dialog(std::move(view), this);
        dialog.exec();
    }
    closeIfAsked();
}

}  // namespace quillbox
