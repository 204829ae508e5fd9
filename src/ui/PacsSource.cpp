// The window's "From PACS..." command: studies retrieved from the PACS join the UPLOADS list
// as folders do.
#include <QLabel>

#include "session/clsMain.h"
#include "ui/PacsSearchDialog.h"
#include "ui/frmTest.h"

namespace quillbox {

void frmTest::mnuFromPacs_Click() {
    if (!acceptsFreeFiles()) {
        stBarPanel1->setText(tr("Studies from the PACS are added only when no viewer is set."));
        return;
    }
    PacsSearchDialog dialog(*session(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QList<FreeSource> folders;
    for (const QString& folder : dialog.retrievedFolders()) {
        folders << FreeSource{folder, true};
    }
    addFreeSources(folders);
}

}  // namespace quillbox
