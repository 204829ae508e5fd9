#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "core/SessionContext.h"
#include "core/SessionError.h"

namespace quillbox {

// How a public operation tells of a failure that ended it. Each operation picks one; the
// boundary below is the only place that turns a failure into these.
struct FailureReport {
    bool errorLog = false;    // a line in Logs/Error.log under the operation's name
    bool generalBox = false;  // the general box "Error n (d) in procedure P of Class Module ..."
    QString message;          // a fixed box text of the operation's own instead (OK, no title)
    // A box with just the failure's description (no icon, the program's title): what a front
    // end's command shows when something it started failed in a way no operation reported.
    bool descriptionBox = false;

    static FailureReport generalBoxOnly() { return {false, true, {}, false}; }
    static FailureReport errorLogOnly() { return {true, false, {}, false}; }
    static FailureReport errorLogAndMessage(QString text) {
        return {true, false, std::move(text), false};
    }
    static FailureReport descriptionBoxOnly() { return {false, false, {}, true}; }
};

// Whether a reported failure is the person's cancel: the number of OperationCancelled while the
// person's request stands. Library codes are not all from our table (libcurl's "partial
// file" is 18 too), so the number alone cannot tell.
bool isCancel(const SessionError& error, const UserInteraction& ui);

// The error value of whatever is being handled in the current catch block: a SessionFailure
// keeps its own, std::bad_alloc is "Out of memory", any other exception "Internal error" with
// its text. Call it only inside a catch block.
SessionError currentFailure();

// Writes the log line and shows the box that `report` asks for.
void reportFailure(const SessionContext& context, const QString& procedure,
                   const FailureReport& report, const SessionError& error);

// Runs one public operation: nullopt when it ended normally; otherwise the failure, after it
// was reported once as `report` says. Nothing escapes to the front end.
template <class Body>
std::optional<SessionError> runReportedOperation(const SessionContext& context,
                                                 const QString& procedure,
                                                 const FailureReport& report, Body&& body) {
    try {
        std::forward<Body>(body)();
        return std::nullopt;
    } catch (...) {
        SessionError error = currentFailure();
        reportFailure(context, procedure, report, error);
        return error;
    }
}

// As runReportedOperation, for operations that answer with a value: the body's result, or
// `onFailure` after the failure was reported.
template <class Result, class Body>
Result runOperation(const SessionContext& context, const QString& procedure,
                    const FailureReport& report, Result onFailure, Body&& body) {
    std::optional<Result> result;
    runReportedOperation(context, procedure, report,
                         [&] { result.emplace(std::forward<Body>(body)()); });
    return result ? std::move(*result) : std::move(onFailure);
}

// One step of a larger operation (one file of a batch): a failure of the step is reported as
// `report` says and handed back, and the caller goes on with its next step. A cancel is no
// failure of the step: OperationCancelled goes on to the enclosing operation's boundary.
template <class Body>
std::optional<SessionError> runOperationStep(const SessionContext& context,
                                             const QString& procedure, const FailureReport& report,
                                             Body&& body) {
    try {
        std::forward<Body>(body)();
        return std::nullopt;
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        SessionError error = currentFailure();
        reportFailure(context, procedure, report, error);
        return error;
    }
}

}  // namespace quillbox
