#include "cli/CliCommands.h"

#include <QTextStream>
#include <cstdio>

#include "cli/CliInteraction.h"
#include "session/clsMain.h"

namespace quillbox {
namespace {

const char* const kUsage =
    "Usage: quillbox-cli [--home DIR] COMMAND [OPTIONS] [ARGS...]\n"
    "\n"
    "The headless front end of Quillbox: the same session as the window, driven from a\n"
    "terminal. Messages that the window shows in boxes go to standard error.\n"
    "\n"
    "Global options:\n"
    "  --home DIR     program folder (settings, logs, Temp, Downloads); default\n"
    "                 $QUILLBOX_HOME, else the folder of the executable\n"
    "  --help         this text\n"
    "\n"
    "Commands:\n"
    "  settings       print the settings as loaded (the FTP password is never printed)\n";

struct GlobalOptions {
    QString home;
    QStringList rest;
};

int printSettings(clsMain& session, QTextStream& out) {
    const SessionValues& v = session.values();
    const SessionSettings& s = session.settings();
    out << "FTPAddress=" << v.FTPAddress << '\n'
        << "FTPort=" << v.FTPPort << '\n'
        << "FTPUploadDir=" << v.FTPUploadDir << '\n'
        << "WWWForDownload=" << v.WWWToDownload << '\n'
        << "User ID=" << s.UserID << '\n'
        << "FTPPass=" << (v.UserPass.isEmpty() ? "(not set)" : "(set)") << '\n'
        << "Database Path=" << s.ViewerDBPath << '\n'
        << "q_localAET=" << s.LocalAET << '\n'
        << "GeneratePass=" << s.GeneratePassword << '\n'
        << "AutoPass=" << s.AutoGeneratePass << '\n'
        << "ShowDownloadInfo=" << (s.ShowDownloadInfo ? "True" : "False") << '\n'
        << "AutoMail=" << (s.AutoMail ? "True" : "False") << '\n'
        << "ShowAddressBook=" << (s.ShowAddressBook ? "True" : "False") << '\n'
        << "MakeCAEFiles=" << (v.MakeCAEFiles ? "True" : "False") << '\n'
        << "Not anonymize=" << (v.NotAnonymize ? 1 : 0) << '\n'
        << "Debug=" << s.Debug << '\n'
        << "Online=" << (v.Online ? "True" : "False") << '\n';
    return 0;
}

}  // namespace

int runCli(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    GlobalOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        }
        if (argument == QLatin1String("--home")) {
            if (i + 1 >= arguments.size()) {
                err << "quillbox-cli: --home needs a folder\n";
                return 2;
            }
            options.home = arguments.at(++i);
            continue;
        }
        options.rest = arguments.mid(i);
        break;
    }
    if (options.rest.isEmpty()) {
        err << kUsage;
        return 2;
    }

    CliInteraction ui;
    const QString home = options.home.isEmpty() ? defaultProgramFolder() : options.home;
    clsMain session(ui, home);
    QObject::connect(&session, &clsMain::DebugMsg, &session,
                     [&err](const QString& message) { err << message << Qt::endl; });

    const QString command = options.rest.takeFirst();
    if (command == QLatin1String("settings")) {
        return printSettings(session, out);
    }
    err << "quillbox-cli: unknown command '" << command << "'\n\n" << kUsage;
    return 2;
}

}  // namespace quillbox
