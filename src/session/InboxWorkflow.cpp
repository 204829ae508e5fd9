/*
 * Runs the DICOM inbox. A StorageReceiver listens under the station's own AE title and port, and
 * files incoming images through an ImageFiler into the Inbox folder. A loop then looks every 20 ms
 * at what the receiver filed or refused, counts it into the InboxResult, logs it and reports it
 * through InboxEvents. When AutoSendTo is set, AutoSender groups stored images by study; once a
 * study has received nothing for StudyQuietSeconds, it sends the study with sendFiles and leaves a
 * .sent mark beside its files. Callers are admitted only when their AE title and address match an
 * AcceptFrom entry, which acceptedCallers parses and resolves before listening starts.
 */
#include "session/InboxWorkflow.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QThread>
#include <map>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "session/SendWorkflow.h"
#include "viewer/DicomDestination.h"
#include "viewer/PacsNode.h"
#include "viewer/StorageReceiver.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("Inbox");
const QString kSentMark = QStringLiteral(".sent");
constexpr int kLookIntervalMs = 20;

// Every AcceptFrom or OwnAETitle problem leaves through here as an invalid-procedure-call error
// carrying the reason text.
[[noreturn]] void refuseAcceptFrom(const QString& why) {
    throw SessionFailure(errorWithText(
        errors::kInvalidProcedureCall,
        errorDetail(QT_TRANSLATE_NOOP("SessionError", "AcceptFrom in [DICOM]: %1"), {why})));
}

// A literal IP address is returned in QHostAddress's own notation without a lookup. A name is
// resolved, and the list is empty when the lookup yields no address.
QStringList addressesOf(const QString& host) {
    QStringList addresses;
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        return {literal.toString()};
    }
    for (const QHostAddress& address : QHostInfo::fromName(host).addresses()) {
        addresses << address.toString();
    }
    return addresses;
}

struct QuietStudy {
    QStringList files;
    QElapsedTimer sinceLast;
};

// Studies that got images and wait for their quiet time before they go on.
class AutoSender {
  public:
    AutoSender(clsMain& session, const InboxEvents& events, InboxResult& result)
        : session_(session), events_(events), result_(result) {}

    // A path that arrives again is not added twice, but it still restarts the study's quiet timer.
    void arrived(const FiledImage& image) {
        QuietStudy& study = waiting_[image.studyUid];
        if (!study.files.contains(image.path)) {
            study.files << image.path;
        }
        study.sinceLast.start();
    }

    // A study is sent once nothing has arrived for quietMs, and it is dropped from the map whether
    // or not the send succeeded. An image arriving later starts a new entry that holds only the
    // new files.
    void sendQuietOnes(qint64 quietMs) {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->second.sinceLast.elapsed() < quietMs) {
                ++it;
                continue;
            }
            sendOnce(it->first, it->second.files);
            it = waiting_.erase(it);
        }
    }

  private:
    void sendOnce(const QString& studyUid, const QStringList& files) {
        // The mark lives in the folder of the study's first file. If the mark exists, the send is
        // skipped, so a study sent earlier is not sent again.
        const QString mark = QDir(QFileInfo(files.front()).absolutePath()).filePath(kSentMark);
        if (QFile::exists(mark)) {
            session_.context().log.LogDebug(QStringLiteral("Study ") + studyUid +
                                            QStringLiteral(" was sent before; not again"));
            return;
        }
        session_.setShowAddressBook(true);
        const SendResult sent = sendFiles(session_, files);
        if (sent.sent()) {
            // The mark is created, as an empty file, only after a successful send, so a study that
            // failed to send has no mark.
            QFile markFile(mark);
            markFile.open(QIODevice::WriteOnly);
            result_.sentStudies << studyUid;
        }
        session_.context().log.LogDebug(QStringLiteral("Study ") + studyUid +
                                        (sent.sent() ? QStringLiteral(" sent on to ")
                                                     : QStringLiteral(" could not be sent to ")) +
                                        session_.context().settings.AutoSendTo);
        if (events_.onStudySent) {
            events_.onStudySent(studyUid, sent.sent());
        }
    }

    clsMain& session_;
    const InboxEvents& events_;
    InboxResult& result_;
    std::map<QString, QuietStudy> waiting_;
};

