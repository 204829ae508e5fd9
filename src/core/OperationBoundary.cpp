#include "core/OperationBoundary.h"

#include <exception>
#include <new>

#include <QCoreApplication>
#include <QTextStream>

#include "core/ProgramPaths.h"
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

bool isCancel(const SessionError& error, const UserInteraction&) {
    return error.cancelled;
}

FailureReport reportFor(const FailureReport& asked, const SessionError& error) {
    FailureReport chosen = asked;
    if (error.number == errors::kDiskFull && asked.onFullDisk) {
        chosen.kind = *asked.onFullDisk;
    }
    return chosen;
}

namespace {

void showReport(UserInteraction& ui, const QString& procedure, const FailureReport& report,
                const SessionError& error) {
    switch (report.kind) {
        case ReportKind::LogOnly:
            return;
        case ReportKind::GeneralBox:
            showGeneralError(ui, error.shownNumber(), error.shownText(), procedure);
            return;
        case ReportKind::Message:
            ui.showMessage(report.text, QString(), MessageIcon::None, MessageButtons::Ok);
            return;
        case ReportKind::DescriptionBox:
            ui.showMessage(error.shownText(), QString(), MessageIcon::None, MessageButtons::Ok);
            return;
        case ReportKind::FtpBox:
            ShowFTPError(ui, error.shownNumber(), report.text, error.shownText());
            return;
    }
}

}  // namespace

void reportFailure(const SessionContext& context, const QString& procedure,
                   const FailureReport& report, const SessionError& error) {
    if (error.cancelled) {
        // The person's own choice: the trace and the status say so, no error is shown.
        context.log.LogDebug(errorDescription(errors::kCancelled));
        return;
    }
    // The log line comes first: a front end that fails while showing the box still leaves it.
    // The log keeps the English description (other programs read it); the box shows the
    // person's language.
    context.log.LogError(error.shownNumber(), error.description, procedure);
    try {
        showReport(context.ui, procedure, reportFor(report, error), error);
    } catch (...) {
        // The person could not be told (the front end failed); the operation still ends with
        // its failure value, and the log holds the cause.
    }
}

int lastResortExit(const QString& program) {
    const SessionError error = currentFailure();
    LogError(ProgramPaths(defaultProgramFolder()), error.shownNumber(), error.description,
             QStringLiteral("main"));
    QTextStream(stderr) << program << QStringLiteral(": ")
                        << QCoreApplication::translate("OperationBoundary",
                                                       "stopped by an unexpected failure: %1")
                               .arg(error.shownText())
                        << Qt::endl;
    return kLastResortExitStatus;
}

}  // namespace quillbox
