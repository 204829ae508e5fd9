#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <span>

#include "cli/CliInteraction.h"
#include "session/clsMain.h"

namespace quillbox {

// What one subcommand gets: the session (created with the program folder of --home), the
// terminal-side person, its own arguments, and the two output streams.
struct CliContext {
    clsMain& session;
    CliInteraction& ui;
    QStringList args;
    QTextStream& out;
    QTextStream& err;
};

struct CliCommand {
    const char* name;
    const char* usage;  // one or more lines for --help, without the leading "  "
    std::function<int(CliContext&)> run;
};

// The table of subcommands; each area's commands are defined in its own Cli*Commands.cpp.
std::span<const CliCommand> cliCommands();

// Runs one `quillbox-cli` invocation (arguments without the program name); returns the
// process exit status.
int runCli(const QStringList& arguments);

// The commands of each area, listed by cliCommands().
int cliSettings(CliContext& context);
int cliAnonymize(CliContext& context);
int cliPack(CliContext& context);
int cliSend(CliContext& context);
int cliList(CliContext& context);
int cliGet(CliContext& context);
int cliToViewer(CliContext& context);

}  // namespace quillbox
