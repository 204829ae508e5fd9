// The receiving side from a terminal: list the server folder, fetch, unpack and hand to the
// viewer, or send a local folder to the viewer; the DOWNLOADS tab's workflows.
#include <QDir>
#include <QFileInfo>

#include "cli/CliCommands.h"
#include "platform/TerminalPassword.h"
#include "session/DownloadReport.h"
#include "session/ReceiveWorkflow.h"
#include "support/PrintableText.h"

namespace quillbox {
namespace {

// Option names are kept in constants so that each option's definition and its isSet checks use the
// same text.
const QString kPasswordStdin = QStringLiteral("password-stdin");
const QString kZipPasswordStdin = QStringLiteral("zip-password-stdin");
const QString kNoViewer = QStringLiteral("no-viewer");

QCommandLineOption passwordStdinOption() {
    return QCommandLineOption(kPasswordStdin,
                              CliText::tr("Read the FTP password from the first line of standard\n"
                                          "input."));
}

// The lines of a run of images; 0 when the destination took every image.
int reportViewer(CliContext& context, const ViewerSendReport& report) {
    // Without a viewer there is nothing to summarise, and the command fails with status 1.
    if (!report.viewerFound) {
        context.complain(CliText::tr("no viewer (set \"Database Path\" in [VIEWER])"));
        return cli_exit::kFailed;
    }
    for (const QString& line : viewerSummaryRecords(viewerSummary(report))) {
        context.out << line << '\n';
    }
    // The summary lines are printed either way; only the status depends on report.completed().
    return report.completed() ? cli_exit::kOk : cli_exit::kFailed;
}

int runList(CliContext& context) {
    if (!settleFtpPassword(context, context.options.isSet(kPasswordStdin))) {
        return cli_exit::kFailed;
    }
    // value(0) gives an empty string when no FOLDER was given, and listFolder receives it as is.
    const ListResult result = listFolder(context.session, context.args.value(0));
    switch (result.outcome) {
        case ListOutcome::Listed:
            break;
        // Cancellation exits 130 without a message, as Ctrl-C does in a shell.
        case ListOutcome::Cancelled:
            return cli_exit::kCancelled;
        case ListOutcome::Failed:
            context.complain(CliText::tr("listing failed; see Logs/Error.log"));
            return cli_exit::kFailed;
    }
    for (const ListedEntry& entry : result.entries) {
        // The name as the server sent it could move the cursor or recolour the terminal.
        context.out << printableText(entry.name) << '\t' << entry.time << '\t' << entry.size << '\t'
                    << (entry.isNew ? '1' : '0') << '\n';
    }
    return cli_exit::kOk;
}

// The package password for the run, when the person pipes it in; false when asked for and
// missing.
bool takeZipPassword(CliContext& context) {
    // Without the option nothing is read from standard input here.
    if (!context.options.isSet(kZipPasswordStdin)) {
        return true;
    }
    const std::optional<QString> line = readLineFromStdin();
    if (!line) {
        context.complain(CliText::tr("no package password on standard input"));
        return false;
    }
    // The line is handed to the interaction object as its input answer; runGet reads it after the
    // FTP password line when both options are set.
    context.ui.setInputAnswer(*line);
    return true;
}

// The receive workflow with one progress line per file on standard error.
ReceiveResult receiveWithProgress(CliContext& context, const std::vector<ChosenFile>& chosen,
                                  const ReceiveOptions& options) {
    clsMain& session = context.session;
    // The number of files completed so far, set by SendProgress; both lambdas capture it by
    // reference, so it must outlive the connections.
    qint32 filesDone = 0;
    QList<QMetaObject::Connection> watches;
    watches << QObject::connect(&session, &clsMain::SendProgress, &session,
                                [&](qint32 done, qint32 /*total*/) {
                                    // A file is in: its progress line is closed, and the next
                                    // FetchProgress opens the line of the next file.
                                    filesDone = done;
                                    context.progress.end();
                                });
    watches << QObject::connect(
        &session, &clsMain::FetchProgress, &session, [&](qint64 received, qint64 expected) {
            // A file's first report opens its line and SendProgress closes it once the file is
            // in. A transfer reports 0 bytes many times while it connects: the line stays.
            const QString label =
                CliText::tr("file %1 of %2").arg(filesDone + 1).arg(qsizetype(chosen.size()));
            if (!context.progress.isActive(label)) {
                context.progress.begin(label);
            }
            context.progress.update(received, expected);
        });
    const ReceiveResult result = receiveFiles(session, chosen, options);
    // The connections are undone before returning because the lambdas refer to this frame's
    // filesDone and context, while the session and its signals live on.
    for (const QMetaObject::Connection& watch : std::as_const(watches)) {
        QObject::disconnect(watch);
    }
    // Ends any line still open when the workflow returns.
    context.progress.end();
    return result;
}

// The exit status of a run that did nothing; nullopt when it ran.
std::optional<int> refusedRun(CliContext& context, const ReceiveResult& result) {
    // Usage problems (no User ID, nothing chosen, a bad request) exit 2 with a message and Failed
    // exits 1 without one here; the three outcomes of a run that actually happened fall through to
    // the report.
    switch (result.outcome) {
        case ReceiveOutcome::NoUserId:
            context.complain(CliText::tr("no User ID in the settings (\"User ID\" in [GENERAL])"));
            return cli_exit::kUsage;
        case ReceiveOutcome::NothingChosen:
        case ReceiveOutcome::BadRequest:
            context.complain(result.notice);
            return cli_exit::kUsage;
        case ReceiveOutcome::Failed:
            return cli_exit::kFailed;
        case ReceiveOutcome::Received:
        case ReceiveOutcome::Incomplete:
        case ReceiveOutcome::Cancelled:
            break;
    }
    return std::nullopt;
}

void printDownloadReport(CliContext& context, const ReceiveResult& result) {
    const DownloadReport report = downloadReport(result);
    for (const QString& line : downloadReportRecords(report)) {
        context.out << line << '\n';
    }
    for (const FileOutcome& file : report.files) {
        // A file is named only when it has a failure text and was either not fetched or failed to
        // unpack; its path goes through printableText because names from the server may hold
        // control characters.
        if (!file.failure.isEmpty() && (!file.fetched || file.unpack == UnpackState::Failed)) {
            context.complain(printableText(file.path) + QStringLiteral(": ") + file.failure);
        }
    }
    if (!report.downloadedText.isEmpty()) {
        context.out << report.downloadedText << '\n';
    }
    if (!report.extractionText.isEmpty()) {
        context.out << report.extractionText << '\n';
    }
    if (result.viewer) {
        // The viewer's own status is dropped here; runGet's exit status comes from the receive
        // outcome.
        reportViewer(context, *result.viewer);
    }
}

int runGet(CliContext& context) {
    if (!settleFtpPassword(context, context.options.isSet(kPasswordStdin)) ||
        !takeZipPassword(context)) {
        return cli_exit::kFailed;
    }
    // Each file as its folder lists it; the progress line then knows how much is to come.
    const std::vector<ChosenFile> chosen = chooseByPath(context.session, context.args);
    ReceiveOptions options;
    options.sendToViewer = !context.options.isSet(kNoViewer);
    const ReceiveResult result = receiveWithProgress(context, chosen, options);
    if (const std::optional<int> refused = refusedRun(context, result)) {
        return *refused;
    }
    printDownloadReport(context, result);
    // Incomplete falls to the default and exits 1, as the help promises for any failure.
    switch (result.outcome) {
        case ReceiveOutcome::Received:
            return cli_exit::kOk;
        case ReceiveOutcome::Cancelled:
            return cli_exit::kCancelled;
        default:
            return cli_exit::kFailed;
    }
}

int runToViewer(CliContext& context) {
    // front() is defined because minArguments and maxArguments are both 1.
    const QFileInfo folder(context.args.front());
    if (!folder.isDir()) {
        context.complain(CliText::tr("not a folder: %1").arg(context.args.front()));
        return cli_exit::kUsage;
    }
    const ViewerSendReport report =
        sendFolderToViewer(context.session, QDir::toNativeSeparators(folder.absoluteFilePath()));
    // Cancellation is checked before the report, so a run stopped with Ctrl-C exits 130 without
    // the summary lines.
    if (context.ui.cancelRequested()) {
        return cli_exit::kCancelled;
    }
    return reportViewer(context, report);
}

}  // namespace

CliCommand listCommand() {
    CliCommand command;
    command.name = QStringLiteral("list");
    command.summary = CliText::tr("list the user's folder on the server");
    command.description = CliText::tr(
        "Lists the user's folder on the server (or FOLDER in it): name, time, size and\n"
        "new flag, tab separated, one entry a line. A folder is new (1) when it changed\n"
        "since it was last listed on this station.");
    // list takes only --password-stdin; the parser adds --help for every command.
    command.options = {passwordStdinOption()};
    command.arguments = {
        {QStringLiteral("[FOLDER]"), CliText::tr("A folder of the user's folder, as listed.")}};
    command.maxArguments = 1;
    command.run = runList;
    return command;
}

CliCommand getCommand() {
    CliCommand command;
    command.name = QStringLiteral("get");
    command.summary = CliText::tr("download, unpack and send the images to the viewer");
    command.description = CliText::tr(
        "Downloads each PATH into Downloads, unpacks the packages into their folder's\n"
        "Unpacked and sends the images to the viewer, as the window's download button\n"
        "does. Prints one line per PATH (\"fetched\" or \"FAILED\", the path, then tab-\n"
        "separated unpacked=, cipher=, images= and stored= fields), a \"total\" line and\n"
        "the results; exits 1 when anything failed. On a terminal each download draws a progress "
        "line on\n"
        "standard error. Without AutoPass=1 the package password is asked once per run.");
    // When both password options are set, the FTP password comes from the first line of standard
    // input and the package password from the next, in the order runGet reads them.
    command.options = {
        QCommandLineOption(kNoViewer, CliText::tr("Do not send the images to the viewer.")),
        passwordStdinOption(),
        QCommandLineOption(kZipPasswordStdin,
                           CliText::tr("Read the package password from the next line of\n"
                                       "standard input."))};
    command.arguments = {
        {QStringLiteral("PATH..."), CliText::tr("Files as listed: FOLDER/NAME.zip.")}};
    command.minArguments = 1;
    command.run = runGet;
    return command;
}

CliCommand toViewerCommand() {
    CliCommand command;
    command.name = QStringLiteral("to-viewer");
    command.summary = CliText::tr("send the *.dcm files of a folder to the viewer");
    command.description = CliText::tr(
        "Starts the viewer and sends the *.dcm files in FOLDER and its sub-folders to\n"
        "it, as the window's \"Manual send to viewer\" does.");
    command.arguments = {{QStringLiteral("FOLDER"), CliText::tr("A folder of images.")}};
    command.minArguments = 1;
    command.maxArguments = 1;
    command.run = runToViewer;
    return command;
}

}  // namespace quillbox