void takeArrivals(StorageReceiver& receiver, const SessionContext& context,
                  const InboxEvents& events, InboxResult& result, AutoSender* sender) {
    // An empty refusal means the image was stored. Only stored images count toward auto-send.
    for (const FiledImage& image : receiver.takeFiled()) {
        if (image.refusal.isEmpty()) {
            ++result.stored;
            if (sender != nullptr) {
                sender->arrived(image);
            }
        } else {
            ++result.refusedImages;
            context.log.LogError(errors::kPathFileAccessError,
                                 QStringLiteral("Received image not kept: ") + image.refusal,
                                 kProcedure);
        }
        if (events.onImage) {
            events.onImage(image);
        }
    }
    for (const QString& caller : receiver.takeRefusals()) {
        ++result.refusedCallers;
        context.log.LogError(errors::kPermissionDenied,
                             QStringLiteral("Association refused: calling AE ") + caller +
                                 QStringLiteral(" is not in AcceptFrom"),
                             kProcedure);
        if (events.onRefusedCaller) {
            events.onRefusedCaller(caller);
        }
    }
}

// The closure copies the parsed callers, so it stays valid after this function returns.
ReceiverSettings receiverSettings(const SessionSettings& settings) {
    ReceiverSettings receiver;
    receiver.aeTitle = settings.OwnAETitle;
    if (const auto problem = aeTitleProblem(receiver.aeTitle, QStringLiteral("OwnAETitle"))) {
        refuseAcceptFrom(*problem);
    }
    receiver.port = ownStoragePort(settings);
    // DicomTimeout is raised to at least 1 second.
    receiver.timeoutSeconds = std::max(1, settings.DicomTimeout);
    const std::vector<AcceptedCaller> callers = acceptedCallers(settings.AcceptFrom);
    receiver.accepts = [callers](const QString& title, const QString& peer) {
        // The peer goes through QHostAddress so that it matches the toString form that addressesOf
        // produced.
        const QString address = QHostAddress(peer).toString();
        return std::any_of(callers.begin(), callers.end(), [&](const AcceptedCaller& caller) {
            return caller.aeTitle == title && caller.addresses.contains(address);
        });
    };
    return receiver;
}

}  // namespace

std::vector<AcceptedCaller> acceptedCallers(const QString& text) {
    std::vector<AcceptedCaller> callers;
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = entry.trimmed();
        const qsizetype at = trimmed.lastIndexOf(u'@');
        const QString title = at > 0 ? trimmed.left(at).trimmed() : QString();
        const QString host = at > 0 ? trimmed.mid(at + 1).trimmed() : QString();
        if (title.isEmpty() || host.isEmpty() || aeTitleProblem(title, QString())) {
            refuseAcceptFrom(QStringLiteral("\"") + trimmed +
                             QStringLiteral("\" is no AE title with a host (AE@host)"));
        }
        const QStringList addresses = addressesOf(host);
        if (addresses.isEmpty()) {
            refuseAcceptFrom(QStringLiteral("the host ") + host +
                             QStringLiteral(" has no address"));
        }
        callers.push_back(AcceptedCaller{title, addresses});
    }
    // An empty list is refused, so the inbox never starts without a list of callers to let in.
    if (callers.empty()) {
        refuseAcceptFrom(QStringLiteral("no caller is let in; list them as AE@host,AE@host"));
    }
    return callers;
}

QString inboxFolder(clsMain& session) {
    return session.context().paths.file(QStringLiteral("Inbox"));
}

InboxResult runInbox(clsMain& session, const InboxEvents& events) {
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::FATAL_LOG_LEVEL);
    const SessionContext context = session.context();
    InboxResult result;
    EventPump pump(context.ui, kLookIntervalMs);
    result.error =
        runReportedOperation(context, kProcedure, FailureReport::descriptionBoxOnly(), [&] {
            ImageFiler filer(inboxFolder(session));
            StorageReceiver receiver(receiverSettings(context.settings), filer);
            receiver.start();
            context.log.LogDebug(QStringLiteral("Inbox listens on port %1 as %2")
                                     .arg(context.settings.OwnPort)
                                     .arg(context.settings.OwnAETitle));
            const bool autoSend = !context.settings.AutoSendTo.trimmed().isEmpty();
            AutoSender sender(session, events, result);
            // The quiet time is at least 1 second and is widened to qint64 before the
            // multiplication: 30 gives 30000 ms.
            const qint64 quietMs = qint64(std::max(1, context.settings.StudyQuietSeconds)) * 1000;
            // Without a keepGoing function, the loop condition never becomes false.
            while (!events.keepGoing || events.keepGoing()) {
                takeArrivals(receiver, context, events, result, autoSend ? &sender : nullptr);
                if (autoSend) {
                    sender.sendQuietOnes(quietMs);
                }
                pump.pumpNow();
                QThread::msleep(kLookIntervalMs);
            }
            // Arrivals are collected once more after stopping, so images filed since the last look
            // are still counted. Studies still inside their quiet time are not sent.
            receiver.stop();
            takeArrivals(receiver, context, events, result, autoSend ? &sender : nullptr);
        });
    // The counts gathered before a failure stay in the result next to its error.
    return result;
}

}  // namespace quillbox
