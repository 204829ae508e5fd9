// Error-log lines in the system journal, for an administrator who collects them: through a
// syslog socket of the test's own everywhere, and read back with journalctl where a journal
// runs.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "core/SessionLog.h"
#include "core/SystemJournal.h"
#include "kit/Files.h"
#include "kit/SyslogCapture.h"
#include "kit/TempHome.h"
#include "support/AnsiText.h"

namespace quillbox {
namespace {

TEST(SystemJournal, ErrorLinesGoToSyslogWithUserAndOperationOnlyWhenOn) {
    test::TempHome home;
    QDir().mkpath(home.path(QStringLiteral("Logs")));
    test::SyslogCapture syslog;
    ASSERT_TRUE(syslog.ready());
    SessionLog log(ProgramPaths(home.home()), [] { return 0; }, {});
    bool on = false;
    log.setJournal([&] { return on; }, [] { return QStringLiteral("eve@north.example"); });

    log.LogError(53, QStringLiteral("File not found"), QStringLiteral("GetFiles"));
    EXPECT_FALSE(syslog.next()) << "sent although LogToJournal is off";

    on = true;
    // One line, whatever the description holds; quotes in a field stay inside it.
    log.LogError(53, QStringLiteral("File not found:\r\na \"b\"\tc"), QStringLiteral("GetFiles"));
    const std::optional<QByteArray> line = syslog.next();
    ASSERT_TRUE(line);
    const QRegularExpression expected(
        QStringLiteral(
            "^<11>[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} quillbox\\[%1\\]: "
            "GetFiles: error 53: File not found:  a \"b\" c "
            "QUILLBOX_USER_ID=\"eve@north.example\" QUILLBOX_OPERATION=\"GetFiles\" "
            "QUILLBOX_ERROR_NUMBER=53$")
            .arg(::getpid()));
    EXPECT_TRUE(expected.match(QString::fromUtf8(*line)).hasMatch()) << line->toStdString();
    EXPECT_FALSE(syslog.next());

    // The file keeps both lines either way.
    const QString errors = fromAnsi(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
    EXPECT_EQ(errors.count(QStringLiteral("\tGetFiles\r\n")), 2) << errors.toStdString();
}

TEST(SystemJournal, ReadBackWithJournalctlWhereAJournalRuns) {
    if (!QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        GTEST_SKIP() << "no system journal runs here; the syslog test covers the lines";
    }
    QProcess probe;
    probe.start(QStringLiteral("journalctl"),
                {QStringLiteral("--lines=1"), QStringLiteral("--quiet")});
    if (!probe.waitForFinished(60000) || probe.readAllStandardOutput().isEmpty()) {
        GTEST_SKIP() << "a journal runs, but this user cannot read it";
    }
    qunsetenv("QUILLBOX_SYSLOG_SOCKET");
    const QString operation =
        QStringLiteral("JournalTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Following from the start of the journal, so the entry is seen whether it arrives
    // before or after journalctl looks.
    QProcess journal;
    journal.start(
        QStringLiteral("journalctl"),
        {QStringLiteral("--follow"), QStringLiteral("--lines=all"), QStringLiteral("--output=json"),
         QStringLiteral("QUILLBOX_OPERATION=") + operation});
    ASSERT_TRUE(journal.waitForStarted());
    ASSERT_TRUE(sendToSystemJournal(JournalEntry{75, QStringLiteral("Path/File access error"),
                                                 operation, QStringLiteral("eve@north.example")}));
    QByteArray output;
    while (!output.contains('\n') && journal.waitForReadyRead(20000)) {
        output += journal.readAllStandardOutput();
    }
    journal.kill();
    journal.waitForFinished();
    const QJsonObject entry = QJsonDocument::fromJson(output.left(output.indexOf('\n'))).object();
    EXPECT_EQ(entry.value(QStringLiteral("QUILLBOX_USER_ID")).toString(),
              QStringLiteral("eve@north.example"));
    EXPECT_EQ(entry.value(QStringLiteral("QUILLBOX_ERROR_NUMBER")).toString(),
              QStringLiteral("75"));
    EXPECT_EQ(entry.value(QStringLiteral("PRIORITY")).toString(), QStringLiteral("3"));
    EXPECT_EQ(entry.value(QStringLiteral("SYSLOG_IDENTIFIER")).toString(),
              QStringLiteral("quillbox"));
    EXPECT_EQ(entry.value(QStringLiteral("MESSAGE")).toString(),
              operation + QStringLiteral(": error 75: Path/File access error"));
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// A journal runs only where its socket is: neither a missing path nor a plain file there
// counts, however the journal library answers.
TEST(SystemJournal, AJournalRunsOnlyWhereItsSocketIs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray plain = QFile::encodeName(dir.filePath(QStringLiteral("plain")));
    test::writeFile(QString::fromLocal8Bit(plain), "not a socket");
    test::SyslogCapture listening;  // a socket of the test's own stands in for the journal's
    ASSERT_TRUE(listening.ready());
    const QByteArray socket = qgetenv("QUILLBOX_SYSLOG_SOCKET");
    struct Case {
        const char* name;
        QByteArray path;
        bool runs;
    };
    const Case cases[] = {
        {"missing", QFile::encodeName(dir.filePath(QStringLiteral("gone"))), false},
        {"a plain file", plain, false},
        {"empty", QByteArray(), false},
        {"a socket", socket, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(journalRuns(c.path), c.runs) << c.name;
    }
}

// No journal socket: the line goes to the syslog socket, and is not lost to a journal library
// that reports success with nobody listening.
TEST(SystemJournal, WithoutAJournalTheLineGoesToSyslog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::SyslogCapture syslog;
    ASSERT_TRUE(syslog.ready());
    SystemLogPlaces places;
    places.journalSocket = QFile::encodeName(dir.filePath(QStringLiteral("journal/socket")));
    places.syslogSocket = qgetenv("QUILLBOX_SYSLOG_SOCKET");
    places.forceSyslog = false;

    ASSERT_TRUE(
        sendToSystemLog(systemLogLine(JournalEntry{75, QStringLiteral("Path/File access error"),
                                                   QStringLiteral("GetFiles"),
                                                   QStringLiteral("eve@north.example")}),
                        places));
    const std::optional<QByteArray> line = syslog.next();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->startsWith("<11>")) << line->toStdString();
    EXPECT_TRUE(line->contains("GetFiles: error 75: Path/File access error"))
        << line->toStdString();
    EXPECT_TRUE(line->contains("QUILLBOX_ERROR_NUMBER=75")) << line->toStdString();
}

}  // namespace
}  // namespace quillbox
