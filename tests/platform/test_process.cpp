/*
 * Tests the process helpers: `runProcess`, which runs a child and waits for it, and
 * `startDetachedProcess`, which leaves the child running on its own. They check that arguments
 * pass through unquoted, that the exit code and output come back, and that the child gets no
 * usable stdin or terminal. The wait must keep calling its callback while it waits. A detached
 * child must get a session of its own and streams led to `/dev/null` or a log, and programs that
 * cannot run must report why.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/Process.h"

namespace quillbox {
namespace {

TEST(ProcessTest, ArgumentsArriveUnchangedAndTheExitStatusIsTheChilds) {
    const QStringList arguments = {QStringLiteral("a b"), QStringLiteral("it's"),
                                   QStringLiteral("$HOME;*"), QString()};
    // `sh` becomes `$0`, so the four arguments become `$1` to `$4`. Each one is printed between
    // brackets, and the empty one prints `[]`.
    const ProcessOutcome outcome =
        runProcess(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"), QStringLiteral("printf '[%s]' \"$@\"; exit 3"),
                               QStringLiteral("sh")} +
                       arguments);
    ASSERT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.crashed);
    EXPECT_EQ(outcome.exitCode, 3);
    // The quote, the `$` and the `;*` come back as they were, so the arguments were not passed
    // through a shell.
    EXPECT_EQ(outcome.output, QByteArray("[a b][it's][$HOME;*][]"));
}

TEST(ProcessTest, ChildCannotPromptAndTheWaitKeepsPumping) {
    int pumps = 0;
    // Reading standard input ends at once, and there is no terminal to ask on; the loop runs
    // until the child is gone, calling back while it waits.
    const ProcessOutcome outcome = runProcess(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("read line; (exec 3</dev/tty) 2>/dev/null && echo tty || echo none; "
                        "i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done")},
        [&pumps] { ++pumps; });
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, QByteArray("none\n"));
    EXPECT_GT(pumps, 0);

    // A path that does not exist must come back as not started, with a reason.
    const ProcessOutcome missing = runProcess(QStringLiteral("/nonexistent/unzip"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorText.isEmpty());
}

// Waits until a file that a detached child writes last has appeared; empty after the timeout.
QByteArray awaitFile(const QString& path) {
    // Polls every 10 ms for at most 20 seconds. The result is empty if the file never appears or
    // cannot be opened.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(path) && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ProcessTest, DetachedProgramHoldsNothingOfOursOpenAndHasASessionOfItsOwn) {
    // The child tells where its standard streams lead and which session it is in, then writes
    // to both output streams. ($$ stays the shell inside the command substitutions.)
    const QString script = QStringLiteral(
        "o=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
        "s=$(cut -d' ' -f6 /proc/$$/stat); printf '%s\\n%s\\n' \"$o\" \"$s\" >report.tmp; "
        "echo to-out; echo to-err >&2; mv report.tmp report");
    // `getsid(0)` is the session of this test process, which the child must not share.
    const QByteArray ourSession = QByteArray::number(static_cast<qint64>(::getsid(0)));
    for (const bool withLog : {true, false}) {
        SCOPED_TRACE(withLog ? "output to a log file" : "output to /dev/null");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString log = withLog ? dir.filePath(QStringLiteral("viewer.log")) : QString();
        const DetachedStart start = startDetachedProcess(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, dir.path(), log);
        ASSERT_TRUE(start.started()) << start.errorText.toStdString();

        const QList<QByteArray> report =
            awaitFile(dir.filePath(QStringLiteral("report"))).trimmed().split('\n');
        // Four lines: where fds 0, 1 and 2 lead, then the session id.
        ASSERT_EQ(report.size(), 4);
        const QByteArray output = withLog ? QFile::encodeName(log) : QByteArray("/dev/null");
        // Standard input always leads to `/dev/null`. Standard output and error go to the log when
        // one is given, else to `/dev/null`.
        EXPECT_EQ(report.at(0), QByteArray("/dev/null"));
        EXPECT_EQ(report.at(1), output);
        EXPECT_EQ(report.at(2), output);
        EXPECT_NE(report.at(3).trimmed(), ourSession);
        if (withLog) {
            // The log holds both streams, in the order they were written.
            EXPECT_EQ(awaitFile(log), QByteArray("to-out\nto-err\n"));
        }
    }
}

TEST(ProcessTest, ProgramsThatCannotRunAreNotStartedAndSayWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain"));
    const QString foreign = dir.filePath(QStringLiteral("foreign.exe"));
    for (const QString& path : {plain, foreign}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The same 64-byte content in both files: a fixed four-byte header followed by 60 zero
        // bytes.
        file.write(QByteArray("MZ\x90\x00", 4) + QByteArray(60, '\0'));
    }
    // `plain` has no execute permission. `foreign.exe` has it, but its content is not something
    // the system can run.
    ASSERT_TRUE(QFile::setPermissions(foreign, QFile::ReadOwner | QFile::ExeOwner));
    // A missing file, a file that is not executable, and one whose content cannot run: none of the
    // three may report a start.
    for (const QString& program : {dir.filePath(QStringLiteral("missing")), plain, foreign}) {
        SCOPED_TRACE(program.toStdString());
        const DetachedStart start = startDetachedProcess(program, {}, dir.path());
        EXPECT_FALSE(start.started());
        EXPECT_FALSE(start.errorText.isEmpty());
    }
}

}  // namespace
}  // namespace quillbox
