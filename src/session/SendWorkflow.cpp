#include "session/SendWorkflow.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "platform/DicomFileCheck.h"
#include "session/ActivityRecords.h"
#include "session/WorkflowEnding.h"

namespace quillbox {
namespace {

// Every chosen file into the package list, then the package. Anonymizing a few hundred
// images takes seconds, so the front end is served between files. Throws what the operations
// let out (a companion file that cannot be written, the person's cancel).
// A file that is no DICOM image cannot be anonymized; sending it as it is would pass on
// whatever it holds. Refused before anything is packed, naming the file and why.
void refuseWhatCannotBeAnonymized(clsMain& session, const QStringList& files) {
    if (session.values().NotAnonymize) {
        return;
    }
    EventPump pump(session.interaction());
    for (const QString& file : files) {
        const DicomFileCheck check = checkDicomFile(file);
        if (!check.readable()) {
            throw SessionFailure(makeError(
                errors::kInvalidProcedureCall,
                errorDetail(QT_TRANSLATE_NOOP("SessionError",
                                              "%1 cannot be anonymized: %2. Nothing was sent. "
                                              "Untick \"Anonymize images\" in the settings to "
                                              "send files as they are."),
                            {file, check.reason})));
        }
        pump.pumpIfDue();
    }
}

bool queueAndPack(clsMain& session, const QStringList& files,
                  const HandOverListener& onHandedOver) {
    refuseWhatCannotBeAnonymized(session, files);
    EventPump pump(session.interaction());
    session.forgetLeftOutFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        session.AddFileToZip(files.at(i));
        if (onHandedOver) {
            onHandedOver(i);
        }
        // A Cancel already pressed stops here, whether or not the window is due its events.
        if (session.interaction().cancelRequested()) {
            throw OperationCancelled();
        }
        pump.pumpIfDue();
    }
    session.AddConfirmedImages();
    session.ApproveCleanedImages();
    return session.PrepareFile(QString());
}

// The anonymized copies in "Temp" before an attempt: those it added are its own to remove
// when it is given up, while the ones another run may still be packing stay.
QSet<QString> tempFilesNow(const clsMain& session) {
    const QStringList names = QDir(session.paths().temp()).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

// Nothing of a failed attempt may ride along with the next one, nor pile up in "Temp" until
// the next start (copies of patient data nobody will send).
void discardAttempt(clsMain& session, const QSet<QString>& tempBefore) {
    session.ClearFileSpecs();
    session.ClearTempFiles();
    const QDir temp(session.paths().temp());
    for (const QString& name : tempFilesNow(session)) {
        if (!tempBefore.contains(name)) {
            QFile::remove(temp.filePath(name));
        }
    }
}

// This run's package once it is known not to be on the server (SendFile removes it itself
// only when it got as far as the transfer): a copy nobody will send, and one whose name the
// next package of the same files would find taken.
void removeUnsentPackage(clsMain& session) {
    const QString package = session.paths().file(session.FileNameToSend() + QStringLiteral(".zip"));
    if (!session.FileNameToSend().isEmpty() && QFile::exists(package)) {
        QFile::remove(package);
    }
}

// "a.dcm (reason); b.dcm (reason)": the files a package left out, for a status line.
QString leftOutSummary(const std::vector<LeftOutFile>& leftOut) {
    QStringList parts;
    for (const LeftOutFile& file : leftOut) {
        parts << QFileInfo(file.path).fileName() + QStringLiteral(" (") + file.reason +
                     QStringLiteral(")");
    }
    return parts.join(QStringLiteral("; "));
}

// SendFile empties the package list once the package is on the server; every other end
// leaves entries that must not go out with the next package.
void tidyAfterSend(clsMain& session, WorkflowEnding ending, bool uploading,
                   const QSet<QString>& tempBefore) {
    if (ending == WorkflowEnding::Done) {
        session.ClearTempFiles();
        return;
    }
    discardAttempt(session, tempBefore);
    if (uploading) {
        removeUnsentPackage(session);
    }
}

// The outcome and status line of a send that ran; `uploading`: the package was made.
void describeEnding(const clsMain& session, WorkflowEnding ending, bool uploading,
                    SendResult& result) {
    const QString count = QString::number(result.fileCount);
    switch (ending) {
        case WorkflowEnding::Done:
            result.outcome = SendOutcome::Sent;
            result.leftOut = session.values().LeftOutFiles;
            if (result.leftOut.empty()) {
                result.statusText =
                    QCoreApplication::translate("SendWorkflow", "Successfully sent %1 file(s).")
                        .arg(count);
            } else {
                result.statusText = QCoreApplication::translate(
                                        "SendWorkflow", "Sent %1 of %2 file(s); left out: %3")
                                        .arg(result.fileCount - qint32(result.leftOut.size()))
                                        .arg(count, leftOutSummary(result.leftOut));
            }
            break;
        case WorkflowEnding::Refused:
            if (uploading) {
                result.outcome = SendOutcome::UploadFailed;
                result.statusText =
                    QCoreApplication::translate("SendWorkflow", "Error sending files.");
            } else {
                result.outcome = SendOutcome::PackageNotMade;
            }
            break;
        case WorkflowEnding::Cancelled:
            result.outcome = SendOutcome::Cancelled;
            result.statusText = translatedErrorDescription(errors::kCancelled);
            break;
        case WorkflowEnding::Failed:
            result.outcome = SendOutcome::Failed;
            break;
    }
}

}  // namespace

PackResult packFiles(clsMain& session, const QStringList& files,
                     const HandOverListener& onHandedOver) {
    session.holdSiteLocks();
    bool packed = false;
    const QSet<QString> tempBefore = tempFilesNow(session);
    const std::optional<SessionError> error = runReportedOperation(
        session.context(), QStringLiteral("PackFiles"), FailureReport::descriptionBoxOnly(),
        [&] { packed = queueAndPack(session, files, onHandedOver); });
    PackResult result;
    result.leftOut = session.values().LeftOutFiles;
    result.cleaned = session.values().CleanedFiles;
    switch (workflowEnding(packed, error, session.interaction())) {
        case WorkflowEnding::Done:
            result.outcome = PackOutcome::Packed;
            result.packagePath =
                session.paths().file(session.FileNameToSend() + QStringLiteral(".zip"));
            result.passwordProtected = !session.ZipFilePassword().isEmpty();
            return result;
        case WorkflowEnding::Refused:
            result.outcome = PackOutcome::NotMade;
            break;
        case WorkflowEnding::Cancelled:
            result.outcome = PackOutcome::Cancelled;
            break;
        case WorkflowEnding::Failed:
            result.outcome = PackOutcome::Failed;
            result.error = error;
            break;
    }
    discardAttempt(session, tempBefore);
    return result;
}

SendResult sendFiles(clsMain& session, const QStringList& files, const StepListener& onStep,
                     const HandOverListener& onHandedOver) {
    session.holdSiteLocks();
    SendResult result;
    result.fileCount = static_cast<qint32>(files.size());
    if (session.UserID().isEmpty()) {
        result.outcome = SendOutcome::NoUserId;
        result.notice = noUserIdText();
        return result;
    }
    if (files.isEmpty()) {
        return result;
    }
    const QString count = QString::number(result.fileCount);
    bool uploading = false;
    bool sent = false;
    const QSet<QString> tempBefore = tempFilesNow(session);
    const std::optional<SessionError> error = runReportedOperation(
        session.context(), QStringLiteral("SendFiles"), FailureReport::descriptionBoxOnly(), [&] {
            announce(
                onStep, WorkflowStep::Packing,
                QCoreApplication::translate("SendWorkflow", "sending %1 file(s) in a package...")
                    .arg(count));
            if (!queueAndPack(session, files, onHandedOver)) {
                return;
            }
            uploading = true;
            announce(onStep, WorkflowStep::Uploading, QString());
            sent = session.SendFile() == 0;
        });
    const WorkflowEnding ending = workflowEnding(sent, error, session.interaction());
    const QString package =
        uploading ? session.FileNameToSend() + QStringLiteral(".zip") : QString();
    const std::vector<LeftOutFile> leftOut = session.values().LeftOutFiles;
    tidyAfterSend(session, ending, uploading, tempBefore);
    describeEnding(session, ending, uploading, result);
    if (ending == WorkflowEnding::Failed) {
        result.error = error;
    }
    recordSend(session, result, package, leftOut.size());
    return result;
}

}  // namespace quillbox
