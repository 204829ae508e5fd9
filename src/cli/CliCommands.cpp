#include "cli/CliCommands.h"

#include <QFileInfo>
#include <array>
#include <cstdio>

namespace quillbox {
namespace {

const std::array<CliCommand, 7> kCommands = {{
    {"settings", "settings       print the settings as loaded (never the FTP password)",
     cliSettings},
    {"anonymize",
     "anonymize [--out DIR] FILE...\n"
     "               anonymized copies (into Temp, or moved to DIR); one line\n"
     "               \"source -> copy\" per file, exit 1 if any failed",
     cliAnonymize},
    {"pack",
     "pack FILE...   build the upload package as the window would; prints its path\n"
     "               and whether it is password-protected",
     cliPack},
    {"send",
     "send [--to ADDRESS] [--password-stdin] FILE...\n"
     "               pack and upload as the window would, then print the download\n"
     "               message; --to picks ADDRESS from the address book; the FTP\n"
     "               password comes from the settings, stdin, or a no-echo prompt",
     cliSend},
    {"list",
     "list [--password-stdin] [FOLDER]\n"
     "               list the user's server folder (or FOLDER in it): name, time, size and\n"
     "               new flag, tab separated, one entry a line",
     cliList},
    {"get",
     "get [--no-viewer] [--password-stdin] [--zip-password-stdin] PATH...\n"
     "               download PATHs as listed (folder/name.zip), unpack them and send the\n"
     "               images to the viewer; exits 1 when anything failed",
     cliGet},
    {"to-viewer", "to-viewer FOLDER\n               send the *.dcm files of FOLDER to the viewer",
     cliToViewer},
}};

void printUsage(QTextStream& stream) {
    stream << "Usage: quillbox-cli [--home DIR] COMMAND [OPTIONS] [ARGS...]\n"
              "\n"
              "The headless front end of Quillbox: the same session as the window, driven\n"
              "from a terminal. Messages that the window shows in boxes go to standard error.\n"
              "\n"
              "Global options:\n"
              "  --home DIR     program folder (settings, logs, Temp, Downloads); default\n"
              "                 $QUILLBOX_HOME, else the folder of the executable\n"
              "  --help         this text\n"
              "\n"
              "Commands:\n";
    for (const CliCommand& command : kCommands) {
        for (const QString& line : QString::fromUtf8(command.usage).split(u'\n')) {
            stream << "  " << line << '\n';
        }
    }
}

}  // namespace

std::span<const CliCommand> cliCommands() {
    return kCommands;
}

int cliSettings(CliContext& context) {
    const SessionValues& v = context.session.values();
    const SessionSettings& s = context.session.settings();
    auto yes = [](bool b) { return b ? "True" : "False"; };
    context.out << "FTPAddress=" << v.FTPAddress << '\n'
                << "FTPort=" << v.FTPPort << '\n'
                << "FTPUploadDir=" << v.FTPUploadDir << '\n'
                << "WWWForDownload=" << v.WWWToDownload << '\n'
                << "User ID=" << s.UserID << '\n'
                << "FTPPass=" << (v.UserPass.isEmpty() ? "(not set)" : "(set)") << '\n'
                << "Database Path=" << s.ViewerDBPath << '\n'
                << "q_localAET=" << s.LocalAET << '\n'
                << "GeneratePass=" << s.GeneratePassword << '\n'
                << "AutoPass=" << s.AutoGeneratePass << '\n'
                << "ShowDownloadInfo=" << yes(s.ShowDownloadInfo) << '\n'
                << "AutoMail=" << yes(s.AutoMail) << '\n'
                << "ShowAddressBook=" << yes(s.ShowAddressBook) << '\n'
                << "MakeCAEFiles=" << yes(v.MakeCAEFiles) << '\n'
                << "Not anonymize=" << (v.NotAnonymize ? 1 : 0) << '\n'
                << "Debug=" << s.Debug << '\n'
                << "Online=" << yes(v.Online) << '\n';
    return 0;
}

int runCli(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString home;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            printUsage(out);
            return 0;
        }
        if (argument == QLatin1String("--home")) {
            if (i + 1 >= arguments.size()) {
                err << "quillbox-cli: --home needs a folder\n";
                return 2;
            }
            // Absolute, as the executable's folder always is: the zip writer takes relative
            // names against it.
            home = QFileInfo(arguments.at(++i)).absoluteFilePath();
            continue;
        }
        rest = arguments.mid(i);
        break;
    }
    if (rest.isEmpty()) {
        printUsage(err);
        return 2;
    }
    const QString name = rest.takeFirst();
    const CliCommand* command = nullptr;
    for (const CliCommand& candidate : kCommands) {
        if (name == QLatin1String(candidate.name)) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        err << "quillbox-cli: unknown command '" << name << "'\n\n";
        printUsage(err);
        return 2;
    }

    CliInteraction ui;
    clsMain session(ui, home.isEmpty() ? defaultProgramFolder() : home);
    QObject::connect(&session, &clsMain::DebugMsg, &session,
                     [&err](const QString& message) { err << message << Qt::endl; });
    CliContext context{session, ui, rest, out, err};
    return command->run(context);
}

}  // namespace quillbox
