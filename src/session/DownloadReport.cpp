#include "session/DownloadReport.h"

#include <QCoreApplication>

#include "core/SessionError.h"

namespace quillbox {
namespace {

QString withReason(const QString& what, const QString& reason) {
    return reason.isEmpty() ? what + u'.' : what + QStringLiteral(": ") + reason;
}

QString imageCount(qsizetype count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" image") : QStringLiteral(" images"));
}

QString recordLine(const RecordReport& record, const ReceiveResult& result) {
    const QString name = record.path + QStringLiteral(": ");
    if (!record.fetched) {
        return withReason(name + QStringLiteral("not fetched"), record.fetchFailure);
    }
    if (record.unpack != UnpackState::Unpacked) {
        return withReason(name + QStringLiteral("fetched, not unpacked"), record.unpackFailure);
    }
    const QString unpacked = name + QStringLiteral("fetched, unpacked into ") + record.unpackFolder;
    if (!result.viewer) {
        return unpacked + u'.';
    }
    const qsizetype images = record.unpackedImages.size();
    if (result.viewer->toNode && images > 0) {
        const QString stored = unpacked + QStringLiteral(", ") +
                               QString::number(record.imagesSent) + QStringLiteral(" of ") +
                               imageCount(images) + QStringLiteral(" stored at ") +
                               result.viewer->destination;
        return record.imagesSent == images ? stored + u'.'
                                           : withReason(stored, viewerProblem(*result.viewer));
    }
    if (images == 0) {
        return unpacked + QStringLiteral(", no images in it for the viewer.");
    }
    if (record.imagesSent == images) {
        return unpacked + QStringLiteral(", ") + imageCount(images) +
               QStringLiteral(" sent to the viewer.");
    }
    return withReason(unpacked + QStringLiteral(", ") + QString::number(record.imagesSent) +
                          QStringLiteral(" of ") + imageCount(images) +
                          QStringLiteral(" sent to the viewer"),
                      viewerProblem(*result.viewer));
}

bool wentThrough(const RecordReport& record, const ReceiveResult& result) {
    return record.fetched && record.unpack == UnpackState::Unpacked &&
           (!result.viewer || record.imagesSent == record.unpackedImages.size());
}

}  // namespace

QString viewerProblem(const ViewerSendReport& report) {
    if (!report.viewerFound) {
        return QStringLiteral("no viewer folder is set in the settings");
    }
    if (!report.failure.isEmpty()) {
        return report.failure;
    }
    if (!report.startFailure.isEmpty()) {
        return report.startFailure;
    }
    if (!report.failed.isEmpty()) {
        return report.failed.front().path + QStringLiteral(": ") + report.failed.front().reason;
    }
    if (!report.skipped.isEmpty()) {
        return report.skipped.front().path + QStringLiteral(" ") + report.skipped.front().reason;
    }
    if (report.images.isEmpty()) {
        return QStringLiteral("no images to send");
    }
    return QString();
}

QStringList downloadReportLines(const ReceiveResult& result) {
    QStringList lines;
    for (const RecordReport& record : result.records) {
        lines << recordLine(record, result);
    }
    return lines;
}

QString downloadStatusText(const ReceiveResult& result) {
    switch (result.outcome) {
        case ReceiveOutcome::Received:
            return result.extractionText;
        case ReceiveOutcome::Cancelled:
            return translatedErrorDescription(errors::kCancelled);
        case ReceiveOutcome::NoUserId:
        case ReceiveOutcome::NothingChosen:
        case ReceiveOutcome::BadRequest:
            return result.notice;
        case ReceiveOutcome::Failed:
            return withReason(QCoreApplication::translate("DownloadReport", "Download failed"),
                              result.error ? result.error->shownText() : QString());
        case ReceiveOutcome::Incomplete:
            break;
    }
    QString problem;
    for (const RecordReport& record : result.records) {
        if (!wentThrough(record, result)) {
            problem = recordLine(record, result);
            break;
        }
    }
    if (problem.isEmpty() && result.viewer) {
        // Every file's images reached the viewer, yet the run was not complete (a file
        // named as an image that was none, a viewer that would not start).
        problem = withReason(
            QCoreApplication::translate("DownloadReport", "The viewer run was incomplete"),
            viewerProblem(*result.viewer));
    }
    if (result.extractionText.isEmpty()) {
        return problem;
    }
    return problem.isEmpty() ? result.extractionText : result.extractionText + u' ' + problem;
}

}  // namespace quillbox
