/*
 * Builds a DownloadReport from a ReceiveResult and renders it twice: as sentences for the window
 * (per-file lines, a status line, a viewer summary) and as tab-separated key=value records for the
 * command line. downloadReport first condenses the viewer run into a ViewerSummary. It then makes
 * one FileOutcome per record, in the result's order, and judges each file's failure text against
 * that summary. The renderers only read the finished report. handedOver supplies the shared
 * wording for one file's images and for a whole run.
 */
#include "session/DownloadReport.h"
#include <QCoreApplication>

#include <QDir>
#include <algorithm>

#include "core/SessionError.h"
#include "support/PrintableText.h"

namespace quillbox {
namespace {

// An empty reason ends the phrase with a period: ("not fetched", "") gives "not fetched.". A
// reason follows a colon with no period added: ("not fetched", "timeout") gives "not fetched:
// timeout".
QString withReason(const QString& what, const QString& reason) {
    return reason.isEmpty() ? what + u'.' : what + QStringLiteral(": ") + reason;
}

// The singular is used only for exactly 1, so 0 gives "0 images".
QString imageCount(qsizetype count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" image") : QStringLiteral(" images"));
}

// What `stored` of `images` reaching the destination amounts to, with `problem` when some
// did not: the one wording of a file's images and of a whole run.
QString handedOver(qsizetype stored, qsizetype images, const ViewerSummary& viewer,
                   const QString& problem) {
    const QString share = QString::number(stored) + QStringLiteral(" of ") + imageCount(images);
    // For a DICOM node the share and the destination are always given, as in "3 of 3 images stored
    // at AE@host:port.".
    if (viewer.toNode) {
        return withReason(share + QStringLiteral(" stored at ") + viewer.destination, problem);
    }
    // For the viewer, a full hand-over with no problem drops the share: "2 images sent to the
    // viewer.". Anything else keeps it, as in "1 of 2 images sent to the viewer: reason".
    if (problem.isEmpty() && stored == images) {
        return imageCount(images) + QStringLiteral(" sent to the viewer.");
    }
    return withReason(share + QStringLiteral(" sent to the viewer"), problem);
}

// Checked in the order fetch, unpack, hand-over; the first step that fell short gives the text.
// NotTried also counts as not unpacked. The result is empty when every image was stored, or when
// the run had no viewer.
QString failureOf(const RecordReport& record, const std::optional<ViewerSummary>& viewer) {
    if (!record.fetched) {
        return withReason(QStringLiteral("not fetched"), record.fetchFailure);
    }
    if (record.unpack != UnpackState::Unpacked) {
        return withReason(QStringLiteral("not unpacked"), record.unpackFailure);
    }
    const qsizetype images = record.unpackedImages.size();
    if (viewer && record.imagesSent < images) {
        return handedOver(record.imagesSent, images, *viewer, viewer->problem);
    }
    return QString();
}

// The failure text is judged against the run's viewer, so FileOutcome::through() depends on
// whether that file lost images at the destination.
FileOutcome fileOutcome(const RecordReport& record, const std::optional<ViewerSummary>& viewer) {
    FileOutcome file;
    file.path = record.path;
    file.fetched = record.fetched;
    file.unpack = record.unpack;
    file.unpackFolder = record.unpackFolder;
    file.cipher = record.cipher;
    file.images = record.unpackedImages.size();
    file.stored = record.imagesSent;
    file.failure = failureOf(record, viewer);
    return file;
}

// A file's sentence without its cipher, as the status line quotes it.
QString fileSentence(const FileOutcome& file, const std::optional<ViewerSummary>& viewer) {
    const QString name = printableText(file.path) + QStringLiteral(": ");
    // The failure text already begins with "not fetched", giving for example "a.zip: not fetched:
    // reason".
    if (!file.fetched) {
        return name + file.failure;
    }
    if (file.unpack != UnpackState::Unpacked) {
        return name + QStringLiteral("fetched, ") + file.failure;
    }
    const QString unpacked = name + QStringLiteral("fetched, unpacked into ") + file.unpackFolder;
    if (!viewer) {
        return unpacked + u'.';
    }
    // A file with no images gets its own wording rather than "0 of 0 images".
    if (file.images == 0) {
        return unpacked + QStringLiteral(", no images in it for the viewer.");
    }
    // The viewer's problem is added only when this file lost images. A file whose images were all
    // stored reads cleanly even if the run failed elsewhere.
    const QString problem = file.stored == file.images ? QString() : viewer->problem;
    return unpacked + QStringLiteral(", ") + handedOver(file.stored, file.images, *viewer, problem);
}

