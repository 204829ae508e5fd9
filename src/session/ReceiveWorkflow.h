#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/SessionError.h"
#include "download/DownloadList.h"
#include "session/WorkflowStep.h"
#include "session/clsMain.h"
#include "viewer/ViewerSender.h"

namespace quillbox {

// --- listing ----------------------------------------------------------------------------------

// One entry of a listing, with the texts the listing gave (the time and size columns show them
// unchanged, and a request hands them back unchanged).
struct ListedEntry {
    QString name;  // a folder's name ends with "/"
    bool isFolder = false;
    QString time;
    QString size;
    bool isNew = false;  // a folder that changed since it was last listed on this station
    // Its place among the listing's items, counted from 0; items that could not be read
    // keep their places, so the positions of the others do not depend on them.
    qsizetype position = 0;
};

enum class ListOutcome { Listed, Failed, Cancelled };

struct ListResult {
    ListOutcome outcome = ListOutcome::Failed;
    QString text;                      // the listing text as the session gave it
    std::vector<ListedEntry> entries;  // in the order listed
};

// The entries of a listing text; items with fewer than four fields cannot be shown and are
// left out.
std::vector<ListedEntry> listingEntries(const QString& text);

// Lists the user's server folder, or `folder` in it (its listed name; a missing trailing "/"
// is added). Failed when the listing failed (the error log says why); what it read until
// then is still in `text` and `entries`.
ListResult listFolder(clsMain& session, const QString& folder = QString());

// --- fetch, unpack, viewer --------------------------------------------------------------------

// A file the person chose, as its folder's listing showed it: path relative to the user's
// folder ("folder/name"), time and size texts.
struct ChosenFile {
    QString path;
    QString time;
    QString size;
};

// The FilesToGet text of a choice: "path$time$size" items joined by "|".
QString filesToGetText(const std::vector<ChosenFile>& chosen);

// A choice made by path alone (a command line): each file inside a folder takes its time and
// size from that folder's listing, listed once per folder; a file the listing does not show,
// and a file at the top level (whose listing would mark every folder there as seen), keeps
// the current time and an unknown size (0).
std::vector<ChosenFile> chooseByPath(clsMain& session, const QStringList& paths);

// What became of one chosen file.
struct RecordReport {
    QString path;
    bool fetched = false;
    QString fetchFailure;  // why not, when not fetched
    UnpackState unpack = UnpackState::NotTried;
    QString unpackFailure;  // why not, when unpacking failed
    QString unpackFolder;   // where its package unpacked to
    QString cipher;         // how its package's entries were protected (DownloadRecord::cipher)
    // The images ("*.dcm", at any depth below unpackFolder) its package wrote in this run, in
    // the package's order: exactly what the viewer step is meant to get from this record.
    QStringList unpackedImages;
    // How many of unpackedImages the viewer accepted.
    int imagesSent = 0;
};

// The images unpacked in this run, over all records, each once, in the order of the records.
QStringList imagesUnpacked(const std::vector<RecordReport>& records);

enum class ReceiveOutcome {
    Received,       // every file fetched and unpacked, and the viewer took the images if asked
    NoUserId,       // nothing done: the settings hold no user ID (`notice` says so)
    NothingChosen,  // nothing done: "No files to download."
    BadRequest,     // nothing done: a chosen path the request cannot carry (`notice` names it)
    Incomplete,     // the run went through, but some file, package or image did not make it
    Cancelled,      // the person stopped it; the records say how far each file got
    Failed,         // a failure no operation reported; the box with its description was shown
};

struct ReceiveOptions {
    bool sendToViewer = true;
};

struct ReceiveResult {
    ReceiveOutcome outcome = ReceiveOutcome::NothingChosen;
    std::vector<RecordReport> records;  // one per chosen file, in the order chosen
    qint32 fetchedCount = 0;
    QString notice;          // NoUserId, NothingChosen, BadRequest: what to tell the person
    QString downloadedText;  // "n files downloaded." once the fetch ran
    // "All files extracted." only when every package was unpacked, else "Files extracted with
    // errors!."; empty when extraction did not run.
    QString extractionText;
    std::optional<ViewerSendReport> viewer;  // when the images were handed to the viewer
    std::optional<SessionError> error;       // when Failed

    bool received() const { return outcome == ReceiveOutcome::Received; }
};

// The download button: the chosen files fetched into "Downloads" (GetFiles), the packages
// fetched in this run unpacked (ExtractFiles), and the images those packages wrote handed to
// the viewer, with a report per file. Received only when every image unpacked was accepted.
// Progress comes through the session's SendProgress, FetchProgress and ZipProgress signals
// meanwhile.
ReceiveResult receiveFiles(clsMain& session, const std::vector<ChosenFile>& chosen,
                           const ReceiveOptions& options = {}, const StepListener& onStep = {});

// The manual send: the images of `folder` to the viewer, replacing the folders of the last
// extraction.
ViewerSendReport sendFolderToViewer(clsMain& session, const QString& folder);

}  // namespace quillbox
