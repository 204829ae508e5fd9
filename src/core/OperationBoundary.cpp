#include "core/OperationBoundary.h"

#include <exception>
#include <new>

#include "core/SessionLog.h"

namespace quillbox {

SessionError currentFailure() {
    try {
        throw;
    } catch (const SessionFailure& failure) {
        return failure.error();
    } catch (const std::bad_alloc&) {
        return makeError(errors::kOutOfMemory);
    } catch (const std::exception& failure) {
        return makeError(errors::kInternalError, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        return makeError(errors::kInternalError);
    }
}

bool isCancel(const SessionError& error, const UserInteraction& ui) {
    return error.number == errors::kCancelled && ui.cancelRequested();
}

void reportFailure(const SessionContext& context, const QString& procedure,
                   const FailureReport& report, const SessionError& error) {
    if (isCancel(error, context.ui)) {
        // The person's own choice: the trace and the status say so, no error is shown.
        context.log.LogDebug(errorDescription(errors::kCancelled));
        return;
    }
    // The log line comes first: a front end that fails while showing the box still leaves it.
    if (report.errorLog) {
        context.log.LogError(error.number, error.description, procedure);
    }
    try {
        if (!report.message.isEmpty()) {
            context.ui.showMessage(report.message, QString(), MessageIcon::None,
                                   MessageButtons::Ok);
        } else if (report.generalBox) {
            showGeneralError(context.ui, error.number, error.description, procedure);
        } else if (report.descriptionBox) {
            context.ui.showMessage(error.description, QString(), MessageIcon::None,
                                   MessageButtons::Ok);
        }
    } catch (...) {
        // The person could not be told (the front end failed); the operation still ends with
        // its failure value, and the log holds the cause when the operation logs.
    }
}

}  // namespace quillbox