// The text starts with a space so that it can be appended directly to the file sentence. An empty
// cipher (no entry read) adds nothing, "none" means no encryption, and a "+" marks entries
// protected in different ways.
QString cipherSentence(const QString& cipher) {
    if (cipher.isEmpty()) {
        return QString();
    }
    if (cipher == QLatin1String("none")) {
        return QStringLiteral(" Not encrypted.");
    }
    if (cipher.contains(u'+')) {
        return QStringLiteral(" Entries protected differently: ") + cipher + u'.';
    }
    return QStringLiteral(" Encrypted with ") + cipher + u'.';
}

// NotTried is shown as "-", telling it apart from a failed unpack ("no").
QString unpackField(const FileOutcome& file) {
    switch (file.unpack) {
        case UnpackState::Unpacked:
            return QStringLiteral("yes");
        case UnpackState::Failed:
            return QStringLiteral("no");
        case UnpackState::NotTried:
            break;
    }
    return QStringLiteral("-");
}

QString orDash(const QString& value) {
    return value.isEmpty() ? QStringLiteral("-") : value;
}

// The field is "-" whenever the run had no destination, even though the count is then 0.
QString storedField(qsizetype stored, const std::optional<ViewerSummary>& viewer) {
    return viewer ? QString::number(stored) : QStringLiteral("-");
}

}  // namespace

qsizetype DownloadReport::fetchedCount() const {
    return std::count_if(files.begin(), files.end(),
                         [](const FileOutcome& f) { return f.fetched; });
}

qsizetype DownloadReport::unpackedCount() const {
    return std::count_if(files.begin(), files.end(),
                         [](const FileOutcome& f) { return f.unpack == UnpackState::Unpacked; });
}

qsizetype DownloadReport::imageCount() const {
    qsizetype count = 0;
    for (const FileOutcome& file : files) {
        count += file.images;
    }
    return count;
}

qsizetype DownloadReport::storedCount() const {
    qsizetype count = 0;
    for (const FileOutcome& file : files) {
        count += file.stored;
    }
    return count;
}

// Only the first matching reason is returned, checked in this order: no viewer set, an overall
// failure, a start failure, the first refused image, the first skipped image, and no images at
// all. The result is empty when none applies.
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
        // Only the first refused image is named here; viewerSummaryRecords lists each one.
        return printableText(report.failed.front().path) + QStringLiteral(": ") +
               report.failed.front().reason;
    }
    if (!report.skipped.isEmpty()) {
        return printableText(report.skipped.front().path) + QStringLiteral(" ") +
               report.skipped.front().reason;
    }
    if (report.images.isEmpty()) {
        return QStringLiteral("no images to send");
    }
    return QString();
}

// Skipped and refused images are copied whole so that the command-line records can list every one
// of them.
ViewerSummary viewerSummary(const ViewerSendReport& report) {
    ViewerSummary summary;
    summary.found = report.viewerFound;
    summary.toNode = report.toNode;
    summary.destination = report.destination;
    summary.images = report.images.size();
    summary.stored = report.sent.size();
    summary.skipped = report.skipped;
    summary.refused = report.failed;
    summary.completed = report.completed();
    summary.problem = viewerProblem(report);
    return summary;
}

// The viewer summary is filled in before the files, because each file's failure text is judged
// against it.
DownloadReport downloadReport(const ReceiveResult& result) {
    DownloadReport report;
    report.outcome = result.outcome;
    report.downloadedText = result.downloadedText;
    report.extractionText = result.extractionText;
    report.notice = result.notice;
    // errorText stays empty unless the result carries an error.
    report.errorText = result.error ? result.error->shownText() : QString();
    if (result.viewer) {
        report.viewer = viewerSummary(*result.viewer);
    }
    for (const RecordReport& record : result.records) {
        report.files.push_back(fileOutcome(record, report.viewer));
    }
    return report;
}

// The problem is left out once the run completed. With 2 of 3 images stored and the run completed,
// this gives "2 of 3 images sent to the viewer.".
QString viewerSummaryText(const ViewerSummary& viewer) {
    return handedOver(viewer.stored, viewer.images, viewer,
                      viewer.completed ? QString() : viewer.problem);
}

