/*
 * Handles receiving for the session: it lists a server folder, turns a choice of files into the
 * request text, and runs the download of fetching, unpacking and handing images to the viewer.
 * receiveFiles checks the request before anything starts. It then runs the steps inside
 * runReportedOperation, which turns a thrown failure into an error, and the StepsReached flags
 * show afterwards how far the run got. The records built from the session's download list are
 * shared state: the viewer step counts what it accepted into them, and the outcome is Received
 * only when every record was fetched, unpacked and, if asked, fully sent.
 */
#include "session/ReceiveWorkflow.h"

#include <QCoreApplication>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "core/OperationBoundary.h"
#include "session/ActivityRecords.h"
#include "session/WorkflowEnding.h"
#include "support/GeneralDate.h"
#include "viewer/ViewerImages.h"

namespace quillbox {
namespace {

// The request text cannot carry its own separators, nor an empty path.
bool carriable(const ChosenFile& file) {
    // In the FilesToGet text '$' separates fields and '|' separates items, so either character
    // inside a field would split the request wrongly. For example, the path "a|b.zip" is refused.
    for (const QString& field : {file.path, file.time, file.size}) {
        if (field.contains(u'$') || field.contains(u'|')) {
            return false;
        }
    }
    // An empty path is refused even when it holds no separator.
    return !file.path.isEmpty();
}

std::vector<RecordReport> recordReports(const DownloadList& list) {
    std::vector<RecordReport> reports;
    for (const DownloadRecord& record : list.records) {
        RecordReport report;
        report.path = record.path;
        report.fetched = record.fetched;
        report.fetchFailure = record.fetchFailure;
        report.unpack = record.unpack;
        report.unpackFailure = record.unpackFailure;
        report.unpackFolder = record.unpackFolder;
        report.cipher = record.cipher;
        // Only names that isDcmName accepts count as images; other unpacked files stay out of the
        // report.
        for (const QString& file : record.unpackedFiles) {
            if (isDcmName(file)) {
                report.unpackedImages << file;
            }
        }
        reports.push_back(report);
    }
    return reports;
}

void countImagesSent(std::vector<RecordReport>& records, const ViewerSendReport& viewer) {
    QSet<QString> sent;
    for (const QString& image : viewer.sent) {
        // Both sides are made absolute and cleaned before they are compared, so "x/./a.dcm" and
        // "x/a.dcm" match.
        sent.insert(QDir::cleanPath(QFileInfo(image).absoluteFilePath()));
    }
    for (RecordReport& record : records) {
        // The count is reset first, so a second call recounts instead of adding to the old count.
        record.imagesSent = 0;
        for (const QString& image : record.unpackedImages) {
            if (sent.contains(QDir::cleanPath(QFileInfo(image).absoluteFilePath()))) {
                ++record.imagesSent;
            }
        }
    }
}

bool everyImageSent(const std::vector<RecordReport>& records) {
    for (const RecordReport& record : records) {
        // A record with no images passes, so a run that unpacked no images counts as fully sent.
        if (record.imagesSent < record.unpackedImages.size()) {
            return false;
        }
    }
    return true;
}

bool everyRecordThrough(const std::vector<RecordReport>& records) {
    for (const RecordReport& record : records) {
        // NotTried or any other unpack state besides Unpacked fails the record, just as a missing
        // fetch does.
        if (!record.fetched || record.unpack != UnpackState::Unpacked) {
            return false;
        }
    }
    return true;
}

// Whether the run stops before it starts: no user ID, nothing chosen, or a path the request
// cannot carry; `result` then says why.
bool refusedBeforeStart(clsMain& session, const std::vector<ChosenFile>& chosen,
                        ReceiveResult& result) {
    // The order of the checks decides the outcome: a missing user ID wins over an empty choice,
    // and both win over an uncarriable path.
    if (session.UserID().isEmpty()) {
        result.outcome = ReceiveOutcome::NoUserId;
        result.notice = noUserIdText();
        return true;
    }
    // The outcome stays at its default, NothingChosen; only the notice is set.
    if (chosen.empty()) {
        result.notice = QCoreApplication::translate("ReceiveWorkflow", "No files to download.");
        return true;
    }
    // The first uncarriable file is named in the notice; later files are not checked.
    for (const ChosenFile& file : chosen) {
        if (!carriable(file)) {
            result.outcome = ReceiveOutcome::BadRequest;
            result.notice =
                QCoreApplication::translate("ReceiveWorkflow", "No such file can be listed: %1")
                    .arg(file.path);
            return true;
        }
    }
    return false;
}

struct StepsReached {
    // Starts true so that a run which never reaches setFilesToGet is not reported as BadRequest.
    bool accepted = true;  // the session took the request
    bool extracted = false;
};

// Fetch, unpack and hand over, each step announced; ends early where the person cancelled.
void runSteps(clsMain& session, const std::vector<ChosenFile>& chosen,
              const ReceiveOptions& options, const StepListener& onStep, ReceiveResult& result,
              StepsReached& reached) {
    const UserInteraction& ui = session.interaction();
    // The session must accept the request text before GetFiles. When it refuses, nothing is
    // fetched and no step is announced.
    reached.accepted = session.setFilesToGet(filesToGetText(chosen));
    if (!reached.accepted) {
        return;
    }
    announce(onStep, WorkflowStep::Fetching, QString());
    result.fetchedCount = session.GetFiles();
    // A cancel during the fetch ends the run here, so downloadedText and the later texts stay
    // empty.
    if (ui.cancelRequested()) {
        return;
    }
    result.downloadedText = QCoreApplication::translate("ReceiveWorkflow", "%1 files downloaded.")
                                .arg(result.fetchedCount);
    announce(onStep, WorkflowStep::Fetched, result.downloadedText);
    announce(onStep, WorkflowStep::Extracting,
             QCoreApplication::translate("ReceiveWorkflow",
                                         "Download finished - starting extracting files...."));
    // Only a return of 1 from ExtractFiles counts as everything extracted; any other value selects
    // the "with errors" text.
    reached.extracted = session.ExtractFiles() == 1;
    if (ui.cancelRequested()) {
        return;
    }
    result.extractionText =
        reached.extracted
            ? QCoreApplication::translate("ReceiveWorkflow", "All files extracted.")
            : QCoreApplication::translate("ReceiveWorkflow", "Files extracted with errors!.");
    announce(onStep, WorkflowStep::Extracted, result.extractionText);
    // The records are built only after extraction, so their unpack states and image lists are
    // already filled in.
    result.records = recordReports(session.downloadList());
    if (options.sendToViewer) {
        announce(onStep, WorkflowStep::SendingToViewer, QString());
        // Exactly this run's images: what an earlier run left in the same folders stays
        // where it is.
        result.viewer = sendFilesToViewer(session.context(), imagesUnpacked(result.records));
        // The viewer report is counted back into each record, and receiveFiles then uses those
        // counts to decide Received.
        countImagesSent(result.records, *result.viewer);
    }
}

ReceiveOutcome outcomeOf(WorkflowEnding ending) {
    switch (ending) {
        case WorkflowEnding::Done:
            return ReceiveOutcome::Received;
        case WorkflowEnding::Refused:
            return ReceiveOutcome::Incomplete;
        case WorkflowEnding::Cancelled:
            return ReceiveOutcome::Cancelled;
        // Failed, and any value outside the four listed cases, falls through to
        // ReceiveOutcome::Failed.
        case WorkflowEnding::Failed:
            break;
    }
    return ReceiveOutcome::Failed;
}

}  // namespace

QStringList imagesUnpacked(const std::vector<RecordReport>& records) {
    QStringList images;
    for (const RecordReport& record : records) {
        for (const QString& image : record.unpackedImages) {
            // When two records list the same image, it keeps its first place and later duplicates
            // are dropped.
            if (!images.contains(image)) {
                images << image;
            }
        }
    }
    return images;
}

std::vector<ListedEntry> listingEntries(const QString& text) {
    std::vector<ListedEntry> entries;
    if (text.isEmpty()) {
        return entries;
    }
    // Items are split on '|' and fields on '$'. For example, "scans/$t$0$1|a.zip$t$12$0" gives a
    // new folder "scans/" at position 0 and a file "a.zip" of size "12" at position 1.
    const QStringList items = text.split(u'|');
    for (qsizetype position = 0; position < items.size(); ++position) {
        const QStringList fields = items.at(position).split(u'$');
        // Fields after the fourth are ignored, and a skipped item still uses up its index.
        if (fields.size() < 4) {
            continue;
        }
        ListedEntry entry;
        entry.position = position;
        entry.name = fields.at(0);
        entry.isFolder = entry.name.endsWith(u'/');
        entry.time = fields.at(1);
        entry.size = fields.at(2);
        // Only the exact text "1" marks an entry as new.
        entry.isNew = fields.at(3) == QLatin1String("1");
        entries.push_back(entry);
    }
    return entries;
}

ListResult listFolder(clsMain& session, const QString& folder) {
    QString name = folder;
    // An empty folder stays empty and lists the user's top folder; "scans" becomes "scans/".
    if (!name.isEmpty() && !name.endsWith(u'/')) {
        name += u'/';
    }
    session.holdSiteLocks();
    ListResult result;
    const bool listed = session.GetFTPDirectoryContents(result.text, name);
    // No error is passed here, so Refused and Failed both end up as ListOutcome::Failed.
    switch (workflowEnding(listed, std::nullopt, session.interaction())) {
        case WorkflowEnding::Done:
            result.outcome = ListOutcome::Listed;
            break;
        case WorkflowEnding::Cancelled:
            result.outcome = ListOutcome::Cancelled;
            break;
        case WorkflowEnding::Refused:
        case WorkflowEnding::Failed:
            result.outcome = ListOutcome::Failed;
            break;
    }
    // Entries are parsed even after a failure or a cancel, from whatever text the session left.
    result.entries = listingEntries(result.text);
    return result;
}

QString filesToGetText(const std::vector<ChosenFile>& chosen) {
    QStringList items;
    for (const ChosenFile& file : chosen) {
        // The fields are joined without any check; in receiveFiles, refusedBeforeStart refuses
        // uncarriable files before this text is built.
        items << file.path + u'$' + file.time + u'$' + file.size;
    }
    return items.join(u'|');
}

std::vector<ChosenFile> chooseByPath(clsMain& session, const QStringList& paths) {
    // One timestamp, taken before any listing, is used for every path.
    const QString now = formatGeneralDate(QDateTime::currentDateTime());
    QHash<QString, std::vector<ListedEntry>> listings;
    std::vector<ChosenFile> chosen;
    for (const QString& path : paths) {
        // These defaults (the current time and size "0") stay for top-level paths, uncarriable
        // paths and names the listing does not show.
        ChosenFile file{path, now, QStringLiteral("0")};
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash > 0 && carriable(file)) {
            const QString folder = path.left(slash);
            // Each folder is listed at most once per call, even when several paths share it; a
            // failed listing caches whatever entries it read.
            if (!listings.contains(folder)) {
                // A folder that cannot be listed leaves its files unknown, nothing more: the
                // fetch itself says whether they are there.
                listings.insert(folder, listFolder(session, folder).entries);
            }
            const QString name = path.mid(slash + 1);
            // A later matching entry overwrites an earlier one, so the last match in the listing
            // wins.
            for (const ListedEntry& entry : listings.value(folder)) {
                if (!entry.isFolder && entry.name == name) {
                    file.time = entry.time;
                    file.size = entry.size;
                }
            }
        }
        chosen.push_back(file);
    }
    return chosen;
}

