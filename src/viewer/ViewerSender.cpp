#include "viewer/ViewerSender.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/oflog/oflog.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <map>
#include <set>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "core/SessionError.h"
#include "core/SettingsStore.h"
#include "core/ViewerFolder.h"
#include "platform/Process.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("SendToViewer");
constexpr const char* kCallingAeTitle = "Quillbox";
constexpr int kViewerStartWaitMs = 5000;
// DICOM allows 128 presentation contexts in one association.
constexpr size_t kMaxPresentationContexts = 128;

// A DICOM failure of this run, with the peer and DCMTK's own text.
[[noreturn]] void failDicom(const QString& what, const OFCondition& condition) {
    throw SessionFailure(
        SessionError{static_cast<int>(condition.code()),
                     what + QStringLiteral(": ") + QString::fromLocal8Bit(condition.text())});
}

struct FileSyntax {
    std::string sopClass;
    E_TransferSyntax transferSyntax = EXS_Unknown;
};

// The SOP class and transfer syntax of a file, read without loading its large values; nullopt when
// the file is no DICOM file (its own send will report that).
std::optional<FileSyntax> peekSyntax(const QString& path) {
    DcmFileFormat file;
    const OFCondition status = file.loadFile(OFFilename(QFile::encodeName(path).constData()),
                                             EXS_Unknown, EGL_noChange, 256, ERM_autoDetect);
    if (status.bad()) {
        return std::nullopt;
    }
    OFString sopClass;
    if (file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass).bad() ||
        sopClass.empty()) {
        file.getDataset()->findAndGetOFString(DCM_SOPClassUID, sopClass);
    }
    if (sopClass.empty()) {
        return std::nullopt;
    }
    return FileSyntax{sopClass.c_str(), file.getDataset()->getOriginalXfer()};
}

bool isDcmName(const QString& name) {
    // Case-sensitive on purpose: "b.DCM" is not sent.
    return name.endsWith(QLatin1String(".dcm"));
}

