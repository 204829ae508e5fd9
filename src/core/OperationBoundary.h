#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "core/SessionContext.h"
#include "core/SessionError.h"

namespace quillbox {

// The box a failed operation shows. Every failure, whatever its box, also leaves its line in
// Logs/Error.log (the log holds every failure); a cancel is no failure and shows nothing.
enum class ReportKind {
    LogOnly,         // the log line is all
    GeneralBox,      // "Error n (d) in procedure P of Class Module clsMain"
    Message,         // a fixed box text of the operation's own (OK, no title)
    DescriptionBox,  // just the failure's description (no icon, the program's title)
    FtpBox,          // the FTP error box naming the FTP call that failed
};

// How a public operation tells of a failure that ended it. Each operation picks one; the
// boundary below is the only place that turns a failure into these, and it may pick another
// box where the error asks for it (see reportFor).
struct FailureReport {
    ReportKind kind = ReportKind::LogOnly;
    QString text;  // Message: the box text; FtpBox: the FTP call the box names
    // The box instead of `kind` when the failure is a full disk.
    std::optional<ReportKind> onFullDisk;

    // This report, but `box` when the disk is full (the log may be on that very disk).
    FailureReport orOnFullDisk(ReportKind box) const {
        FailureReport report = *this;
        report.onFullDisk = box;
        return report;
    }

    static FailureReport generalBoxOnly() { return {ReportKind::GeneralBox, {}, {}}; }
    static FailureReport errorLogOnly() { return {ReportKind::LogOnly, {}, {}}; }
    static FailureReport errorLogAndMessage(QString text) {
        return {ReportKind::Message, std::move(text), {}};
    }
    static FailureReport descriptionBoxOnly() { return {ReportKind::DescriptionBox, {}, {}}; }
    static FailureReport ftpBox(QString call) { return {ReportKind::FtpBox, std::move(call), {}}; }
};

// The report the boundary gives `error` when the operation asked for `asked`: the box for a
// full disk where the operation named one, else what was asked.
FailureReport reportFor(const FailureReport& asked, const SessionError& error);

// Whether a reported failure is the person's cancel. The error carries it as a flag; the
// window is no longer asked (the second argument stays for callers written against it).
bool isCancel(const SessionError& error, const UserInteraction& ui);
inline bool isCancel(const SessionError& error) {
    return error.cancelled;
}

// The error value of whatever is being handled in the current catch block: a SessionFailure
// keeps its own, std::bad_alloc is "Out of memory", any other exception "Internal error" with
// its text. Call it only inside a catch block.
SessionError currentFailure();

// Writes the log line and shows the box that reportFor(report, error) gives. Code that must go
// on after a failure (a batch, a worker's result handed back) calls this instead of
// rethrowing; it never throws.
void reportFailure(const SessionContext& context, const QString& procedure,
                   const FailureReport& report, const SessionError& error);

// The last resort of a program's main(): for a failure no boundary caught, writes its
// error-log line under "main" in the default program folder, prints it on stderr and gives
// the exit status. Call it only inside a catch block.
int lastResortExit(const QString& program);
inline constexpr int kLastResortExitStatus = 70;  // an internal software error, as sysexits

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
