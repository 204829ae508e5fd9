// quillbox-demo-world: the pieces of the demo world that need the DICOM toolkit or the
// program's own settings store; tools/demo/quillbox_demo.py puts them together.
//   studies DIR          write the demo studies below DIR and print how many images
//   station HOME [...]   write a station's Quillbox.ini (see --help)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <exception>
#include <iostream>
#include <string>

#include "DemoStation.h"
#include "DemoStudies.h"

namespace {

// Exit status for every command-line mistake; usage() returns it, so each bad-argument path ends
// with 2.
constexpr int kUsage = 2;
// Exit status when writeStation refuses the password; it differs from 1, which covers other
// failures, so the calling script can tell the cases apart, as the help text promises.
constexpr int kPasswordNotStorable = 3;

// Prints the reason on one line that points at --help and returns kUsage, so callers can write
// `return usage(...)`.
int usage(QTextStream& err, const QString& why) {
    err << "quillbox-demo-world: " << why << " (see quillbox-demo-world --help)\n";
    return kUsage;
}

// Printed only when --help or -h is the first argument; the option names listed here must match
// those registered in runStation.
const char* const kHelp =
    "Usage: quillbox-demo-world studies DIR\n"
    "       quillbox-demo-world station HOME [OPTIONS]\n\n"
    "studies writes the demo's made-up studies below DIR and prints the number of images.\n"
    "station writes the settings of the program folder HOME; values not given stay as\n"
    "they are. Options of station:\n"
    "  --user-id ID            User ID (also the FTP user name)\n"
    "  --ftp-address HOST      FTPAddress\n"
    "  --ftp-port N            FTPort\n"
    "  --upload-dir DIR        FTPUploadDir\n"
    "  --download-address URL  WWWForDownload\n"
    "  --viewer DIR            Database Path in [VIEWER]\n"
    "  --subject TEXT          Subject\n"
    "  --demo-choices          common package password, download message, address book,\n"
    "                          debug log\n"
    "  --password-stdin        the FTP password from the first line of standard input,\n"
    "                          stored scrambled; exit status 3 when it cannot be stored\n";

// Parses the station options into StationValues, leaving each option not given as nullopt so that
// writeStation keeps the stored value, then writes the settings; returns 0, kUsage, 1 for a
// missing password, or kPasswordNotStorable.
int runStation(const QStringList& arguments, QTextStream& err) {
    QCommandLineParser parser;
    const QCommandLineOption userId(QStringLiteral("user-id"), QString(), QStringLiteral("ID"));
    const QCommandLineOption address(QStringLiteral("ftp-address"), QString(),
                                     QStringLiteral("HOST"));
    const QCommandLineOption port(QStringLiteral("ftp-port"), QString(), QStringLiteral("N"));
    const QCommandLineOption uploadDir(QStringLiteral("upload-dir"), QString(),
                                       QStringLiteral("DIR"));
    const QCommandLineOption download(QStringLiteral("download-address"), QString(),
                                      QStringLiteral("URL"));
    const QCommandLineOption viewer(QStringLiteral("viewer"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption subject(QStringLiteral("subject"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption choices(QStringLiteral("demo-choices"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"));
    parser.addOptions(
        {userId, address, port, uploadDir, download, viewer, subject, choices, passwordStdin});
    // QCommandLineParser takes the first entry as the program name, so "station" is put in front;
    // without it the first real argument would be dropped. Unknown options make parse() fail here.
    if (!parser.parse(QStringList{QStringLiteral("station")} + arguments)) {
        return usage(err, parser.errorText());
    }
    // After the options are taken out, exactly one positional argument must remain: the program
    // folder HOME.
    if (parser.positionalArguments().size() != 1) {
        return usage(err, QStringLiteral("station takes one program folder"));
    }
    quillbox::demo::StationValues values;
    // Turns an option into its value when given and nullopt when absent, so a given empty value
    // such as --subject "" still differs from no option at all.
    const auto text = [&parser](const QCommandLineOption& option) -> std::optional<QString> {
        return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
    };
    values.userId = text(userId);
    values.ftpAddress = text(address);
    values.uploadDir = text(uploadDir);
    values.downloadAddress = text(download);
    values.viewerFolder = text(viewer);
    values.subject = text(subject);
    values.demoChoices = parser.isSet(choices);
    // The port is checked before anything is written: "0", "70000" or "abc" all end in kUsage.
    if (parser.isSet(port)) {
        bool ok = false;
        const int number = parser.value(port).toInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            return usage(err, QStringLiteral("--ftp-port takes 1 to 65535"));
        }
        values.ftpPort = number;
    }
    // Only the first line of standard input is read; closed input or an empty first line fails
    // with status 1 before any settings are written.
    if (parser.isSet(passwordStdin)) {
        std::string line;
        if (!std::getline(std::cin, line) || line.empty()) {
            err << "quillbox-demo-world: no password on standard input\n";
            return 1;
        }
        values.password = QString::fromStdString(line);
    }
    // writeStation returns a reason only when the password cannot be stored; nullopt means the
    // settings were written.
    if (const std::optional<QString> refusal =
            quillbox::demo::writeStation(parser.positionalArguments().front(), values)) {
        err << "quillbox-demo-world: the password cannot be stored: " << *refusal << '\n';
        return kPasswordNotStorable;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Drops the program name; args.value(0) yields an empty string when there are no arguments, so
    // the help check needs no size test.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--help") || args.value(0) == QLatin1String("-h")) {
        out << kHelp;
        return 0;
    }
    if (args.isEmpty()) {
        return usage(err, QStringLiteral("no command given"));
    }
    const QString command = args.takeFirst();
    // Exceptions from writing studies or a station, such as the std::runtime_error of
    // writeDemoStudies, end here with status 1.
    try {
        if (command == QLatin1String("studies")) {
            if (args.size() != 1) {
                return usage(err, QStringLiteral("studies takes one folder"));
            }
            // Prints only the count of files written, one per image, 20 for the demo set.
            out << quillbox::demo::writeDemoStudies(args.front()).size() << '\n';
            return 0;
        }
        if (command == QLatin1String("station")) {
            return runStation(args, err);
        }
    } catch (const std::exception& error) {
        err << "quillbox-demo-world: " << error.what() << '\n';
        return 1;
    }
    // Reached for any command word other than studies or station.
    return usage(err, QStringLiteral("unknown command '") + command + u'\'');
}