ReceiveResult receiveFiles(clsMain& session, const std::vector<ChosenFile>& chosen,
                           const ReceiveOptions& options, const StepListener& onStep) {
    // The site locks are held before the early refusals, so they are held even when the run stops
    // at once.
    session.holdSiteLocks();
    ReceiveResult result;
    if (refusedBeforeStart(session, chosen, result)) {
        return result;
    }
    StepsReached reached;
    const std::optional<SessionError> error = runReportedOperation(
        session.context(), QStringLiteral("ReceiveFiles"), FailureReport::descriptionBoxOnly(),
        [&] { runSteps(session, chosen, options, onStep, result, reached); });
    // A refused request returns before the records are read and before recordReceive runs, so
    // nothing is recorded.
    if (!reached.accepted) {
        result.outcome = ReceiveOutcome::BadRequest;
        result.notice = QCoreApplication::translate(
            "ReceiveWorkflow", "The chosen files could not be requested; see Logs/Error.log");
        return result;
    }
    // When the steps stopped before the records were built, after a cancel or a failure, they are
    // read from the download list now, so the result still shows how far each file got.
    if (result.records.empty()) {
        result.records = recordReports(session.downloadList());
    }
    // The run counts as through only when ExtractFiles returned 1, every record was fetched and
    // unpacked, and, when sending, the viewer report completed and accepted every unpacked image;
    // a single unsent image leaves it false.
    const bool through = reached.extracted && everyRecordThrough(result.records) &&
                         (!options.sendToViewer || (result.viewer && result.viewer->completed() &&
                                                    everyImageSent(result.records)));
    result.outcome = outcomeOf(workflowEnding(through, error, session.interaction()));
    // The error is kept only for Failed; for any other outcome it is dropped from the result.
    if (result.outcome == ReceiveOutcome::Failed) {
        result.error = error;
    }
    // Every run that got past the request is recorded here, including cancelled and failed runs.
    recordReceive(session, result, options);
    return result;
}

ViewerSendReport sendFolderToViewer(clsMain& session, const QString& folder) {
    // The folder has to be set on the session first, because sendUnpackedToViewer sends from it.
    session.setFolderForManualSend(folder);
    return session.sendUnpackedToViewer();
}

}  // namespace quillbox
