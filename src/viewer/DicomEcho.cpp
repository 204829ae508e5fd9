/*
 * Checks whether a DICOM destination answers a C-ECHO. echoDestination uses configuredDestination
 * when DestinationHost is set; otherwise it builds the local viewer's receiver from the viewer
 * folder's settings file. It then opens an association that offers only the Verification SOP
 * class, verifies and releases. Every SessionFailure on the way becomes a failed outcome carrying
 * its text, so the caller gets a result and not an exception.
 */
#include "viewer/DicomEcho.h"
#include <QCoreApplication>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include "core/IniFile.h"
#include "core/SessionError.h"
#include "core/ViewerFolder.h"
#include "viewer/ViewerAssociation.h"
#include "viewer/ViewerSender.h"

namespace quillbox {
namespace {

// The port is read from the viewer's settings and must be 1 to 65535: " 104 " trims to 104, while
// "abc" or 70000 throws. The host is always the loopback address, and the timeout is at least 1
// second, so 0 or a negative setting becomes 1.
DicomDestination viewerReceiver(const SessionSettings& settings) {
    if (!ViewerFolder(settings.ViewerDBPath).isSet()) {
        throw SessionFailure(errorWithText(
            errors::kInvalidProcedureCall,
            errorDetail(QT_TRANSLATE_NOOP(
                "SessionError",
                "no destination: set DestinationHost in [DICOM] or a viewer folder"))));
    }
    const IniFile viewerSettings(ViewerFolder(settings.ViewerDBPath).settingsFile());
    const QString text = viewerSettings.read(QString::fromLatin1(kListenPortSection),
                                             QString::fromLatin1(kListenPortKey));
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        throw SessionFailure(errorWithText(
            errors::kTypeMismatch,
            errorDetail(
                QT_TRANSLATE_NOOP("SessionError", "the viewer's listenport \"%1\" is no port"),
                {text})));
    }
    DicomDestination destination;
    destination.host = QStringLiteral("127.0.0.1");
    destination.port = static_cast<quint16>(port);
    destination.calledAeTitle =
        viewerSettings.read(QStringLiteral("query_scu"), QStringLiteral("q_localAET"));
    destination.callingAeTitle = settings.OwnAETitle;
    destination.timeoutSeconds = std::max(1, settings.DicomTimeout);
    return destination;
}

}  // namespace

DicomEchoOutcome echoDestination(const SessionSettings& settings) {
    DicomEchoOutcome outcome;
    // Only warnings and errors of DCMTK's network module are logged while echoing.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::WARN_LOG_LEVEL);
    try {
        const DicomDestination destination = settings.DestinationHost.isEmpty()
                                                 ? viewerReceiver(settings)
                                                 : configuredDestination(settings);
        // Set before connecting, so a failed outcome still records which destination was tried.
        outcome.destination = destination.text();
        // The Verification SOP class is the only one offered.
        ViewerAssociation association(destination, {{UID_VerificationSOPClass, {}}});
        association.verify();
        association.release();
        outcome.succeeded = true;
        outcome.text = QCoreApplication::translate("DicomEcho",
                                                   "C-ECHO to %1 succeeded: the receiver answers.")
                           .arg(outcome.destination);
    } catch (const SessionFailure& failure) {
        outcome.text = QCoreApplication::translate("DicomEcho", "C-ECHO failed: %1")
                           .arg(failure.error().shownText());
    }
    return outcome;
}

}  // namespace quillbox