QStringList downloadReportLines(const DownloadReport& report) {
    QStringList lines;
    for (const FileOutcome& file : report.files) {
        // Each file's sentence is followed by its cipher sentence, which may be empty.
        lines << fileSentence(file, report.viewer) + cipherSentence(file.cipher);
    }
    return lines;
}

QString downloadStatusText(const DownloadReport& report) {
    // Incomplete breaks out of the switch so the text can be built from the per-file search below.
    switch (report.outcome) {
        case ReceiveOutcome::Received:
            return report.extractionText;
        case ReceiveOutcome::Cancelled:
            return translatedErrorDescription(errors::kCancelled);
        case ReceiveOutcome::NoUserId:
        case ReceiveOutcome::NothingChosen:
        case ReceiveOutcome::BadRequest:
            return report.notice;
        case ReceiveOutcome::Failed:
            return withReason(QCoreApplication::translate("DownloadReport", "Download failed"),
                              report.errorText);
        case ReceiveOutcome::Incomplete:
            break;
    }
    QString problem;
    // The first file that did not go through is quoted, without its cipher sentence.
    for (const FileOutcome& file : report.files) {
        if (!file.through()) {
            problem = fileSentence(file, report.viewer);
            break;
        }
    }
    if (problem.isEmpty() && report.viewer) {
        // Every file's images reached the viewer, yet the run was not complete (a file
        // named as an image that was none, a viewer that would not start).
        problem = withReason(
            QCoreApplication::translate("DownloadReport", "The viewer run was incomplete"),
            report.viewer->problem);
    }
    // Without extraction text the problem alone becomes the status, and that may be empty.
    if (report.extractionText.isEmpty()) {
        return problem;
    }
    // For example, the extraction text, a space, then "a.zip: fetched, not unpacked: reason".
    return problem.isEmpty() ? report.extractionText : report.extractionText + u' ' + problem;
}

QStringList downloadReportRecords(const DownloadReport& report) {
    QStringList lines;
    const QChar tab = u'\t';
    for (const FileOutcome& file : report.files) {
        // "FAILED  " is padded with two spaces to the same eight characters as "fetched ", so the
        // paths line up in a column.
        lines << (file.fetched ? QStringLiteral("fetched ") : QStringLiteral("FAILED  ")) +
                     printableText(file.path) + QStringLiteral("\tunpacked=") + unpackField(file) +
                     QStringLiteral("\tcipher=") + orDash(file.cipher) +
                     QStringLiteral("\timages=") + QString::number(file.images) +
                     QStringLiteral("\tstored=") + storedField(file.stored, report.viewer);
    }
    // The total record uses the same field names as the per-file records, preceded by the number
    // of files.
    lines << QStringLiteral("total\tfiles=") + QString::number(qsizetype(report.files.size())) +
                 tab + QStringLiteral("fetched=") + QString::number(report.fetchedCount()) + tab +
                 QStringLiteral("unpacked=") + QString::number(report.unpackedCount()) + tab +
                 QStringLiteral("images=") + QString::number(report.imageCount()) + tab +
                 QStringLiteral("stored=") + storedField(report.storedCount(), report.viewer);
    return lines;
}

QStringList viewerSummaryRecords(const ViewerSummary& viewer) {
    QStringList lines;
    for (const SkippedImage& skipped : viewer.skipped) {
        lines << QStringLiteral("viewer: skipped ") +
                     printableText(QDir::toNativeSeparators(skipped.path)) + QStringLiteral(": ") +
                     skipped.reason;
    }
    for (const SkippedImage& refused : viewer.refused) {
        lines << QStringLiteral("viewer: refused ") +
                     printableText(QDir::toNativeSeparators(refused.path)) + QStringLiteral(": ") +
                     refused.reason;
    }
    // The wording depends only on completed, and both versions give the number of images stored.
    lines << (viewer.completed ? QStringLiteral("viewer: %1 image(s) sent").arg(viewer.stored)
                               : QStringLiteral("viewer: failed after %1 image(s); see "
                                                "Logs/Error.log")
                                     .arg(viewer.stored));
    // The last record repeats the window's summary sentence, so both front ends say the same
    // thing.
    lines << QStringLiteral("viewer: ") + viewerSummaryText(viewer);
    return lines;
}

}  // namespace quillbox
