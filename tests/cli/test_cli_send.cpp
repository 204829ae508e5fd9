#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "kit/FtpServer.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

using test::FtpServer;

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& arguments, const QByteArray& input) {
    QProcess cli;
    cli.start(QStringLiteral(QUILLBOX_CLI_PATH), arguments);
    cli.write(input);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(120000)) {
        return {-1, QString(), cli.errorString()};
    }
    return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
            QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

// A station whose settings point at the server; files are sent as they are.
void writeStation(const test::TempHome& home, const FtpServer& server) {
    home.writeFile(
        QStringLiteral("Quillbox.ini"),
        "[GENERAL]\r\nFTPAddress=127.0.0.1\r\nFTPort=" + QByteArray::number(server.port()) +
            "\r\nFTPUploadDir=upload\r\nWWWForDownload=http://dl.example/upload\r\n"
            "User ID=" +
            QByteArray(FtpServer::kUser) +
            "\r\nShowDownloadInfo=True\r\nAutoPass=0\r\nGeneratePass=1\r\n"
            "Not anonymize=1\r\n");
}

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
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QString::fromLatin1(FtpServer::kPassword)));
    EXPECT_FALSE(run.err.contains(QString::fromLatin1(FtpServer::kPassword)));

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
    EXPECT_FALSE(QFileInfo::exists(home.path(linkMatch.captured(1) + QStringLiteral(".zip"))));
    EXPECT_EQ(test::readAll(home.path(QStringLiteral("AddressBook.dat"))), QByteArray("c@y\r\n"));

    // The receiver opens it with the password from the message.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-t"), QStringLiteral("-P"), passwordMatch.captured(1), remote});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

// Runs the CLI on a pseudo-terminal, types the password at the prompt and returns everything
// the terminal showed; the exit status of the CLI becomes the script's.
const char* kTerminalScript = R"(
import os, pty, select, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
shown = b""
typed = False
while True:
    ready, _, _ = select.select([fd], [], [], 110)
    if not ready:
        os.kill(pid, 9)
        break
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    shown += chunk
    if not typed and b"FTP password for" in shown:
        os.write(fd, os.environ["TYPED"].encode() + b"\n")
        typed = True
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 99)
)";

// Whether this machine can give a process a terminal (a chroot without /dev/pts cannot).
bool pseudoTerminalsAvailable() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        return false;
    }
    bool usable = ::grantpt(master) == 0 && ::unlockpt(master) == 0;
    if (usable) {
        const char* name = ::ptsname(master);
        const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
        usable = slave >= 0;
        if (slave >= 0) {
            ::close(slave);
        }
    }
    ::close(master);
    return usable;
}

TEST(CliSend, AsksForThePasswordOnATerminalWithoutEcho) {
    if (!pseudoTerminalsAvailable()) {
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

    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TYPED"), QString::fromLatin1(FtpServer::kPassword));
    terminal.setProcessEnvironment(environment);
    terminal.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QString::fromLatin1(kTerminalScript),
                    QStringLiteral(QUILLBOX_CLI_PATH), QStringLiteral("--home"), home.home(),
                    QStringLiteral("send"), file});
    ASSERT_TRUE(terminal.waitForFinished(150000));
    const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    EXPECT_EQ(terminal.exitCode(), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("FTP password for ") +
                               QString::fromLatin1(FtpServer::kUser) + QStringLiteral(": ")));
    EXPECT_FALSE(shown.contains(QString::fromLatin1(FtpServer::kPassword))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("The password to unzip the file is: ")));
    EXPECT_EQ(QDir(server.root() + QStringLiteral("/upload")).entryList(QDir::Files).size(), 1);
}

TEST(CliSend, AWrongPasswordFailsWithTheFtpBox) {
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
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("VuzuvoRed: FtpOpenFile error code: 530")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("not-the-password")));
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(QDir(home.home()).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace quillbox
