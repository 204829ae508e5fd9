#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <vector>

#include "cli/CliInteraction.h"
#include "cli/CliProgress.h"
#include "cli/CliText.h"
#include "session/PacsWorkflow.h"
#include "session/clsMain.h"

namespace quillbox {

// Exit statuses of quillbox-cli.
namespace cli_exit {
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;       // the command ran and something did not work
inline constexpr int kUsage = 2;        // the command line was wrong; nothing was done
inline constexpr int kCancelled = 130;  // Ctrl-C, as shells report it
}  // namespace cli_exit

// What one subcommand gets: the session (created with the program folder of --home), the
// terminal-side person, its parsed options and positional arguments, and the output.
struct CliContext {
    clsMain& session;
    CliInteraction& ui;
    const QCommandLineParser& options;
    QStringList args;
    QTextStream& out;
    QTextStream& err;
    ProgressLine& progress;
    QString command;

    // One line "quillbox-cli COMMAND: text" on standard error.
    void complain(const QString& text) const;
};

struct CliArgument {
    QString syntax;  // as the usage line shows it: "FILE...", "[FOLDER]"
    QString description;
};

struct CliCommand {
    QString name;
    QString summary;      // one line for the list of commands
    QString description;  // the paragraph of the command's own --help
    std::vector<QCommandLineOption> options;
    std::vector<CliArgument> arguments;
    qsizetype minArguments = 0;
    qsizetype maxArguments = -1;  // -1: no limit
    int (*run)(CliContext& context) = nullptr;
};

// Runs one `quillbox-cli` invocation (arguments without the program name); returns the
// process exit status.
int runCli(const QStringList& arguments);

// The commands, each defined beside its own code.
CliCommand settingsCommand();
CliCommand anonymizeCommand();
CliCommand packCommand();
CliCommand sendCommand();
CliCommand listCommand();
CliCommand getCommand();
CliCommand toViewerCommand();
CliCommand echoCommand();
CliCommand findCommand();
CliCommand retrieveCommand();
CliCommand listenCommand();

// Retrieves `studyUids` from the PACS into `folder` (empty: Temp/PACS), saying on standard
// error how many images came and which were not kept.
PacsRetrieveResult retrievePrinted(CliContext& context, const QStringList& studyUids,
                                   const QString& folder);

// The files of the arguments: files as given, folders and DICOMDIRs read for their DICOM
// files (what is skipped is listed on standard error). nullopt, after saying why, when an
// argument does not exist or nothing is left to take.
std::optional<QStringList> sourceFiles(CliContext& context);

// The FTP password of a command that logs in: standard input with `fromStdin`, else the
// settings, else a prompt without echo on a terminal; never an argument, where other users
// could read it. False (after saying why) when standard input held none.
bool settleFtpPassword(CliContext& context, bool fromStdin);

// --send-burned-in of pack and send: images that may show the patient's identity in their
// pixels go into the package (without it they are left out and named).
inline const QString kSendBurnedIn = QStringLiteral("send-burned-in");
inline QCommandLineOption sendBurnedInOption() {
    return QCommandLineOption(
        kSendBurnedIn, CliText::tr("Pack images that may show the patient's identity in their\n"
                                   "pixels too (pixels are not cleaned)."));
}

}  // namespace quillbox
