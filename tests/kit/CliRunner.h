#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillbox::test {

// How one run of quillbox-cli ended.
struct CliRun {
    int status = -1;  // the exit status; -1 when it crashed or did not finish
    QString out;
    QString err;
};

// Runs the quillbox-cli of the build with `arguments`, `input` on its standard input, and
// waits for it to end.
CliRun runCli(const QStringList& arguments, const QByteArray& input = {});

// The same with "--home HOME" in front: the program folder of a test.
CliRun runCliAt(const QString& home, const QStringList& arguments, const QByteArray& input = {});

// Runs quillbox-cli on a pseudo-terminal of its own (standard input, output and error), types
// `typed` and a line end when the terminal shows `prompt` (nothing when `prompt` is empty),
// and returns in `out` everything the terminal showed.
CliRun runCliOnTerminal(const QStringList& arguments, const QString& prompt = {},
                        const QString& typed = {});

// Whether this machine can give a process a terminal (a chroot without /dev/pts cannot).
bool pseudoTerminalsAvailable();

// The quillbox-cli of the build.
QString cliProgram();

}  // namespace quillbox::test
