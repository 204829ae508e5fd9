// The command line speaks the person's language: German under a German locale, English (the
// source) under C or a language without a translation. What scripts read stays as it is.
#include <gtest/gtest.h>

#include <optional>

#include "kit/CliRunner.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

// Sets the locale variables for the programs a test starts; puts them back afterwards.
class LocaleForChildren {
  public:
    explicit LocaleForChildren(const char* lang) {
        for (const char* name : kNames) {
            saved_.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                             : std::nullopt);
            qunsetenv(name);
        }
        qputenv("LANG", lang);
    }
    ~LocaleForChildren() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) {
                qputenv(kNames[i], *saved_[i]);
            } else {
                qunsetenv(kNames[i]);
            }
        }
    }

  private:
    static constexpr const char* kNames[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
    std::vector<std::optional<QByteArray>> saved_;
};

TEST(CliLanguage, HelpAndUsageErrorsFollowTheLocale) {
    struct Case {
        const char* lang;
        QStringList help;   // in the output of --help
        QString noCommand;  // the usage error without a command
    };
    const Case cases[] = {
        {"de_DE.UTF-8",
         {QStringLiteral("Aufruf: quillbox-cli"), QStringLiteral("Befehle:"),
          QStringLiteral("die geladenen Einstellungen ausgeben"),
          QStringLiteral("Diese Hilfe zeigen und beenden.")},
         QStringLiteral("quillbox-cli: kein Befehl angegeben (siehe quillbox-cli --help)\n")},
        {"C",
         {QStringLiteral("Usage: quillbox-cli"), QStringLiteral("Commands:"),
          QStringLiteral("print the settings as loaded"),
          QStringLiteral("Show this help and exit.")},
         QStringLiteral("quillbox-cli: no command given (see quillbox-cli --help)\n")},
        // No translation for French: English, not a mixture.
        {"fr_FR.UTF-8",
         {QStringLiteral("Usage: quillbox-cli"), QStringLiteral("Commands:")},
         QStringLiteral("quillbox-cli: no command given (see quillbox-cli --help)\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const LocaleForChildren locale(c.lang);
        const test::CliRun help = test::runCli({QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0);
        for (const QString& text : c.help) {
            EXPECT_TRUE(help.out.contains(text)) << text.toStdString() << '\n'
                                                 << help.out.toStdString();
        }
        const test::CliRun usage = test::runCli({});
        EXPECT_EQ(usage.status, 2);
        EXPECT_EQ(usage.err, c.noCommand);
    }
}

// A failure the boundary reports: the person reads it in their language on standard error, the
// error log keeps the English line that whoever collects the logs reads.
TEST(CliLanguage, AFailureSpeaksTheLocaleItsLogLineStaysEnglish) {
    struct Case {
        const char* lang;
        QString box;     // the boundary's box, on standard error
        QString status;  // the send's closing line
    };
    const Case cases[] = {
        {"de_DE.UTF-8",
         QString::fromUtf8("Quillbox: Fehler 6 (Überlauf: der FTP-Port 70000 liegt nicht zwischen "
                           "1 und 65535 (0 bedeutet 21)) in Prozedur SendFile des Klassenmoduls "
                           "clsMain\n"),
         QString::fromUtf8("Fehler beim Senden der Dateien.\n")},
        {"C",
         QStringLiteral("Quillbox: Error 6 (Overflow: the FTP port 70000 is not between 1 and "
                        "65535 (0 means 21)) in procedure SendFile of Class Module clsMain\n"),
         QStringLiteral("Error sending files.\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        test::TempHome home;
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[GENERAL]\r\nFTPAddress=127.0.0.1\r\nFTPort=70000\r\n"
                       "User ID=eve@north.example\r\nNot anonymize=1\r\n");
        const QString file = home.writeFile(QStringLiteral("a.txt"), "a file to send\n");
        const LocaleForChildren locale(c.lang);
        const test::CliRun run = test::runCliAt(
            home.home(), {QStringLiteral("send"), QStringLiteral("--password-stdin"), file},
            "secret\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.box)) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(c.status)) << run.err.toStdString();
        const QString errorLog =
            QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
        EXPECT_TRUE(errorLog.contains(QStringLiteral(
            "\t6\tOverflow: the FTP port 70000 is not between 1 and 65535 (0 means 21)\tSendFile")))
            << errorLog.toStdString();
    }
}

TEST(CliLanguage, SettingsKeysAndMarksStayAsFilesHaveThem) {
    test::TempHome home;
    home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nFTPAddress=ftp.example.org\r\n");
    const LocaleForChildren locale("de_DE.UTF-8");
    const test::CliRun run = test::runCliAt(home.home(), {QStringLiteral("settings")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nFTPAddress=ftp.example.org\n")) ||
                run.out.startsWith(QStringLiteral("FTPAddress=ftp.example.org\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("FTPPass=(not set)"))) << run.out.toStdString();
}

}  // namespace
}  // namespace quillbox
