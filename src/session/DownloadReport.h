#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "session/ReceiveWorkflow.h"

namespace quillbox {

// What a run of images did at its destination, as both front ends tell it.
struct ViewerSummary {
    bool found = false;   // a destination was configured
    bool toNode = false;  // the [DICOM] node rather than the local viewer
    QString destination;  // "AE@host:port"; empty until known
    qsizetype images = 0;
    qsizetype stored = 0;         // accepted by the destination
    QList<SkippedImage> skipped;  // named as images, not sent
    QList<SkippedImage> refused;  // sent, not stored
    // Why not every image was stored; empty when the run completed.
    QString problem;
    bool completed = false;
};

// What became of one chosen file, as both front ends tell it.
struct FileOutcome {
    QString path;
    bool fetched = false;
    UnpackState unpack = UnpackState::NotTried;
    QString unpackFolder;
    QString cipher;  // RecordReport::cipher; empty when no entry was read
    qsizetype images = 0;
    qsizetype stored = 0;  // of `images`, accepted by the destination (when the run had one)
    // Why it did not go all the way ("not fetched: ...", "not unpacked: ...", or the
    // destination's problem); empty when it did.
    QString failure;

    bool through() const { return failure.isEmpty() && fetched && unpack == UnpackState::Unpacked; }
};

// One download run: built once from its result, rendered as prose by the window and as
// stable lines by the command line.
struct DownloadReport {
    ReceiveOutcome outcome = ReceiveOutcome::NothingChosen;
    std::vector<FileOutcome> files;  // in the order chosen
    QString downloadedText;          // ReceiveResult::downloadedText
    QString extractionText;          // ReceiveResult::extractionText
    QString notice;                  // ReceiveResult::notice
    QString errorText;               // the description of a Failed run
    std::optional<ViewerSummary> viewer;

    qsizetype fetchedCount() const;
    qsizetype unpackedCount() const;
    qsizetype imageCount() const;
    qsizetype storedCount() const;
};

ViewerSummary viewerSummary(const ViewerSendReport& report);
DownloadReport downloadReport(const ReceiveResult& result);

// Why the viewer did not take every image of a run; empty when it did.
QString viewerProblem(const ViewerSendReport& report);

// --- the window: sentences -------------------------------------------------------------------

// "2 images sent to the viewer.", "3 of 3 images stored at AE@host:port.", or with the
// problem after a colon: what a run of images did.
QString viewerSummaryText(const ViewerSummary& viewer);

// One line per chosen file (fetched, unpacked, images handed over, or why not, and the
// package's cipher), for the log.
QStringList downloadReportLines(const DownloadReport& report);

// The status line after a download: "All files extracted." only when every file went
// through; otherwise the extraction's own text followed by the first thing that went wrong.
QString downloadStatusText(const DownloadReport& report);

// --- the command line: one record a line, tab-separated "key=value" fields ------------------

// Per file: "fetched PATH" or "FAILED  PATH", then unpacked=yes|no|-, cipher=NAME|-,
// images=N and stored=N|- (no destination); then "total" with the run's counts.
QStringList downloadReportRecords(const DownloadReport& report);

// The lines of a run of images: "viewer: skipped PATH: why" and "viewer: refused PATH: why"
// per image left out, "viewer: N image(s) sent" (or "viewer: failed after N image(s); see
// Logs/Error.log"), and the window's summary as "viewer: " + viewerSummaryText.
QStringList viewerSummaryRecords(const ViewerSummary& viewer);

}  // namespace quillbox
