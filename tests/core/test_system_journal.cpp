// Error-log lines in the system journal, for an administrator who collects them: through a
// syslog socket of the test's own everywhere, and read back with journalctl where a journal
// runs.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include "core/SessionLog.h"
#include "core/SystemJournal.h"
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