QFileInfoList filesOf(const QString& folder) {
    // The file system's own order; sub-folders are not entered.
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

// The SOP class and transfer syntax of every "*.dcm" file of the run, by path.
using SyntaxByPath = std::map<QString, FileSyntax>;

SyntaxByPath scanSyntaxes(const QStringList& folders) {
    SyntaxByPath syntaxes;
    for (const QString& folder : folders) {
        for (const QFileInfo& info : filesOf(folder)) {
            if (!isDcmName(info.fileName())) {
                continue;
            }
            if (const std::optional<FileSyntax> syntax = peekSyntax(info.absoluteFilePath())) {
                syntaxes.emplace(info.absoluteFilePath(), *syntax);
            }
        }
    }
    return syntaxes;
}

// Proposes, per SOP class of the files, one context for each transfer syntax the files are
// in (sent as they are), and one offering explicit and implicit little endian, into which
// DCMTK converts a file whose own syntax the viewer did not take.
void proposeContexts(DcmSCU& scu, const SyntaxByPath& files) {
    std::map<std::string, std::set<E_TransferSyntax>> syntaxes;
    for (const auto& [path, syntax] : files) {
        syntaxes[syntax.sopClass].insert(syntax.transferSyntax);
    }
    size_t proposed = 0;
    for (const auto& [sopClass, ownSyntaxes] : syntaxes) {
        for (const E_TransferSyntax own : ownSyntaxes) {
            if (own == EXS_Unknown || proposed + 1 >= kMaxPresentationContexts) {
                continue;
            }
            OFList<OFString> list;
            list.push_back(DcmXfer(own).getXferID());
            scu.addPresentationContext(sopClass.c_str(), list);
            ++proposed;
        }
        if (proposed >= kMaxPresentationContexts) {
            break;
        }
        OFList<OFString> uncompressed;
        uncompressed.push_back(UID_LittleEndianExplicitTransferSyntax);
        uncompressed.push_back(UID_LittleEndianImplicitTransferSyntax);
        scu.addPresentationContext(sopClass.c_str(), uncompressed);
        ++proposed;
    }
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

class ViewerAssociation {
  public:
    ViewerAssociation(quint16 port, const QString& calledAeTitle, const QStringList& folders)
        : target_(calledAeTitle + QStringLiteral("@127.0.0.1:") + QString::number(port)),
          syntaxes_(scanSyntaxes(folders)) {
        scu_.setAETitle(kCallingAeTitle);
        scu_.setPeerHostName("127.0.0.1");
        scu_.setPeerPort(port);
        scu_.setPeerAETitle(calledAeTitle.toStdString().c_str());
        scu_.setDatasetConversionMode(OFTrue);
        scu_.setConnectionTimeout(10);
        scu_.setACSETimeout(30);
        scu_.setDIMSETimeout(60);
        scu_.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
        proposeContexts(scu_, syntaxes_);
    }

    // Opens the association at the first file: a run without images never connects.
    void send(const QString& path) {
        if (!scu_.isConnected()) {
            OFCondition status = scu_.initNetwork();
            if (status.bad()) {
                failDicom(QStringLiteral("DICOM network for ") + target_, status);
            }
            status = scu_.negotiateAssociation();
            if (status.bad()) {
                failDicom(QStringLiteral("Association with ") + target_, status);
            }
        }
        Uint16 response = 0;
        const OFCondition status = scu_.sendSTORERequest(
            contextFor(path), OFFilename(QFile::encodeName(path).constData()), nullptr, response);
        if (status.bad()) {
            failDicom(QStringLiteral("C-STORE of ") + path + QStringLiteral(" to ") + target_,
                      status);
        }
        // The request can go through while the viewer refused the image.
        if (response != STATUS_Success && !DICOM_WARNING_STATUS(response)) {
            throw SessionFailure(SessionError{
                response, QStringLiteral("C-STORE of ") + path + QStringLiteral(" to ") + target_ +
                              QStringLiteral(" refused with status 0x") +
                              QString::number(response, 16).rightJustified(4, u'0')});
        }
    }

    void release() {
        if (scu_.isConnected()) {
            scu_.releaseAssociation();
        }
    }

  private:
    // The accepted context for the file's SOP class in its own transfer syntax, else one in
    // little endian (DCMTK converts); 0 lets DCMTK look and report what it could not find.
    T_ASC_PresentationContextID contextFor(const QString& path) {
        const auto known = syntaxes_.find(QFileInfo(path).absoluteFilePath());
        if (known == syntaxes_.end()) {
            return 0;
        }
        const OFString sopClass = known->second.sopClass.c_str();
        for (const E_TransferSyntax syntax :
             {known->second.transferSyntax, EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
            const T_ASC_PresentationContextID id =
                scu_.findPresentationContextID(sopClass, DcmXfer(syntax).getXferID());
            if (id != 0) {
                return id;
            }
        }
        return 0;
    }

    DcmSCU scu_;  // aborts a still open association when destroyed
    QString target_;
    SyntaxByPath syntaxes_;
};

}  // namespace

bool waitForListeningPort(quint16 port, int timeoutMs, const std::function<void()>& pump) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        const int slice = static_cast<int>(std::min<qint64>(200, deadline.remainingTime()));
        if (socket.waitForConnected(std::max(slice, 1))) {
            socket.abort();
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        if (pump) {
            pump();
        }
        // A refused connection returns at once; do not spin on the processor meanwhile.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, deadline.remainingTime())));
    }
}

ViewerSendReport sendImagesToViewer(SessionContext context, const QStringList& folders) {
    ViewerSendReport report;
    const ViewerFolder viewer(context.settings.ViewerDBPath);
    if (!viewer.isSet() || !QFileInfo::exists(viewer.program())) {
        context.log.LogDebug(QStringLiteral("Viewer not found."));
        return report;
    }
    report.viewerFound = true;
    if (folders.isEmpty()) {
        return report;
    }
    EventPump pump(context.ui);
    // DCMTK's progress chatter would drown the session's own trace; its errors reach the
    // error log through the conditions checked below.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::WARN_LOG_LEVEL);
    const std::optional<SessionError> failure =
        runReportedOperation(context, kProcedure, FailureReport::errorLogOnly(), [&] {
            const std::optional<qint64> task =
                startDetachedProcess(viewer.program(), {}, viewer.folder());
            context.log.LogDebug(QStringLiteral("Attempting to open the Viewer"));
            if (task) {
                // A viewer that is already up, or comes up quickly, ends the wait early; the
                // port error itself is reported below, where the port is read for sending.
                const std::optional<quint16> probePort = [&]() -> std::optional<quint16> {
                    try {
                        return listenPort(context);
                    } catch (const SessionFailure&) {
                        return std::nullopt;
                    }
                }();
                if (probePort) {
                    waitForListeningPort(*probePort, kViewerStartWaitMs,
                                         [&pump] { pump.pumpIfDue(); });
                }

                context.log.LogDebug(QStringLiteral("Viewer opened. Creating DICOM message"));
                const quint16 port = listenPort(context);
                context.log.LogDebug(QStringLiteral("Viewer port was found to be ") +
                                     QString::number(port));
                ViewerAssociation association(port, context.settings.LocalAET, folders);
                const qint32 folderCount = static_cast<qint32>(folders.size());
                for (qint32 k = 1; k <= folderCount; ++k) {
                    const QString& folder = folders.at(k - 1);
                    if (!QFileInfo(folder).isDir()) {
                        throw SessionFailure(makeError(errors::kPathNotFound, folder));
                    }
                    for (const QFileInfo& info : filesOf(folder)) {
                        if (isDcmName(info.fileName())) {
                            context.log.LogDebug(QStringLiteral("Attempting to send file ") +
                                                 info.fileName());
                            association.send(info.absoluteFilePath());
                            report.sent << info.absoluteFilePath();
                            context.log.LogDebug(QStringLiteral("Image sent."));
                        }
                        context.events.raiseSendProgress(k, folderCount);
                        pump.pumpIfDue();
                    }
                }
                association.release();
            }
            context.log.LogDebug(QStringLiteral("Closing DICOM communication"));
        });
    if (failure) {
        report.failure = failure->description;
    }
    return report;
}

qint32 SendToViewer(SessionContext context, const QStringList& folders) {
    sendImagesToViewer(context, folders);
    return 0;
}

}  // namespace quillbox
