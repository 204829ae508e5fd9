#include "platform/Process.h"

#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>

namespace quillbox {
namespace {
// Short enough that the window's events are handled at the pace EventPump expects.
constexpr int kWaitSliceMs = 20;
}  // namespace

ProcessOutcome runProcess(const QString& program, const QStringList& arguments,
                          const std::function<void()>& whileWaiting) {
    ProcessOutcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // A new session has no controlling terminal: programs that read a password from /dev/tty
    // (unzip does when its password is wrong or empty) fail at once.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        outcome.errorText = process.errorString();
        return outcome;
    }
    outcome.started = true;
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(kWaitSliceMs)) {
            break;
        }
        outcome.output += process.readAll();
        if (whileWaiting) {
            whileWaiting();
        }
    }
    outcome.output += process.readAll();
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = outcome.crashed ? -1 : process.exitCode();
    return outcome;
}

DetachedStart startDetachedProcess(const QString& program, const QStringList& arguments,
                                   const QString& workingFolder, const QString& outputFile) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    const QString output = outputFile.isEmpty() ? QProcess::nullDevice() : outputFile;
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardErrorFile(output, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid < 1) {
        return {0, process.errorString()};
    }
    return {pid, {}};
}

QString findProgramOnPath(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

}  // namespace quillbox
