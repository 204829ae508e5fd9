#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillbox::test {

// Starts one of the kit's Python servers (Debian's /usr/bin/python3 with `args`: the first
// python3 on PATH may lack the server's library) and reads the port it prints once it
// listens. Returns the port, or 0 after adding a test failure that names `what` and stopping
// the process.
quint16 startPortServer(QProcess& process, const QStringList& args, const char* what);

// Ends a server started so: SIGKILL to this child's PID only, then waits for it.
void stopPortServer(QProcess& process);

}  // namespace quillbox::test
