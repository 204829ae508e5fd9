// quillbox-cli send: the send button from a terminal.
#include <QFileInfo>

#include "cli/CliCommands.h"
#include "session/SendWorkflow.h"

namespace quillbox {
namespace {

// Option names shared by the option table in sendCommand and the lookups in runSend, so both use
// the same spelling.
const QString kTo = QStringLiteral("to");
const QString kPasswordStdin = QStringLiteral("password-stdin");
const QString kStudy = QStringLiteral("study");

// The send workflow with its step texts and an upload progress line on standard error.
SendResult sendWithProgress(CliContext& context, const QStringList& files) {
    // sendFiles runs the whole workflow before it returns; its callback runs once per step, and on
    // the Uploading step it connects the session's SendProgress signal to the progress line.
    clsMain& session = context.session;
    // Held outside the callback so the connection made on the Uploading step can be cut after
    // sendFiles returns; it stays empty when no upload step is reported.
    QMetaObject::Connection progress;
    const SendResult result =
        sendFiles(session, files, [&](WorkflowStep step, const QString& text) {
            // Step texts go to standard error as whole lines; standard output carries only the
            // download message and the mail link.
            if (!text.isEmpty()) {
                context.progress.makeRoomForMessage();
                context.err << text << Qt::endl;
            }
            if (step == WorkflowStep::Uploading) {
                context.progress.begin(CliText::tr("uploading"));
                // The lambda holds context by reference, which stays valid because the connection
                // is cut before this function returns.
                progress = QObject::connect(&session, &clsMain::SendProgress, &session,
                                            [&context](qint32 done, qint32 total) {
                                                context.progress.update(done, total);
                                            });
            }
        });
    // Cut before the progress line ends, so later SendProgress signals from the same session no
    // longer update it; disconnecting an empty connection does nothing.
    QObject::disconnect(progress);
    context.progress.end();
    return result;
}

int reportSend(CliContext& context, const SendResult& result) {
    clsMain& session = context.session;
    // Each outcome maps to one exit code: missing setup gives kUsage, a package or upload that
    // failed gives kFailed, a stop gives kCancelled; only Sent writes to standard output.
    switch (result.outcome) {
        case SendOutcome::Sent: {
            context.err << result.statusText << Qt::endl;
            QString message = session.downloadMessageText();
            // "Line1\r\nLine2" prints as "Line1\nLine2".
            message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            context.out << message << '\n';
            if (!context.ui.mailtoUrl().isEmpty()) {
                context.out << "Mail: " << context.ui.mailtoUrl() << '\n';
            }
            return cli_exit::kOk;
        }
        case SendOutcome::NoUserId:
            // The window's text speaks of its settings dialog; this is where the value lives.
            context.complain(CliText::tr("no User ID in the settings (\"User ID\" in [GENERAL])"));
            return cli_exit::kUsage;
        case SendOutcome::NothingToSend:
            return cli_exit::kUsage;
        case SendOutcome::PackageNotMade:
            context.complain(CliText::tr("the package could not be made"));
            return cli_exit::kFailed;
        case SendOutcome::UploadFailed:
            context.err << result.statusText << Qt::endl;
            return cli_exit::kFailed;
        case SendOutcome::Cancelled:
            return cli_exit::kCancelled;
        case SendOutcome::Failed:
            return cli_exit::kFailed;
    }
    // Reached only when outcome holds a value outside the enumerators handled above.
    return cli_exit::kFailed;
}

int runSend(CliContext& context) {
    clsMain& session = context.session;
    // At least one source is needed: FILE arguments, --study, or both.
    if (context.args.isEmpty() && !context.options.isSet(kStudy)) {
        context.complain(CliText::tr("missing FILE... or --study"));
        return cli_exit::kUsage;
    }
    QStringList files;
    if (!context.args.isEmpty()) {
        // sourceFiles has already printed why on failure, so only the exit code is left to give.
        const std::optional<QStringList> sources = sourceFiles(context);
        if (!sources) {
            return cli_exit::kUsage;
        }
        files = *sources;
    }
    // The studies come before the login is settled: a PACS that fails costs no password.
    if (context.options.isSet(kStudy)) {
        const PacsRetrieveResult retrieved =
            retrievePrinted(context, context.options.values(kStudy), {});
        if (retrieved.error) {
            // A cancelled retrieval exits as cancelled; any other retrieval error as a failure.
            return retrieved.error->cancelled ? cli_exit::kCancelled : cli_exit::kFailed;
        }
        if (retrieved.files.isEmpty()) {
            context.complain(CliText::tr("the PACS sent no images of the studies"));
            return cli_exit::kFailed;
        }
        // Retrieved images are appended after the given files.
        files << retrieved.files;
    }
    // Settled only once every file is known, so a usage or PACS error above never prompts for or
    // reads a password.
    if (!settleFtpPassword(context, context.options.isSet(kPasswordStdin))) {
        return cli_exit::kFailed;
    }
    context.ui.setSendBurnedIn(context.options.isSet(kSendBurnedIn));
    if (context.options.isSet(kTo)) {
        // As if the person had picked the address in the address book.
        session.setShowAddressBook(true);
        context.ui.setRecipient(context.options.value(kTo));
    }

    return reportSend(context, sendWithProgress(context, files));
}

}  // namespace

// Describes the send command for the command table: its name, help texts, options, one argument
// entry and runSend as what runs it.
CliCommand sendCommand() {
    CliCommand command;
    command.name = QStringLiteral("send");
    command.summary = CliText::tr("pack and upload files, then print the download message");
    command.description = CliText::tr(
        "Packs FILEs and uploads the package as the window's send button does, then\n"
        "prints the download message on standard output. The FTP password comes from\n"
        "the settings, from standard input with --password-stdin, or from a prompt\n"
        "without echo on a terminal; never from the command line. On a terminal the\n"
        "upload draws a progress line on standard error.");
    command.options = {
        QCommandLineOption(kTo,
                           CliText::tr("Send through the address book to ADDRESS (it is added\n"
                                       "to the address book)."),
                           QStringLiteral("ADDRESS")),
        QCommandLineOption(kPasswordStdin,
                           CliText::tr("Read the FTP password from the first line of standard\n"
                                       "input.")),
        sendBurnedInOption(),
        QCommandLineOption(kStudy,
                           CliText::tr("Retrieve the study with this UID from the PACS and send\n"
                                       "its images too (may be given more than once)."),
                           QStringLiteral("STUDY-UID"))};
    command.arguments = {{QStringLiteral("FILE..."),
                          CliText::tr("Files, or folders and DICOMDIRs to read for DICOM files\n"
                                      "(none needed with --study).")}};
    // Stays 0 because --study alone is enough; runSend itself refuses a call with neither files
    // nor --study.
    command.minArguments = 0;
    command.run = runSend;
    return command;
}

}  // namespace quillbox
