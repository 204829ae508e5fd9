/*
 * Turns the results of the send and receive workflows into activity log entries: recordSend writes
 * one entry per send attempt that reached packing, and recordReceive writes one per record of a
 * receive. Each entry carries the user, the operation, the package, an image count, the peer and a
 * short result text. The helpers build the peer from the session's FTP address, port and folders,
 * and map each outcome to its wording. An entry is marked succeeded only for a send whose result
 * says it was sent, or for a record whose text is exactly "received".
 */
#include "session/ActivityRecords.h"

#include "core/ActivityLog.h"
#include "core/RemoteLayout.h"

namespace quillbox {
namespace {

// When ftpPortFromSetting throws, the raw setting number stays in the text, so the log entry is
// still written.
QString serverText(const SessionValues& values) {
    // A port out of range is what stopped the transfer: recorded as set, never thrown again.
    QString port = QString::number(values.FTPPort);
    try {
        port = QString::number(ftpPortFromSetting(values.FTPPort));
    } catch (...) {
    }
    return values.FTPAddress + u':' + port;
}

// The peer reads host:port/upload folder, with "/" and the recipient folder appended when one is
// set, and "recipient at " put in front when a recipient is named. For example, with upload folder
// "up", recipient folder "r" and recipient "X", it reads "X at host:21/up/r".
QString sendPeer(clsMain& session) {
    QString folder = session.values().FTPUploadDir;
    if (!session.settings().RecipientDirPath.isEmpty()) {
        folder += u'/' + session.settings().RecipientDirPath;
    }
    const QString where = serverText(session.values()) + u'/' + folder;
    const QString recipient = session.settings().Receipient;
    return recipient.isEmpty() ? where : recipient + QStringLiteral(" at ") + where;
}

// NoUserId and NothingToSend fall through to a plain "not sent", although recordSend returns
// before logging either of them.
QString sendResultText(const SendResult& result) {
    switch (result.outcome) {
        case SendOutcome::Sent:
            return QStringLiteral("sent");
        case SendOutcome::Cancelled:
            return QStringLiteral("cancelled");
        case SendOutcome::PackageNotMade:
            return QStringLiteral("not sent: the package was not made");
        case SendOutcome::UploadFailed:
            return QStringLiteral("not sent: the upload failed");
        case SendOutcome::Failed:
            return QStringLiteral("not sent: ") +
                   (result.error ? result.error->description : QStringLiteral("failed"));
        case SendOutcome::NoUserId:
        case SendOutcome::NothingToSend:
            break;
    }
    return QStringLiteral("not sent");
}

// The checks run in order: a fetch failure wins over an unpack failure, and an unpack failure wins
// over a cancelled run. So a record that was fetched and unpacked during a cancelled run reads
// "cancelled".
QString recordResultText(const RecordReport& record, const ReceiveOptions& options,
                         ReceiveOutcome outcome) {
    if (!record.fetched) {
        return QStringLiteral("not received: ") + (record.fetchFailure.isEmpty()
                                                       ? QStringLiteral("not fetched")
                                                       : record.fetchFailure);
    }
    if (record.unpack == UnpackState::Failed) {
        return QStringLiteral("not unpacked: ") + record.unpackFailure;
    }
    if (outcome == ReceiveOutcome::Cancelled) {
        return QStringLiteral("cancelled");
    }
    // With 5 images unpacked and 3 taken by the viewer, this gives "received; 2 image(s) not taken
    // by the viewer". That text is not exactly "received", so the entry is not marked succeeded.
    if (options.sendToViewer && record.imagesSent < record.unpackedImages.size()) {
        return QStringLiteral("received; ") +
               QString::number(record.unpackedImages.size() - record.imagesSent) +
               QStringLiteral(" image(s) not taken by the viewer");
    }
    return QStringLiteral("received");
}

}  // namespace

void recordSend(clsMain& session, const SendResult& result, const QString& package,
                qsizetype leftOut) {
    // No entry is written for these two outcomes.
    if (result.outcome == SendOutcome::NoUserId || result.outcome == SendOutcome::NothingToSend) {
        return;
    }
    ActivityEntry entry;
    entry.userId = session.settings().UserID;
    entry.operation = QStringLiteral("send");
    entry.package = package.isEmpty() ? QStringLiteral("(no package)") : package;
    // The count is the result's file count minus the files left out: 10 and 2 give 8.
    entry.images = result.fileCount - int(leftOut);
    entry.peer = sendPeer(session);
    entry.result = sendResultText(result);
    entry.succeeded = result.sent();
    recordActivity(session.paths(), entry);
}

void recordReceive(clsMain& session, const ReceiveResult& result, const ReceiveOptions& options) {
    // The peer is computed once and shared by every record of the run.
    const QString from =
        serverText(session.values()) + u'/' + userServerDirectory(session.context());
    for (const RecordReport& record : result.records) {
        ActivityEntry entry;
        entry.userId = session.settings().UserID;
        entry.operation = QStringLiteral("receive");
        entry.package = record.path;
        // With a viewer, the count is the images the viewer took; without one, it is the images
        // unpacked.
        entry.images = options.sendToViewer ? record.imagesSent : int(record.unpackedImages.size());
        entry.peer = from;
        entry.result = recordResultText(record, options, result.outcome);
        // Success is an exact match with "received", so any longer text from recordResultText
        // counts as a failure.
        entry.succeeded = entry.result == QLatin1String("received");
        recordActivity(session.paths(), entry);
    }
}

}  // namespace quillbox
