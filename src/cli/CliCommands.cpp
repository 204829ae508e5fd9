/*
 * Runs one quillbox-cli invocation and prints its help texts. runCli parses the global options
 * with a parser that treats everything from the first positional argument on as positional, looks
 * the command name up in allCommands, and lets a second parser take that command's options, help
 * and argument counts. Only then does runParsedCommand build the session and the CliContext and
 * call the command's run function, so usage problems end with status 2 before any session exists.
 * writeTable lays out every help text in two aligned columns; the settings command is defined here
 * as well.
 */
#include "cli/CliCommands.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/TerminalPassword.h"

namespace quillbox {
namespace {

const QString kProgram = QStringLiteral("quillbox-cli");

// This order is the order of the program help's command list, and runCli searches the same list by
// name, so a command left out here can be neither listed nor run.
std::vector<CliCommand> allCommands() {
    return {settingsCommand(), anonymizeCommand(), packCommand(),     sendCommand(),
            listCommand(),     getCommand(),       toViewerCommand(), echoCommand(),
            findCommand(),     retrieveCommand(),  listenCommand()};
}

QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              CliText::tr("Show this help and exit."));
}

// "-h, --help", "--home DIR": an option as the help lists it.
QString optionSyntax(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names()) {
        // One-letter names take a single dash: {"h","help"} gives "-h, --help", and a value name
        // follows after a space, as in "--home DIR".
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    QString syntax = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty()) {
        syntax += u' ' + option.valueName();
    }
    return syntax;
}

// Two columns, the first as wide as its widest entry; the second keeps its own line breaks.
void writeTable(QTextStream& stream, const std::vector<std::pair<QString, QString>>& rows) {
    qsizetype width = 0;
    for (const auto& [left, right] : rows) {
        // The left column is padded to its widest entry: with "-v, --version" (13 characters) as
        // the widest, every right text starts after 2 + 13 + 2 = 17 characters.
        width = std::max(width, left.size());
    }
    for (const auto& [left, right] : rows) {
        const QStringList lines = right.split(u'\n');
        // split always yields at least one element, so front() is defined even for an empty
        // description.
        stream << "  " << left.leftJustified(width) << "  " << lines.front() << '\n';
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Continuation lines are indented by width + 4 (the two leading and two separating
            // spaces) so they line up under the first line's text.
            stream << QString(width + 4, u' ') << lines.at(i) << '\n';
        }
    }
}

// The same list feeds both the global parser and the program help, so the two cannot drift apart.
std::vector<QCommandLineOption> globalOptions() {
    return {QCommandLineOption(
                QStringLiteral("home"),
                CliText::tr("Program folder (settings, logs, Temp, Downloads); default\n"
                            "$QUILLBOX_HOME, else the folder of the executable, or\n"
                            "$XDG_DATA_HOME/Quillbox for an installed copy (in a bin\n"
                            "folder) and where no file can be written there."),
                QStringLiteral("DIR")),
            helpOption(),
            QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                               CliText::tr("Show the version and exit."))};
}

void writeProgramHelp(QTextStream& stream) {
    stream << CliText::tr("Usage:") << ' ' << kProgram
           << " [--home DIR] COMMAND [OPTIONS] [ARGS...]\n\n"
           << CliText::tr(
                  "The headless front end of Quillbox: the same session as the window, driven\n"
                  "from a terminal. Messages that the window shows in boxes go to standard error.")
           << "\n\n"
           << CliText::tr("Options:") << '\n';
    std::vector<std::pair<QString, QString>> rows;
    for (const QCommandLineOption& option : globalOptions()) {
        rows.emplace_back(optionSyntax(option), option.description());
    }
    writeTable(stream, rows);
    stream << '\n' << CliText::tr("Commands:") << '\n';
    rows.clear();
    for (const CliCommand& command : allCommands()) {
        rows.emplace_back(command.name, command.summary);
    }
    writeTable(stream, rows);
    stream << '\n'
           << CliText::tr(
                  "Run \"quillbox-cli COMMAND --help\" for the options of a command.\n"
                  "Exit status: 0 done, 1 something failed (see Logs/Error.log), 2 wrong usage\n"
                  "(nothing done), 130 cancelled with Ctrl-C.")
           << '\n';
}

QString usageLine(const CliCommand& command) {
    // For get this gives "quillbox-cli [--home DIR] get [OPTIONS] PATH..."; [OPTIONS] is left out
    // when the command has no options of its own, although --help is always accepted.
    QString line = kProgram + QStringLiteral(" [--home DIR] ") + command.name;
    if (!command.options.empty()) {
        line += QStringLiteral(" [OPTIONS]");
    }
    for (const CliArgument& argument : command.arguments) {
        line += u' ' + argument.syntax;
    }
    return line;
}

