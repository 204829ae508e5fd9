#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/SessionError.h"
#include "session/clsMain.h"
#include "viewer/PacsQuery.h"

namespace quillbox {

// What a search in the PACS found; `error` when it failed (the person was told) or was
// cancelled (error->cancelled).
struct PacsFindResult {
    std::vector<StudyMatch> studies;
    std::optional<SessionError> error;
};

struct PacsSeriesResult {
    std::vector<SeriesMatch> series;
    std::optional<SessionError> error;
};

struct PacsRetrieveResult {
    QStringList studyFolders;           // one per study retrieved, in the order asked
    QStringList files;                  // every image now in those folders from this run
    QStringList refused;                // images received but not kept, with why
    QString method;                     // "C-GET" or "C-MOVE" (of the last study)
    std::optional<SessionError> error;  // the first failure; studies after it were not tried

    bool succeeded() const { return !error.has_value(); }
};

// Called as images arrive: the study (1-based of `count`), images done and announced (-1:
// not said yet).
using PacsProgress = std::function<void(int study, int count, int done, int total)>;

// The folder retrieved studies go to unless the front end names one: Temp/PACS of the
// program folder.
QString pacsTempFolder(clsMain& session);

// A search at study level in the [PACS] node. The window stays served and a cancel honoured.
PacsFindResult findInPacs(clsMain& session, const StudyQuery& query);

// The series of one study, for the window's tree.
PacsSeriesResult seriesInPacs(clsMain& session, const QString& studyUid);

// Retrieves `studyUids` one after the other into `folder` (empty: pacsTempFolder), each into
// its own subfolder named after its UID; images that are there already are replaced, never
// doubled. Failures are logged and shown once; a cancel keeps what arrived.
PacsRetrieveResult retrieveFromPacs(clsMain& session, const QStringList& studyUids,
                                    const QString& folder, const PacsProgress& onProgress = {});

}  // namespace quillbox
