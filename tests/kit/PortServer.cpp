/*
 * Starts a Python server child and reads its port from the first line it prints. Each failure
 * becomes a test failure, and the child is stopped.
 */
#include "kit/PortServer.h"

#include <gtest/gtest.h>

namespace quillbox::test {

quint16 startPortServer(QProcess& process, const QStringList& args, const char* what) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << what << " did not start: " << process.errorString().toStdString();
        return 0;
    }
    // Waits in 20 s steps until a whole line is buffered. Separate channels keep stderr out of
    // that line and leave it for the failure message.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(20000)) {
            ADD_FAILURE() << what
                          << " printed no port: " << process.readAllStandardError().toStdString();
            stopPortServer(process);
            return 0;
        }
    }
    bool ok = false;
    const uint port = process.readLine().trimmed().toUInt(&ok);
    // Rejects text that is not a number, as well as 0 and anything above 65535, before narrowing
    // to quint16.
    if (!ok || port == 0 || port > 65535) {
        ADD_FAILURE() << what << " printed no valid port";
        stopPortServer(process);
        return 0;
    }
    return quint16(port);
}

void stopPortServer(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.kill();
    process.waitForFinished(10000);
}

}  // namespace quillbox::test
