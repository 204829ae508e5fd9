/*
 * Carries out three PACS operations for the front end: a study search, a series listing and a
 * study retrieval. Each runs inside runReportedOperation, so a failure or a cancel ends up in the
 * result's error instead of escaping to the caller. Each one first quiets the toolkit's network
 * logger and takes a copy of the session context. It then passes the lower query or retrieve call
 * a callback that pumps the window's events when due, which keeps the window served while the
 * network call waits. The PacsNode is read from the settings inside the operation, so it falls
 * under the same reporting as the network work.
 */
#include "session/PacsWorkflow.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>

#include <QDir>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "viewer/PacsRetrieve.h"

namespace quillbox {
namespace {

// The toolkit's chatter would drown the session's trace; failures reach the log through the
// conditions checked where it is called.
void quietToolkit() {
    // Only fatal messages from dcmnet get through. Every entry point calls this first, so the
    // level is set before any network work.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::FATAL_LOG_LEVEL);
}

}  // namespace

QString pacsTempFolder(clsMain& session) {
    // Only builds the path, for example the temp path followed by /PACS; nothing here creates the
    // folder.
    return QDir(session.context().paths.temp()).filePath(QStringLiteral("PACS"));
}

PacsFindResult findInPacs(clsMain& session, const StudyQuery& query) {
    quietToolkit();
    const SessionContext context = session.context();
    PacsFindResult result;
    EventPump pump(context.ui);
    // The wait cursor and the pump last for the whole call; only the search shows the wait cursor.
    WaitCursor wait(context.ui);
    result.error = runReportedOperation(
        context, QStringLiteral("FindInPacs"), FailureReport::descriptionBoxOnly(), [&] {
            const PacsNode node = pacsNodeOf(context.settings);
            context.log.LogDebug(QStringLiteral("Searching the PACS ") + node.pacs.text());
            // findStudies calls this callback while it waits, so events are pumped and a cancel
            // can be seen during the search.
            result.studies = findStudies(node, query, [&pump] { pump.pumpIfDue(); });
            context.log.LogDebug(
                QStringLiteral("The PACS found %1 studies").arg(result.studies.size()));
        });
    return result;
}

PacsSeriesResult seriesInPacs(clsMain& session, const QString& studyUid) {
    quietToolkit();
    const SessionContext context = session.context();
    PacsSeriesResult result;
    EventPump pump(context.ui);
    result.error = runReportedOperation(
        context, QStringLiteral("SeriesInPacs"), FailureReport::descriptionBoxOnly(), [&] {
            result.series =
                findSeries(pacsNodeOf(context.settings), studyUid, [&pump] { pump.pumpIfDue(); });
        });
    return result;
}

PacsRetrieveResult retrieveFromPacs(clsMain& session, const QStringList& studyUids,
                                    const QString& folder, const PacsProgress& onProgress) {
    quietToolkit();
    const SessionContext context = session.context();
    // An empty folder selects pacsTempFolder, so each study lands in temp/PACS/<uid>.
    const QString target = folder.isEmpty() ? pacsTempFolder(session) : folder;
    PacsRetrieveResult result;
    EventPump pump(context.ui);
    result.error = runReportedOperation(
        context, QStringLiteral("RetrieveFromPacs"), FailureReport::descriptionBoxOnly(), [&] {
            const PacsNode node = pacsNodeOf(context.settings);
            const int count = static_cast<int>(studyUids.size());
            // Studies are fetched in order. If retrieveStudy throws, the loop stops and later
            // studies are not tried, but whatever earlier studies added to result stays, because
            // result is captured by reference.
            for (int i = 0; i < count; ++i) {
                const QString& uid = studyUids.at(i);
                context.log.LogDebug(QStringLiteral("Retrieving study ") + uid +
                                     QStringLiteral(" from ") + node.pacs.text());
                // Adds the study's 1-based place to the caller's progress. For example, the second
                // of three studies at 5 of 20 images reports (2, 3, 5, 20).
                const RetrieveProgress progress = [&](int done, int total) {
                    if (onProgress) {
                        onProgress(i + 1, count, done, total);
                    }
                };
                const RetrieveReport report =
                    retrieveStudy(node, uid, target, progress, [&pump] { pump.pumpIfDue(); });
                // Overwritten for each study, so only the last study's method remains.
                result.method = report.method;
                // The folder is built as target/uid; it is not taken from the report.
                result.studyFolders << QDir(target).filePath(uid);
                result.files << report.files;
                result.refused << report.refused;
                // Each refused image is logged as a file access error and listed in
                // result.refused, but it does not stop the run.
                for (const QString& refusal : report.refused) {
                    context.log.LogError(errors::kPathFileAccessError,
                                         QStringLiteral("Image of study ") + uid +
                                             QStringLiteral(" not kept: ") + refusal,
                                         QStringLiteral("RetrieveFromPacs"));
                }
                context.log.LogDebug(QStringLiteral("%1 images of study %2 by %3")
                                         .arg(report.files.size())
                                         .arg(uid, report.method));
            }
        });
    return result;
}

}  // namespace quillbox
