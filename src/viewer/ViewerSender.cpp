#include "viewer/ViewerSender.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <optional>
#include <vector>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "core/SessionError.h"
#include "core/SettingsStore.h"
#include "core/ViewerFolder.h"
#include "platform/Process.h"
#include "viewer/ViewerAssociation.h"
#include "viewer/ViewerImages.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("SendToViewer");
// How long a viewer just started may take until it listens.
constexpr int kViewerStartWaitMs = 5000;

quint16 listenPort(const SessionContext& context) {
    const QString text = context.store.ReadViewerSetting(context.settings.ViewerDBPath,
                                                         QString::fromLatin1(kListenPortSection),
                                                         QString::fromLatin1(kListenPortKey));
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        throw SessionFailure(
            makeError(errors::kTypeMismatch, QStringLiteral("listenport \"") + text + u'"'));
    }
    return static_cast<quint16>(port);
}

// Where the started viewer's own output goes: a log of its own beside ours, or nowhere when
// there is no Logs folder to hold it.
QString viewerOutputFile(const SessionContext& context) {
    const QString logs = context.paths.logs();
    return QFileInfo(logs).isDir() ? QDir(logs).filePath(QStringLiteral("Viewer.log")) : QString();
}

SyntaxesBySopClass syntaxesOf(const std::vector<RunStep>& steps) {
    SyntaxesBySopClass syntaxes;
    for (const RunStep& step : steps) {
        for (const LookedAtFile& file : step.files) {
            if (file.kind != LookedAtFile::Kind::Image) {
                continue;
            }
            if (const std::optional<ImageSyntax> syntax = peekImageSyntax(file.path)) {
                syntaxes[syntax->sopClass].insert(syntax->transferSyntax);
            }
        }
    }
    return syntaxes;
}

// Starts "Viewer.exe"; on failure says so in the trace and the error log and returns why.
QString startViewer(const SessionContext& context, const ViewerFolder& viewer) {
    // Absolute, since the program starts in its own folder.
    const DetachedStart start =
        startDetachedProcess(QFileInfo(viewer.program()).absoluteFilePath(), {}, viewer.folder(),
                             viewerOutputFile(context));
    context.log.LogDebug(QStringLiteral("Attempting to open the Viewer"));
    if (start.started()) {
        return {};
    }
    const SessionError error =
        makeError(errors::kPathFileAccessError,
                  QStringLiteral("Viewer.exe could not be started (") + start.errorText + u')');
    context.log.LogDebug(QStringLiteral("Viewer could not be started."));
    context.log.LogError(error.shownNumber(), error.description, kProcedure);
    return error.description;
}

// One run: `steps` lists what it looks at, made inside the operation so that its faults are
// reported like any other.
ViewerSendReport sendSteps(SessionContext context, bool anythingGiven,
                           const std::function<std::vector<RunStep>()>& makeSteps) {
    ViewerSendReport report;
    const ViewerFolder viewer(context.settings.ViewerDBPath);
    if (!viewer.isSet() || !QFileInfo::exists(viewer.program())) {
        context.log.LogDebug(QStringLiteral("Viewer not found."));
        return report;
    }
    report.viewerFound = true;
    if (!anythingGiven) {
        return report;
    }
    EventPump pump(context.ui);
    const std::function<void()> serveWindow = [&pump] { pump.pumpIfDue(); };
    // DCMTK's progress chatter would drown the session's own trace; its errors reach the
    // error log through the conditions checked where it is called.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::WARN_LOG_LEVEL);
    const std::optional<SessionError> failure =
        runReportedOperation(context, kProcedure, FailureReport::errorLogOnly(), [&] {
            const std::vector<RunStep> steps = makeSteps();
            for (const RunStep& step : steps) {
                for (const LookedAtFile& file : step.files) {
                    if (file.kind == LookedAtFile::Kind::Image) {
                        report.images << file.path;
                    }
                }
            }
            report.startFailure = startViewer(context, viewer);
            // A viewer that did not start is not waited for: only one that already listens
            // gets the images.
            const QDeadlineTimer listenDeadline(report.startFailure.isEmpty() ? kViewerStartWaitMs
                                                                              : 0);
            if (report.startFailure.isEmpty()) {
                context.log.LogDebug(QStringLiteral("Viewer opened. Creating DICOM message"));
            }
            const quint16 port = listenPort(context);
            context.log.LogDebug(QStringLiteral("Viewer port was found to be ") +
                                 QString::number(port));
            ViewerAssociation association(port, context.settings.LocalAET, syntaxesOf(steps));
            const qint32 stepCount = static_cast<qint32>(steps.size());
            for (qint32 k = 1; k <= stepCount; ++k) {
                const RunStep& step = steps.at(static_cast<size_t>(k - 1));
                if (!step.missingFolder.isEmpty()) {
                    throw SessionFailure(makeError(errors::kPathNotFound, step.missingFolder));
                }
                for (const LookedAtFile& file : step.files) {
                    if (file.kind == LookedAtFile::Kind::Skipped) {
                        report.skipped << SkippedImage{file.path, file.skipReason};
                        context.log.LogDebug(QStringLiteral("Skipped ") + file.shownName +
                                             QStringLiteral(": ") + file.skipReason);
                    } else if (file.kind == LookedAtFile::Kind::Image) {
                        context.log.LogDebug(QStringLiteral("Attempting to send file ") +
                                             file.shownName);
                        association.send(file.path, listenDeadline, serveWindow);
                        report.sent << file.path;
                        context.log.LogDebug(QStringLiteral("Image sent."));
                    }
                    context.events.raiseSendProgress(k, stepCount);
                    pump.pumpIfDue();
                }
            }
            association.release();
            context.log.LogDebug(QStringLiteral("Closing DICOM communication"));
        });
    if (failure) {
        report.failure = failure->description;
    }
    return report;
}

}  // namespace

ViewerSendReport sendImagesToViewer(SessionContext context, const QStringList& folders) {
    return sendSteps(context, !folders.isEmpty(), [&folders] { return stepsForFolders(folders); });
}

ViewerSendReport sendFilesToViewer(SessionContext context, const QStringList& files) {
    return sendSteps(context, !files.isEmpty(), [&files] { return stepsForFiles(files); });
}

qint32 SendToViewer(SessionContext context, const QStringList& folders) {
    sendImagesToViewer(context, folders);
    return 0;
}

}  // namespace quillbox