void writeCommandHelp(QTextStream& stream, const CliCommand& command) {
    stream << CliText::tr("Usage:") << ' ' << usageLine(command) << "\n\n"
           << command.description << "\n\n"
           << CliText::tr("Options:") << '\n';
    std::vector<std::pair<QString, QString>> rows;
    for (const QCommandLineOption& option : command.options) {
        rows.emplace_back(optionSyntax(option), option.description());
    }
    // --help is not in command.options; parseCommand adds it to every parser, so it is listed last
    // for every command.
    rows.emplace_back(optionSyntax(helpOption()), helpOption().description());
    writeTable(stream, rows);
    if (!command.arguments.empty()) {
        stream << '\n' << CliText::tr("Arguments:") << '\n';
        rows.clear();
        for (const CliArgument& argument : command.arguments) {
            rows.emplace_back(argument.syntax, argument.description);
        }
        writeTable(stream, rows);
    }
}

int usageError(QTextStream& err, const QString& where, const QString& reason) {
    // Example: "quillbox-cli get: missing PATH... (see quillbox-cli get --help)".
    err << where << ": " << reason << ' ' << CliText::tr("(see %1 --help)").arg(where) << '\n';
    return cli_exit::kUsage;
}

// The parser's texts end in a full stop; the line goes on after them.
QString parserError(const QCommandLineParser& parser) {
    // Only one trailing full stop is chopped, so usageError can continue the same line with its
    // "(see ... --help)" hint.
    QString text = parser.errorText();
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text;
}

}  // namespace

void CliContext::complain(const QString& text) const {
    // Called before writing so that a progress line on standard error gives way to the message;
    // Qt::endl flushes it at once.
    progress.makeRoomForMessage();
    err << kProgram << u' ' << command << ": " << text << Qt::endl;
}

bool settleFtpPassword(CliContext& context, bool fromStdin) {
    clsMain& session = context.session;
    if (fromStdin) {
        // With fromStdin the line is used even when it is empty; only a nullopt from
        // readLineFromStdin fails the command.
        const std::optional<QString> line = readLineFromStdin();
        if (!line) {
            context.complain(CliText::tr("no password on standard input"));
            return false;
        }
        session.setUserPass(*line);
    } else if (session.UserPass().isEmpty() && !session.UserName().isEmpty()) {
        if (const std::optional<QString> typed = readPasswordFromTerminal(
                CliText::tr("FTP password for %1: ").arg(session.UserName()))) {
            session.setUserPass(*typed);
        }
    }
    return true;
}

namespace {

// The command's own options and arguments; the exit status when they end the run there (its
// help, a usage error).
std::optional<int> parseCommand(QCommandLineParser& parser, const CliCommand& command,
                                const QStringList& rest, QTextStream& out, QTextStream& err) {
    const QString where = kProgram + u' ' + command.name;
    for (const QCommandLineOption& option : command.options) {
        parser.addOption(option);
    }
    parser.addOption(helpOption());
    // QCommandLineParser takes the first element as the program name, so where is put ahead of the
    // command's own arguments.
    if (!parser.parse(QStringList{where} + rest)) {
        return usageError(err, where, parserError(parser));
    }
    // Help is handled before the argument counts, so "get --help" works without the PATH that get
    // otherwise requires.
    if (parser.isSet(QStringLiteral("help"))) {
        writeCommandHelp(out, command);
        return cli_exit::kOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < command.minArguments) {
        return usageError(err, where,
                          CliText::tr("missing %1").arg(command.arguments.back().syntax));
    }
    // A maxArguments of -1 sets no upper limit; settings, with 0, rejects any argument.
    if (command.maxArguments >= 0 && positional.size() > command.maxArguments) {
        return usageError(err, where, CliText::tr("too many arguments"));
    }
    return std::nullopt;
}

// Runs a parsed command on a session of the program folder the global options name.
int runParsedCommand(const CliCommand& command, const QCommandLineParser& global,
                     const QCommandLineParser& parser, QTextStream& out, QTextStream& err) {
    // Absolute, as the executable's folder always is: the zip writer takes relative names
    // against it.
    const QString home = global.isSet(QStringLiteral("home"))
                             ? QFileInfo(global.value(QStringLiteral("home"))).absoluteFilePath()
                             : defaultProgramFolder();
    // The session, its interaction object and the progress line live only for this one command,
    // and the context holds references to all of them.
    CliInteraction ui;
    // The second argument tells ProgressLine whether standard error is a terminal.
    ProgressLine progress(err, ::isatty(STDERR_FILENO) == 1);
    // Every message the interaction object shows is preceded by makeRoomForMessage, as complain
    // and the debug lines below are.
    ui.setBeforeMessage([&progress] { progress.makeRoomForMessage(); });
    clsMain session(ui, home);
    // The session's DebugMsg lines go to standard error, one line per signal, flushed.
    QObject::connect(&session, &clsMain::DebugMsg, &session,
                     [&err, &progress](const QString& message) {
                         progress.makeRoomForMessage();
                         err << message << Qt::endl;
                     });
    // Called only once the session and its message routing exist, right before the command runs.
    CliInteraction::cancelOnInterrupt();
    CliContext context{session, ui,  parser,   parser.positionalArguments(),
                       out,     err, progress, command.name};
    const int status = command.run(context);
    // Ends any progress line still open, whatever status the command returned.
    progress.end();
    return status;
}

}  // namespace

