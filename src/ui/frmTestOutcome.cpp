// The main window's outcome line: after each run, one sentence in the status bar saying what
// reached whom, or what failed and why, so that nobody has to read the trace pane for it.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "session/DownloadReport.h"
#include "session/SendWorkflow.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {

// Returns whatever text showOutcome last put on the label.
QString frmTest::outcomeText() const {
    return lblOutcome->text();
}

// Each call replaces both the text and the colour: bold dark red when failed, bold dark green
// otherwise.
void frmTest::showOutcome(const QString& text, bool failed) {
    lblOutcome->setText(text);
    // Dark enough on the status bar's light grey to read at a glance.
    lblOutcome->setStyleSheet(
        failed ? QStringLiteral("QLabel { color: #a00000; font-weight: bold; }")
               : QStringLiteral("QLabel { color: #005a00; font-weight: bold; }"));
}

QString frmTest::uploadOutcome(const SendResult& result) const {
    const QString count = QString::number(result.fileCount);
    switch (result.outcome) {
        case SendOutcome::Sent: {
            // A send that left files out returns the result's own status text instead of the count
            // sentence.
            if (!result.leftOut.empty()) {
                return result.statusText;
            }
            const SessionSettings& settings = cltMian1->settings();
            // The recipient names the destination only when the address book is shown and a
            // recipient is set; otherwise FTPAddress "host" and FTPUploadDir "in" give "host/in".
            const QString where = settings.ShowAddressBook && !settings.Receipient.isEmpty()
                                      ? settings.Receipient
                                      : cltMian1->FTPAddress() + u'/' + cltMian1->FTPUploadDir();
            return tr("%1 file(s) sent to %2.").arg(count, where);
        }
        case SendOutcome::Cancelled:
            return tr("Cancelled: nothing was sent.");
        case SendOutcome::UploadFailed:
            return tr("Not sent: the upload failed. %1 says why.").arg(errorLogName());
        case SendOutcome::PackageNotMade:
            return tr("Not sent: the package could not be made. %1 says why.").arg(errorLogName());
        case SendOutcome::Failed:
            // Uses the error's own text when the result carries one, and otherwise points to the
            // error log.
            return result.error ? tr("Not sent: %1").arg(result.error->shownText())
                                : tr("Not sent. %1 says why.").arg(errorLogName());
        case SendOutcome::NoUserId:
            return tr("Not sent: no User ID is set.");
        case SendOutcome::NothingToSend:
            // NothingToSend falls out of the switch, so it gets the same sentence as an empty
            // selection.
            break;
    }
    return nothingCheckedText();
}

QString frmTest::nothingCheckedText() const {
    return tr("Nothing to send: tick the images or files to send first.");
}

QString frmTest::downloadOutcome(const DownloadReport& report) const {
    QString text = downloadStatusText(report);
    // The viewer part is added only when a viewer summary exists, the viewer was found, and the
    // run was not cancelled.
    if (!report.viewer || !report.viewer->found || report.outcome == ReceiveOutcome::Cancelled) {
        return text;
    }
    const ViewerSummary& viewer = *report.viewer;
    const QString where = viewer.toNode ? viewer.destination : tr("the viewer");
    // For example, 3 stored images out of 5 with no node destination give "3 of 5 images stored in
    // the viewer."; the problem text follows only when the viewer did not complete.
    text += u' ' + tr("%1 of %2 images stored in %3.")
                       .arg(QString::number(viewer.stored), QString::number(viewer.images), where);
    if (!viewer.completed && !viewer.problem.isEmpty()) {
        text += u' ' + viewer.problem;
    }
    return text;
}

// The same Logs/Error.log path that showRemoteFolder reports when a listing fails.
QString frmTest::errorLogName() const {
    return cltMian1->paths().file(QStringLiteral("Logs/Error.log"));
}

void frmTest::cmdDetails_Toggled(bool shown) {
    lblInfo->setVisible(shown);
    cmdDetails->setText(shown ? tr("Hide deta&ils") : tr("Show deta&ils"));
}

}  // namespace quillbox
