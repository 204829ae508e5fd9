/*
 * Builds a HeaderView by writing an anonymized copy of one DICOM file into a fresh temporary
 * folder and comparing its header rows with those of the source. The work runs inside
 * runOperation, which is given a null pointer to return when the body throws. The anonymizer and
 * the comparison run on a std::async worker, while the calling thread pumps window events every 20
 * ms until the worker finishes.
 */
#include "session/HeaderView.h"

#include <QDir>
#include <chrono>
#include <future>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "session/clsMain.h"
#include "upload/DicomAnonymizer.h"

namespace quillbox {
namespace {

// Carries the anonymizer's outcome and the compared rows back from the worker as a single value.
struct Compared {
    AnonymizeOutcome outcome;
    std::vector<HeaderRow> rows;
};

}  // namespace

std::unique_ptr<HeaderView> openHeaderView(clsMain& session, const QString& source) {
    session.holdSiteLocks();
    SessionContext context = session.context();
    std::unique_ptr<HeaderView> none;
    return runOperation(
        context, QStringLiteral("HeaderView"), FailureReport::descriptionBoxOnly(), std::move(none),
        [&] {
            auto view = std::unique_ptr<HeaderView>(new HeaderView);
            view->source_ = source;
            // QTemporaryDir creates only the last folder level, so the Temp folder must exist
            // first.
            QDir().mkpath(context.paths.temp());
            view->folder_ = std::make_unique<QTemporaryDir>(context.paths.temp() +
                                                            QStringLiteral("/HeaderView-XXXXXX"));
            if (!view->folder_->isValid()) {
                throw SessionFailure(makeError(75, view->folder_->errorString()));
            }
            AnonymizeOptions options = anonymizeOptions(context);
            options.tempFolder = view->folder_->path();
            // The copy's pixel data may be large: the worker writes and compares it, the
            // window keeps answering meanwhile.
            auto job = std::async(std::launch::async, [source, options] {
                Compared compared{anonymizeDicomFile(source, options), {}};
                if (!compared.outcome.error) {
                    compared.rows = compareDicomHeaders(source, compared.outcome.path);
                }
                return compared;
            });
            EventPump pump(session.interaction());
            while (job.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                pump.pumpIfDue();
            }
            // The toolkit's log lines are written before any error is thrown, so a refusal's
            // toolkit output still reaches the log. When the body throws, the view and its
            // QTemporaryDir are destroyed, which removes the copy.
            Compared compared = job.get();
            for (const ToolkitLogLine& line : compared.outcome.toolkitLog) {
                logToolkitLine(context.log, line, QStringLiteral("HeaderView"));
            }
            if (compared.outcome.error) {
                throw SessionFailure(*compared.outcome.error);
            }
            view->rows_ = std::move(compared.rows);
            return view;
        });
}

}  // namespace quillbox
