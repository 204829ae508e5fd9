/*
 * Starts the command-line program built with the tests and reports how each run ended as a CliRun.
 * runCli feeds bytes through a pipe and keeps standard output and error apart; runCliAt only puts
 * the home option in front. runCliOnTerminal hands the program to a python3 script that gives it a
 * pseudo-terminal, so output and error arrive merged in out. Tests can call
 * pseudoTerminalsAvailable first to learn whether that path can work on the machine.
 */
#include "kit/CliRunner.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>

namespace quillbox::test {
namespace {

// Python's pty module gives the child a terminal; the script relays what the terminal shows,
// answers the prompt once, and ends with the child's exit status (99 when it did not exit).
const char* kTerminalScript = R"(
import os, pty, select, sys
prompt = os.environ["QUILLBOX_PROMPT"].encode()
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
    if prompt and not typed and prompt in shown:
        os.write(fd, os.environ["QUILLBOX_TYPED"].encode() + b"\n")
        typed = True
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 99)
)";

}  // namespace

// The path is fixed when the tests are compiled, through the QUILLBOX_CLI_PATH macro.
QString cliProgram() {
    return QStringLiteral(QUILLBOX_CLI_PATH);
}

CliRun runCli(const QStringList& arguments, const QByteArray& input) {
    QProcess cli;
    cli.start(cliProgram(), arguments);
    cli.write(input);
    // Closing the write side gives the program end of file once the input is used up; a program
    // reading standard input to its end would otherwise wait until the timeout.
    cli.closeWriteChannel();
    // Long enough for a sanitized build on a busy machine; a hung command still ends the test.
    if (!cli.waitForFinished(120000)) {
        ADD_FAILURE() << "quillbox-cli did not finish: " << cli.errorString().toStdString();
        // After a timeout the program is killed and reaped before the QProcess goes out of scope;
        // exitStatus then reports a crash, so status becomes -1.
        cli.kill();
        cli.waitForFinished();
    }
    const bool normal = cli.exitStatus() == QProcess::NormalExit;
    return {normal ? cli.exitCode() : -1, QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

CliRun runCliAt(const QString& home, const QStringList& arguments, const QByteArray& input) {
    return runCli(QStringList{QStringLiteral("--home"), home} + arguments, input);
}

CliRun runCliOnTerminal(const QStringList& arguments, const QString& prompt, const QString& typed) {
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLBOX_PROMPT"), prompt);
    environment.insert(QStringLiteral("QUILLBOX_TYPED"), typed);
    terminal.setProcessEnvironment(environment);
    // With python3 -c, sys.argv[0] is "-c", so the script's sys.argv[1:] is the program followed
    // by its arguments, which it passes to execv.
    terminal.start(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral("-c"), QString::fromLatin1(kTerminalScript), cliProgram()} +
            arguments);
    // The 150-second limit leaves room for the script's own 110-second silence limit to kill the
    // child and report 99 first.
    if (!terminal.waitForFinished(150000)) {
        ADD_FAILURE() << "the terminal run did not finish";
        terminal.kill();
        terminal.waitForFinished();
    }
    return {terminal.exitCode(), QString::fromUtf8(terminal.readAllStandardOutput()),
            QString::fromUtf8(terminal.readAllStandardError())};
}

bool pseudoTerminalsAvailable() {
    // Opening a master, granting, unlocking and then opening the slave by name checks each step a
    // pty.fork needs; a machine without /dev/pts fails at the last one.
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

}  // namespace quillbox::test
