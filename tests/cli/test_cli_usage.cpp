// The command line itself: help, version, wrong usage, progress lines, cancel, and what the
// program links.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "cli/CliProgress.h"
#include "kit/CliRunner.h"
#include "kit/FtpServer.h"
#include "kit/ServerStation.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

using test::CliRun;
using test::FtpServer;
using test::runCli;
using test::runCliAt;

// A station whose settings point at `server` with the common password on both sides.
void writeStation(const test::TempHome& home, const FtpServer& server) {
    // Writes the station that points at the server first, then sets two keys in its settings, each
    // to "1"; every upload and cancel test below starts from a home made this way.
    test::stationOn(server).writeTo(home);
    test::writeSetting(home, QStringLiteral("AutoPass"), QStringLiteral("1"));
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
}

// Returns the path that writeFile gives back, which the upload tests pass straight to the command
// as its FILE argument.
QString writeScratch(const test::TempHome& home, const QString& name, const QByteArray& bytes) {
    return test::writeFile(home.scratch() + u'/' + name, bytes);
}

// Each case runs with no home given and must exit 0, print nothing on stderr and start stdout with
// the common usage line; every expected option must follow two spaces, as an indented help entry,
// so a mention inside other text does not count.
TEST(CliUsage, HelpOfTheProgramAndOfEveryCommandListsEveryOption) {
    struct Case {
        QStringList arguments;
        QStringList options;  // as the help must show them
    };
    const QString help = QStringLiteral("-h, --help");
    const Case cases[] = {
        {{QStringLiteral("--help")},
         {QStringLiteral("--home DIR"), help, QStringLiteral("-v, --version"),
          QStringLiteral("settings"), QStringLiteral("anonymize"), QStringLiteral("pack"),
          QStringLiteral("send"), QStringLiteral("list"), QStringLiteral("get"),
          QStringLiteral("to-viewer")}},
        {{QStringLiteral("settings"), QStringLiteral("--help")}, {help}},
        {{QStringLiteral("anonymize"), QStringLiteral("-h")}, {QStringLiteral("--out DIR"), help}},
        {{QStringLiteral("pack"), QStringLiteral("--help")}, {help, QStringLiteral("FILE...")}},
        {{QStringLiteral("send"), QStringLiteral("--help")},
         {QStringLiteral("--to ADDRESS"), QStringLiteral("--password-stdin"), help,
          QStringLiteral("FILE...")}},
        {{QStringLiteral("list"), QStringLiteral("--help")},
         {QStringLiteral("--password-stdin"), help, QStringLiteral("[FOLDER]")}},
        {{QStringLiteral("get"), QStringLiteral("--help")},
         {QStringLiteral("--no-viewer"), QStringLiteral("--password-stdin"),
          QStringLiteral("--zip-password-stdin"), help, QStringLiteral("PATH...")}},
        {{QStringLiteral("to-viewer"), QStringLiteral("--help")}, {help, QStringLiteral("FOLDER")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: quillbox-cli [--home DIR] ")))
            << run.out.toStdString();
        for (const QString& option : c.options) {
            EXPECT_TRUE(run.out.contains(QStringLiteral("  ") + option)) << option.toStdString();
        }
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

// QUILLBOX_VERSION is pasted into the literal at compile time, so the whole of stdout must be
// exactly that one line with its newline.
TEST(CliUsage, VersionIsTheProjectVersion) {
    const CliRun run = runCli({QStringLiteral("--version")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("quillbox-cli " QUILLBOX_VERSION "\n"));
}

// Wrong usage does nothing, exits 2 and says why in one line.
TEST(CliUsage, WrongUsageExitsTwoWithOneLine) {
    // Every case runs against this home, whose settings file already holds a GENERAL section with
    // a User ID, written with CRLF line ends.
    test::TempHome home;
    home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nUser ID=me@example.org\r\n");
    struct Case {
        QStringList arguments;
        const char* reason;
    };
    // The reasons differ in case ("Unknown option" and "Missing value" are capitalized, the others
    // are not) and contains() compares case-sensitively, so each text must match as written.
    const Case cases[] = {
        {{}, "no command given"},
        {{QStringLiteral("fetch")}, "unknown command 'fetch'"},
        {{QStringLiteral("--colour")}, "Unknown option 'colour'"},
        {{QStringLiteral("--home")}, "Missing value after '--home'"},
        {{QStringLiteral("send"), QStringLiteral("--bogus"), QStringLiteral("x")},
         "Unknown option 'bogus'"},
        {{QStringLiteral("send")}, "missing FILE..."},
        {{QStringLiteral("send"), QStringLiteral("--to")}, "Missing value after '--to'"},
        {{QStringLiteral("send"), home.scratch() + QStringLiteral("/none.txt")}, "no such file"},
        // A folder is read for its DICOM files; this one holds none.
        {{QStringLiteral("pack"), home.scratch()}, "no files to take"},
        {{QStringLiteral("list"), QStringLiteral("a"), QStringLiteral("b")}, "too many arguments"},
        {{QStringLiteral("get")}, "missing PATH..."},
        {{QStringLiteral("get"), QStringLiteral("--password-stdin"), QStringLiteral("s/a|b.zip")},
         "No such file can be listed: s/a|b.zip"},
        {{QStringLiteral("to-viewer"), home.scratch() + QStringLiteral("/nope")}, "not a folder"},
        {{QStringLiteral("settings"), QStringLiteral("extra")}, "too many arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The same stdin goes to every case; only the get case asks for it with --password-stdin,
        // and it still must exit 2 because its path names nothing that can be listed.
        const CliRun run = runCliAt(home.home(), c.arguments, "password\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        // SkipEmptyParts drops the empty piece after the final newline, so a message ending in a
        // line end counts as one line; any second line would fail the ASSERT.
        const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("quillbox-cli")))
            << run.err.toStdString();
        EXPECT_TRUE(lines.front().contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
    }
}

// Sizes step by 1000, so 1500 B is 1.5 kB; the rate is done over elapsed seconds and the time left
// is (total - done) over that rate: 33.3 MB left at 1.23 MB/s gives 27 s, shown as 0:27, and
// 8,199,000,000 B left at 1 MB/s gives 8199 s, shown as 2:16:39. A zero total drops the "of" part
// and the time left; a zero elapsed time drops the rate.
TEST(CliProgressLine, DescribesBytesRateAndTimeLeft) {
    struct Case {
        qint64 done;
        qint64 total;
        qint64 elapsedMs;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, "0 B"},
        {999, 0, 1000, "999 B  999 B/s"},
        {1500, 3000, 1000, "1.5 kB of 3.0 kB  1.5 kB/s  0:01 left"},
        {12'300'000, 45'600'000, 10'000, "12.3 MB of 45.6 MB  1.2 MB/s  0:27 left"},
        {1'000'000'000, 5'000'000'000, 100'000, "1.00 GB of 5.00 GB  10.0 MB/s  6:40 left"},
        {1'000'000, 8'200'000'000, 1000, "1.0 MB of 8.20 GB  1.0 MB/s  2:16:39 left"},
        // More than announced: the total was wrong, so there is no time left to tell.
        {5000, 4000, 1000, "5.0 kB  5.0 kB/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressLine::describe(c.done, c.total, c.elapsedMs),
                  QString::fromLatin1(c.text));
    }
}

TEST(CliProgressLine, OnATerminalSendRedrawsOneLineWithTimeLeft) {
    // Skipped rather than failed where the machine offers no pseudo-terminal, since the redrawn
    // line is only expected on a terminal.
    if (!test::pseudoTerminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    }
    test::TempHome home;
    FtpServer::Options slow;
    // At 512 KiB/s the 1536 KiB file takes about three seconds, long enough for several redraws
    // and a time left below ten seconds, which is why the output is checked for "0:0".
    slow.bytesPerSecond = 512 * 1024;
    FtpServer server(slow);
    ASSERT_TRUE(server.isRunning());
    QDir(server.root()).mkpath(QStringLiteral("upload"));
    writeStation(home, server);
    // Random bytes: the package is as large as the file, so the upload takes seconds.
    QByteArray bytes(1536 * 1024, '\0');
    // Seed 5 gives the same bytes on every run; fillRange writes whole 32-bit words, 1,572,864 / 4
    // = 393,216 of them, which cover the buffer exactly because its size is a multiple of four.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                  bytes.size() / qsizetype(sizeof(quint32)));
    const QString file = writeScratch(home, QStringLiteral("big.bin"), bytes);

    // runCliOnTerminal types the FTP password once the prompt text appears, so this send runs
    // without --password-stdin.
    const CliRun run = test::runCliOnTerminal(
        {QStringLiteral("--home"), home.home(), QStringLiteral("send"), file},
        QStringLiteral("FTP password for"), QString::fromLatin1(FtpServer::kPassword));
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    // Drawn in place (a carriage return, no line end), with the size, rate and time left.
    EXPECT_GE(run.out.count(QStringLiteral("\ruploading: ")), 2) << run.out.toStdString();
    // 1,572,864 bytes in steps of 1000 show as 1.6 MB; the two trailing spaces separate the size
    // from the rate.
    EXPECT_TRUE(run.out.contains(QStringLiteral(" of 1.6 MB  "))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("/s  0:0"))) << run.out.toStdString();
    // "\x1b[K" erases to the end of the terminal line, so a shorter redraw leaves no characters of
    // the longer line before it.
    EXPECT_TRUE(run.out.contains(QStringLiteral(" left\x1b[K"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Successfully sent 1 file(s).")));
}

// Here the password comes on stdin and the progress goes to stderr: with no terminal there is no
// carriage return, and the one file yields exactly one "uploading: " line.
TEST(CliProgressLine, WithoutATerminalEachTransferLeavesOnePlainLine) {
    test::TempHome home;
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    QDir(server.root()).mkpath(QStringLiteral("upload"));
    writeStation(home, server);
    const QString file = writeScratch(home, QStringLiteral("a.bin"), QByteArray(300000, 'a'));

    const CliRun run =
        runCliAt(home.home(), {QStringLiteral("send"), QStringLiteral("--password-stdin"), file},
                 QByteArray(FtpServer::kPassword) + '\n');
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(u'\r'));
    EXPECT_EQ(run.err.count(QStringLiteral("uploading: ")), 1) << run.err.toStdString();
}

// Ctrl-C stops a download where it is: nothing half-written stays, the run says "Cancelled" and
// exits as an interrupted command does.
TEST(CliCancel, InterruptDuringGetLeavesNoHalfFile) {
    test::TempHome home;
    FtpServer::Options slow;
    // At 128 KiB/s the 8 MiB file takes about 64 seconds, so the download is still running when
    // the interrupt is sent.
    slow.bytesPerSecond = 128 * 1024;
    FtpServer server(slow);
    ASSERT_TRUE(server.isRunning());
    writeStation(home, server);
    const QString folder = server.root() + QStringLiteral("/upload/sender_AT_example_org/study");
    QDir().mkpath(folder);
    QFile big(folder + QStringLiteral("/big.zip"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(8 << 20, 'b'));
    big.close();

    QProcess cli;
    cli.start(test::cliProgram(),
              {QStringLiteral("--home"), home.home(), QStringLiteral("get"),
               QStringLiteral("--password-stdin"), QStringLiteral("study/big.zip")});
    ASSERT_TRUE(cli.waitForStarted(30000));
    cli.write(QByteArray(FtpServer::kPassword) + '\n');
    cli.closeWriteChannel();
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    // stderr is gathered in 100 ms slices until the "Getting file" line shows, the process ends or
    // a minute passes; the pieces are appended because the line may arrive split across reads.
    while (!err.contains("Getting file 1 of 1") && waited.elapsed() < 60000 &&
           cli.state() == QProcess::Running) {
        cli.waitForReadyRead(100);
        err += cli.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Getting file 1 of 1")) << err.toStdString();
    // SIGINT is the signal Ctrl-C sends, delivered here straight to the process.
    ASSERT_EQ(::kill(pid_t(cli.processId()), SIGINT), 0);
    ASSERT_TRUE(cli.waitForFinished(60000));
    err += cli.readAllStandardError();

    // A normal exit with code 130, that is 128 plus SIGINT's number 2, is what a shell reports for
    // an interrupted command, and shows the program caught the signal instead of being killed by
    // it.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("Cancelled")) << err.toStdString();
    // Downloads/study of the home must hold no file at all, not even a partial one.
    EXPECT_TRUE(
        QDir(home.path(QStringLiteral("Downloads/study"))).entryList(QDir::Files).isEmpty());
}

// The command-line front end runs where no display library is installed.
TEST(CliLinks, NoWidgetLibrary) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {test::cliProgram()});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Finding Qt Core in the listing shows ldd did read the program, so the absent Widgets entry
    // is not just the result of an empty listing.
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Widgets"))) << libraries.toStdString();
}

}  // namespace
}  // namespace quillbox
