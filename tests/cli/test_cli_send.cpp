/*
 * Runs quillbox-cli send against a local FTP server from the test kit. writeStation points a
 * temporary home at that server; send packs the file into a zip, uploads it below
 * upload/c_AT_y/sender_AT_example_org and prints a message with a download link and an unzip
 * password. The FTP password reaches the command either through --password-stdin or typed on a
 * pseudo-terminal, and each test checks it never appears in output or the error log. A refused
 * login must exit 1 and leave the server's 530 code in the error log.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "kit/CliRunner.h"
#include "kit/FtpServer.h"
#include "kit/ServerStation.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

using test::FtpServer;

using test::CliRun;
using test::runCli;

// A station whose settings point at the server; files are sent as they are.
void writeStation(const test::TempHome& home, const FtpServer& server) {
    // stationOn supplies the server's address and account. WWWForDownload is the prefix of the
    // printed link, and the first test's regex expects the recipient folder directly after it.
    test::stationOn(server).writeTo(home);
    const std::pair<const char*, const char*> more[] = {
        {"WWWForDownload", "http://dl.example/upload"},
        {"ShowDownloadInfo", "True"},
        {"AutoPass", "0"},
        {"GeneratePass", "1"},
        {"Not anonymize", "1"},
    };
    for (const auto& [key, value] : more) {
        test::writeSetting(home, QString::fromLatin1(key), QString::fromLatin1(value));
    }
}

// A 30000-byte file is sent to c@y. The output must hold the link and a six-character unzip
// password but not the FTP password. The zip must exist on the server at the linked path, and c@y
// must be added to the address book.
TEST(CliSend, PacksUploadsThroughTheAddressBookAndPrintsTheMessage) {
    test::TempHome home;
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    QDir(server.root()).mkpath(QStringLiteral("upload"));
    writeStation(home, server);
    QFile a(home.scratch() + QStringLiteral("/report.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(QByteArray(30000, 'r'));
    a.close();

    const CliRun run = runCli(
        {QStringLiteral("--home"), home.home(), QStringLiteral("send"), QStringLiteral("--to"),
         QStringLiteral("c@y"), QStringLiteral("--password-stdin"), a.fileName()},
        QByteArray(FtpServer::kPassword) + '\n');
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QString::fromLatin1(FtpServer::kPassword)));
    EXPECT_FALSE(run.err.contains(QString::fromLatin1(FtpServer::kPassword)));

    // The link joins WWWForDownload with no slash before the recipient folder, and the @ of c@y
    // becomes _AT_. The file name is 32 hex digits, captured to find the zip on the server. The
    // space before the newline is part of the expected output.
    const QRegularExpression link(QStringLiteral(
        "http://dl\\.example/uploadc_AT_y/sender_AT_example_org/([0-9a-fA-F]{32})\\.zip \n"));
    const QRegularExpressionMatch linkMatch = link.match(run.out);
    ASSERT_TRUE(linkMatch.hasMatch()) << run.out.toStdString();
    const QRegularExpressionMatch passwordMatch =
        QRegularExpression(QStringLiteral("The password to unzip the file is: (\\S{6})\n"))
            .match(run.out);
    ASSERT_TRUE(passwordMatch.hasMatch()) << run.out.toStdString();

    const QString remote = server.root() + QStringLiteral("/upload/c_AT_y/sender_AT_example_org/") +
                           linkMatch.captured(1) + QStringLiteral(".zip");
    ASSERT_TRUE(QFileInfo::exists(remote));
    // After the upload no zip of that name may remain in the home folder.
    EXPECT_FALSE(QFileInfo::exists(home.path(linkMatch.captured(1) + QStringLiteral(".zip"))));
    // The address book holds exactly the --to recipient followed by CRLF.
    EXPECT_EQ(test::readAll(home.path(QStringLiteral("AddressBook.dat"))), QByteArray("c@y\r\n"));

    // The receiver opens it with the password from the message.
    QProcess unzip;
    // unzip -t tests the archive without extracting it and exits 0 only if the password from the
    // message opens every entry.
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-t"), QStringLiteral("-P"), passwordMatch.captured(1), remote});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

// runCliOnTerminal waits for the "FTP password for" prompt and types the password. Everything the
// terminal shows is captured in run.out, so the password missing from it shows that the typing was
// not echoed.
TEST(CliSend, AsksForThePasswordOnATerminalWithoutEcho) {
    if (!test::pseudoTerminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    }
    test::TempHome home;
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    writeStation(home, server);
    const QString file = home.scratch() + QStringLiteral("/t.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("typed");
    f.close();

    const CliRun run = test::runCliOnTerminal(
        {QStringLiteral("--home"), home.home(), QStringLiteral("send"), file},
        QStringLiteral("FTP password for"), QString::fromLatin1(FtpServer::kPassword));
    const QString& shown = run.out;
    EXPECT_EQ(run.status, 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("FTP password for ") +
                               QString::fromLatin1(FtpServer::kUser) + QStringLiteral(": ")));
    EXPECT_FALSE(shown.contains(QString::fromLatin1(FtpServer::kPassword))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("The password to unzip the file is: ")));
    EXPECT_EQ(QDir(server.root() + QStringLiteral("/upload")).entryList(QDir::Files).size(), 1);
}

// The refusal is told on stderr and, as every failure, left in the error log with the
// server's code.
TEST(CliSend, AWrongPasswordFailsWithTheFtpBoxAndIsLogged) {
    test::TempHome home;
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    writeStation(home, server);
    const QString file = home.scratch() + QStringLiteral("/x.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    const CliRun run = runCli({QStringLiteral("--home"), home.home(), QStringLiteral("send"),
                               QStringLiteral("--password-stdin"), file},
                              "not-the-password\n");
    // Status 1 and empty stdout: the failed login ends the command before any message is printed.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("refused the user name or password of ") +
                                 QString::fromLatin1(FtpServer::kUser) + QStringLiteral(" (530")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("not-the-password")));
    EXPECT_TRUE(run.out.isEmpty());
    const QString log =
        QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
    // The error log line carries the server's 530 code and the operation SendFile as tab-separated
    // fields ending in CRLF.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("\t530\t[^\t]*\tSendFile\r\n"))))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("not-the-password")));
    // No zip may be left in the home folder after the refused upload.
    EXPECT_TRUE(QDir(home.home()).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace quillbox