int runCli(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Global options stand before the command; everything from the command on is its own.
    QCommandLineParser global;
    // In this mode the first positional argument, the command name, ends option parsing, so in
    // "--home X get --help" the --help belongs to get and not to the program.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    for (const QCommandLineOption& option : globalOptions()) {
        global.addOption(option);
    }
    if (!global.parse(QStringList{kProgram} + arguments)) {
        return usageError(err, kProgram, parserError(global));
    }
    // --help is checked before --version, so when both are given only the help is printed.
    if (global.isSet(QStringLiteral("help"))) {
        writeProgramHelp(out);
        return cli_exit::kOk;
    }
    if (global.isSet(QStringLiteral("version"))) {
        out << kProgram << u' ' << QStringLiteral(QUILLBOX_VERSION) << '\n';
        return cli_exit::kOk;
    }
    QStringList rest = global.positionalArguments();
    if (rest.isEmpty()) {
        return usageError(err, kProgram, CliText::tr("no command given"));
    }
    const QString name = rest.takeFirst();
    const std::vector<CliCommand> commands = allCommands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&name](const CliCommand& c) { return c.name == name; });
    if (command == commands.end()) {
        return usageError(err, kProgram, CliText::tr("unknown command '%1'").arg(name));
    }
    QCommandLineParser parser;
    // The global parser is kept because runParsedCommand still reads --home from it.
    if (const std::optional<int> ended = parseCommand(parser, *command, rest, out, err)) {
        return *ended;
    }
    return runParsedCommand(*command, global, parser, out, err);
}

namespace {

// Marks a value the site file gave, so that a station's administrator sees where it lives.
QString siteMark(const SiteSettings& site, const char* key) {
    // A Station origin yields an empty string, so only values from the site file are marked; the
    // leading tab keeps the key=value part easy to cut off.
    switch (site.origin(QString::fromLatin1(key))) {
        case SettingOrigin::Site:
            return QStringLiteral("\t(site)");
        case SettingOrigin::SiteLocked:
            return QStringLiteral("\t(site, locked)");
        case SettingOrigin::Station:
            break;
    }
    return {};
}

int runSettings(CliContext& context) {
    const SessionValues& v = context.session.values();
    const SessionSettings& s = context.session.settings();
    const SiteSettings& site = context.session.store().site();
    // Every key of the table, so a key added there is listed here too.
    QStringList seen;
    for (const SettingKey& key : settingKeys()) {
        const QString name = QString::fromLatin1(key.key);
        if (seen.contains(name)) {
            continue;
        }
        seen << name;
        context.out << name << '=' << settingShownText(key, s, v) << siteMark(site, key.key)
                    << '\n';
    }
    // Online is printed after the table's keys and is read from the session values, not from the
    // key table.
    context.out << "Online=" << (v.Online ? "True" : "False") << '\n';
    return cli_exit::kOk;
}

}  // namespace

CliCommand settingsCommand() {
    CliCommand command;
    command.name = QStringLiteral("settings");
    command.summary = CliText::tr("print the settings as loaded (never a password)");
    command.description = CliText::tr(
        "Prints the settings of the program folder as the session loaded them, one\n"
        "\"key=value\" a line. Passwords and the scramble key show only as (set)\n"
        "or (not set). A value taken from the site-wide file is followed by a tab\n"
        "and (site), or (site, locked) when the site file locks the key.");
    command.maxArguments = 0;
    command.run = runSettings;
    return command;
}

}  // namespace quillbox
