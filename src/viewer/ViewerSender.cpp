#include "viewer/ViewerSender.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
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
const QString kLoopback = QStringLiteral("127.0.0.1");

// Where a run sends, and what it starts first.
struct Route {
    bool toNode = false;  // the [DICOM] destination; else the viewer folder's receiver
    QString program;      // empty: nothing to start
    QStringList arguments;
    QString workingFolder;
    QString shownName;  // for the trace and the error log
};

// nullopt when there is nowhere to send: no node, no viewer folder, or a viewer folder
// without its program and no ViewerCommand in its place.
std::optional<Route> chooseRoute(const SessionContext& context) {
    const SessionSettings& settings = context.settings;
    const ViewerFolder viewer(settings.ViewerDBPath);
    Route route;
    route.toNode = !settings.DestinationHost.isEmpty();
    route.workingFolder = viewer.isSet() ? viewer.folder() : context.paths.root();
    // Split like a command line, never handed to a shell.
    const QStringList command = QProcess::splitCommand(settings.ViewerCommand);
    if (!command.isEmpty()) {
        route.program = command.first();
        route.arguments = command.mid(1);
        route.shownName = QFileInfo(route.program).fileName();
        return route;
    }
    if (route.toNode) {
        return route;
    }
    if (!viewer.isSet() || !QFileInfo::exists(viewer.program())) {
        return std::nullopt;
    }
    // Absolute, since the program starts in its own folder.
    route.program = QFileInfo(viewer.program()).absoluteFilePath();
    route.shownName = QStringLiteral("Viewer.exe");
    return route;
}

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

// Starts the route's program; on failure says so in the trace and the error log and returns
// why. Nothing to start is no failure.
QString startViewer(const SessionContext& context, const Route& route) {
    if (route.program.isEmpty()) {
        return {};
    }
    const DetachedStart start = startDetachedProcess(
        route.program, route.arguments, route.workingFolder, viewerOutputFile(context));
    context.log.LogDebug(QStringLiteral("Attempting to open the Viewer"));
    if (start.started()) {
        return {};
    }
    const SessionError error = makeError(
        errors::kPathFileAccessError,
        route.shownName + QStringLiteral(" could not be started (") + start.errorText + u')');
    context.log.LogDebug(QStringLiteral("Viewer could not be started."));
    context.log.LogError(error.shownNumber(), error.description, kProcedure);
    return error.description;
}

// The receiver: the [DICOM] node, or the viewer's on this machine with the port of its
// settings file.
DicomDestination destinationOf(const SessionContext& context, const Route& route) {
    if (route.toNode) {
        return configuredDestination(context.settings);
    }
    DicomDestination viewer;
    viewer.host = kLoopback;
    viewer.calledAeTitle = context.settings.LocalAET;
    viewer.callingAeTitle = context.settings.OwnAETitle;
    viewer.timeoutSeconds = std::max(1, context.settings.DicomTimeout);
    viewer.port = listenPort(context);
    context.log.LogDebug(QStringLiteral("Viewer port was found to be ") +
                         QString::number(viewer.port));
    return viewer;
}

void listImages(const std::vector<RunStep>& steps, ViewerSendReport& report) {
    for (const RunStep& step : steps) {
        for (const LookedAtFile& file : step.files) {
            if (file.kind == LookedAtFile::Kind::Image) {
                report.images << file.path;
            }
        }
    }
}

// Sends one image; a refusal of this image alone is logged and listed, and the run goes on.
void sendImage(const SessionContext& context, ViewerAssociation& association,
               const LookedAtFile& file, QDeadlineTimer listenDeadline,
               const std::function<void()>& serveWindow, ViewerSendReport& report) {
    context.log.LogDebug(QStringLiteral("Attempting to send file ") + file.shownName);
    const std::optional<QString> notStored =
        association.send(file.path, listenDeadline, serveWindow);
    if (!notStored) {
        report.sent << file.path;
        context.log.LogDebug(QStringLiteral("Image sent."));
        return;
    }
    report.failed << SkippedImage{file.path, *notStored};
    context.log.LogDebug(QStringLiteral("Image not sent: ") + *notStored);
    context.log.LogError(errors::kInvalidProcedureCall,
                         QStringLiteral("C-STORE of ") + file.path + QStringLiteral(" to ") +
                             association.destination().text() + QStringLiteral(": ") + *notStored,
                         kProcedure);
}

void sendAll(const SessionContext& context, const std::vector<RunStep>& steps,
             ViewerAssociation& association, QDeadlineTimer listenDeadline, EventPump& pump,
             ViewerSendReport& report) {
    const std::function<void()> serveWindow = [&pump] { pump.pumpIfDue(); };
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
                sendImage(context, association, file, listenDeadline, serveWindow, report);
            }
            context.events.raiseSendProgress(k, stepCount);
            pump.pumpIfDue();
        }
    }
}

// One run: `steps` lists what it looks at, made inside the operation so that its faults are
// reported like any other.
ViewerSendReport sendSteps(SessionContext context, bool anythingGiven,
                           const std::function<std::vector<RunStep>()>& makeSteps) {
    ViewerSendReport report;
    const std::optional<Route> route = chooseRoute(context);
    if (!route) {
        context.log.LogDebug(QStringLiteral("Viewer not found."));
        return report;
    }
    report.viewerFound = true;
    if (!anythingGiven) {
        return report;
    }
    EventPump pump(context.ui);
    // DCMTK's progress chatter would drown the session's own trace; its errors reach the
    // error log through the conditions checked where it is called.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::WARN_LOG_LEVEL);
    const std::optional<SessionError> failure =
        runReportedOperation(context, kProcedure, FailureReport::errorLogOnly(), [&] {
            const std::vector<RunStep> steps = makeSteps();
            listImages(steps, report);
            report.startFailure = startViewer(context, *route);
            const bool started = !route->program.isEmpty() && report.startFailure.isEmpty();
            // A viewer that did not start is not waited for: only one that already listens
            // gets the images. A node is expected to listen already.
            const QDeadlineTimer listenDeadline(started ? kViewerStartWaitMs : 0);
            if (started) {
                context.log.LogDebug(QStringLiteral("Viewer opened. Creating DICOM message"));
            }
            const DicomDestination destination = destinationOf(context, *route);
            report.destination = destination.text();
            if (route->toNode) {
                context.log.LogDebug(QStringLiteral("Sending images to ") + report.destination);
            }
            ViewerAssociation association(destination, syntaxesOf(steps));
            sendAll(context, steps, association, listenDeadline, pump, report);
            association.release();
            context.log.LogDebug(QStringLiteral("Closing DICOM communication"));
        });
    if (failure) {
        report.failure = failure->description;
    }
    return report;
}

}  // namespace

DicomDestination configuredDestination(const SessionSettings& settings) {
    DicomDestination destination;
    destination.host = settings.DestinationHost.trimmed();
    const qint32 port = settings.DestinationPort;
    destination.port = port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0;
    destination.calledAeTitle = settings.DestinationAETitle;
    destination.callingAeTitle = settings.OwnAETitle;
    destination.timeoutSeconds = std::max(1, settings.DicomTimeout);
    if (const std::optional<QString> problem = destinationProblem(destination)) {
        throw SessionFailure(makeError(errors::kInvalidProcedureCall,
                                       QStringLiteral("[DICOM] settings: ") + *problem));
    }
    return destination;
}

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
