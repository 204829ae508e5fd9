// The main window's DOWNLOADS side: listing the server folder into the remote list, the
// download button and the manual send to the viewer, all on the session's receive workflow.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

#include "session/DownloadReport.h"
#include "session/ReceiveWorkflow.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {

// Does nothing when there is no session or when beginRun refuses the listing. The run is closed
// before the outcome is shown, and closeIfAsked comes last, after the window's state is final.
void frmTest::showRemoteFolder(const QString& folder, const QString& opened) {
    if (!cltMian1 || !beginRun(WindowRun::Listing)) {
        return;
    }
    ListResult listed;
    {
        const WaitCursor wait(interaction_);
        listed = listFolder(*cltMian1, folder);
    }
    endRun();
    switch (listed.outcome) {
        case ListOutcome::Listed:
            if (!opened.isEmpty()) {
                // Runs only when the person opened a named folder, and before fill; the top-level
                // call passes an empty name and skips it.
                remoteList_->folderOpened(opened);
            }
            remoteList_->fill(listed.entries, folder);
            break;
        case ListOutcome::Cancelled:
            stBarPanel1->setText(translatedErrorDescription(errors::kCancelled));
            break;
        case ListOutcome::Failed:
            // The list keeps what it showed: a failed listing says nothing about the folder.
            stBarPanel1->setText(
                tr("The folder could not be listed; see %1")
                    .arg(cltMian1->paths().file(QStringLiteral("Logs/Error.log"))));
            break;
    }
    closeIfAsked();
}

// A double-click on a folder lists that folder's path and passes its name as the one opened; the
// top-level entry lists the root with empty arguments; any other item does nothing.
void frmTest::lv_DblClick(QTreeWidgetItem* item) {
    const RemoteListTarget target = remoteList_->targetOf(item);
    switch (target.kind) {
        case RemoteListTarget::Kind::Nothing:
            break;
        case RemoteListTarget::Kind::TopLevel:
            showRemoteFolder(QString(), QString());
            break;
        case RemoteListTarget::Kind::Folder:
            showRemoteFolder(remoteList_->pathOfFolder(target.folder), target.folder);
            break;
    }
}

// The callback updates the window during the receive. Fetched shows a message box, Extracting
// empties prgSend1 and shows the step's text on prgSend, Extracted moves the text to the status
// panel, and every other step is ignored.
void frmTest::downloadCommand() {
    // The files land in the local folder of the folder shown; made before anything is asked.
    remoteList_->makeLocalFolder();
    const std::vector<ChosenFile> chosen = remoteList_->checkedFiles();
    beginRun(WindowRun::Download);
    const ReceiveResult result = receiveFiles(
        *cltMian1, chosen, ReceiveOptions{}, [this](WorkflowStep step, const QString& text) {
            switch (step) {
                case WorkflowStep::Fetched:
                    interaction_.showMessage(text, QString(), MessageIcon::Information,
                                             MessageButtons::Ok);
                    break;
                case WorkflowStep::Extracting:
                    prgSend1->setValue(0);
                    prgSend->setFormat(text);
                    break;
                case WorkflowStep::Extracted:
                    stBarPanel1->setText(text);
                    prgSend->setFormat(QString());  // the extraction is over
                    break;
                default:
                    break;
            }
        });
    endRun();
    // NothingChosen and BadRequest show only the notice and return, so nothing is logged and the
    // outcome line keeps its earlier text.
    switch (result.outcome) {
        case ReceiveOutcome::NothingChosen:
            interaction_.showMessage(result.notice, QString(), MessageIcon::Information,
                                     MessageButtons::Ok);
            return;
        case ReceiveOutcome::BadRequest:
            interaction_.showMessage(result.notice, QString(), MessageIcon::Exclamation,
                                     MessageButtons::Ok);
            return;
        default:
            break;
    }
    const DownloadReport report = downloadReport(result);
    for (const QString& line : downloadReportLines(report)) {
        cltMian1->LogDebug(line);
    }
    stBarPanel1->setText(downloadStatusText(report));
    // Any outcome other than Received, Cancelled for example, shows the line in the failure
    // colour.
    showOutcome(downloadOutcome(report), report.outcome != ReceiveOutcome::Received);
}

void frmTest::cmdSendToViewer_Click() {
    if (!cltMian1 || refusedWhileRunning()) {
        return;
    }
    QFileDialog dlg(this, QString(), cltMian1->paths().downloads());
    dlg.setObjectName(QStringLiteral("dlg"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // Either a closed dialog or an empty selection ends the handler without starting a run.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return;
    }
    // The folder of the chosen file, with its closing separator.
    const QFileInfo chosen(dlg.selectedFiles().front());
    // A file chosen in folder Study1 gives that folder's absolute path plus "/", for example
    // ".../Study1/", with the separators turned native, so backslashes on Windows.
    const QString folder = QDir::toNativeSeparators(chosen.absolutePath() + u'/');
    beginRun(WindowRun::ViewerSend);
    const ViewerSendReport report = sendFolderToViewer(*cltMian1, folder);
    // Read while the run is still open, before endRun; the status panel says Cancelled only when
    // it was set, and is emptied otherwise.
    const bool cancelled = interaction_.cancelRequested();
    endRun();
    cltMian1->LogDebug(viewerSummaryText(viewerSummary(report)));
    stBarPanel1->setText(cancelled ? translatedErrorDescription(errors::kCancelled) : QString());
    closeIfAsked();
}

}  // namespace quillbox
