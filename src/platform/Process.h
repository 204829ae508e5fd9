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

// Starts `program` detached (it outlives us) in `workingFolder`; returns its process id, or
// nullopt when it could not be started.
std::optional<qint64> startDetachedProcess(const QString& program, const QStringList& arguments,
                                           const QString& workingFolder);

// The first executable named `name` on PATH, or the empty text.
QString findProgramOnPath(const QString& name);

}  // namespace quillbox
