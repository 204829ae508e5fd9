#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillbox {

// How a child process that was waited for ended.
struct ProcessOutcome {
    bool started = false;  // false: the program could not be started at all
    bool crashed = false;  // ended by a signal; exitCode is then meaningless
    int exitCode = -1;     // valid when started and not crashed
    QByteArray output;     // standard output and standard error, merged
    QString errorText;     // the start failure, when not started
};

// Runs `program` with `arguments` passed as they are (no shell, so spaces and quotes in paths
// need no care) and waits for exactly that child to end. `whileWaiting` is called between
// short waits so the caller can keep its window alive; it may be empty. The child gets no
// standard input and no controlling terminal, so a program that would prompt fails instead
// of hanging.
ProcessOutcome runProcess(const QString& program, const QStringList& arguments,
                          const std::function<void()>& whileWaiting = {});

// How starting a detached program went.
struct DetachedStart {
    qint64 processId = 0;  // valid when started
    QString errorText;     // why it could not be started, when not started

    bool started() const { return processId > 0; }
};

// Starts `program` detached in `workingFolder`: it outlives us, in a session of its own, with
// /dev/null as standard input, and its standard output and error appended to `outputFile`
// (/dev/null when empty). It holds nothing of ours open, so a command whose output is read
// to its end (`x=$(quillbox-cli ...)`, a pipe into `tee`) ends while the program runs on.
DetachedStart startDetachedProcess(const QString& program, const QStringList& arguments,
                                   const QString& workingFolder, const QString& outputFile = {});

// The first executable named `name` on PATH, or the empty text.
QString findProgramOnPath(const QString& name);

}  // namespace quillbox
