/*
 * Runs dcmqrscp as a test peer. The constructor copies the given files into folder/db, indexes
 * them with dcmqridx, and writes folder/dcmqrscp.cfg with a free port, its own AE title and an
 * optional station entry. It then starts the server with merged output logged to
 * folder/dcmqrscp.log and waits until the server accepts connections. Any failed step returns
 * early with ready_ still false, so callers must check isReady() first.
 */
#include "kit/PacsPeers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "kit/DicomReceivers.h"
#include "kit/Files.h"

namespace quillbox::test {

namespace {

// Listening on port 0 lets the system pick a free port, and the server closes on return, which
// frees that port for dcmqrscp. The result is 0 if listening fails.
quint16 unusedPort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

}  // namespace

bool awaitListening(quint16 port, const QProcess& process) {
    const QDeadlineTimer deadline(30000);
    // Each pass opens a new socket, waits up to 500 ms, then sleeps 50 ms. A process that has
    // already exited ends the wait at once, not after 30 s.
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

DcmqrscpFixture::DcmqrscpFixture(const QString& folder, const QString& aeTitle,
                                 const Station& station, const QStringList& files)
    : aeTitle_(aeTitle) {
    const QString storage = folder + QStringLiteral("/db");
    QDir().mkpath(storage);
    QStringList indexed{storage};
    for (const QString& file : files) {
        const QString copy = storage + u'/' + QFileInfo(file).fileName();
        // QFile::copy does not overwrite an existing file, so two inputs with the same file name
        // fail here.
        if (!QFile::copy(file, copy)) {
            ADD_FAILURE() << "cannot copy " << file.toStdString() << " for dcmqrscp";
            return;
        }
        indexed << copy;
    }
    if (!runDicomTool(QStringLiteral("dcmqridx"), indexed)) {
        return;
    }
    port_ = unusedPort();
    const QString hosts = station.aeTitle.isEmpty()
                              ? QString()
                              : QStringLiteral("station = (%1, 127.0.0.1, %2)\n")
                                    .arg(station.aeTitle)
                                    .arg(station.port);
    // Filling %2, %3 and %4 in one arg() call stops a % inside the host line, title or path from
    // being read as a placeholder.
    const QString config =
        QStringLiteral(
            "NetworkTCPPort = %1\nMaxPDUSize = 16384\nMaxAssociations = 4\n\n"
            "HostTable BEGIN\n%2HostTable END\n\nVendorTable BEGIN\nVendorTable END\n\n"
            "AETable BEGIN\n%3 %4 RW (500, 1024mb) ANY\nAETable END\n")
            .arg(port_)
            .arg(hosts, aeTitle_, storage);
    const QString configFile = writeFile(folder + QStringLiteral("/dcmqrscp.cfg"), config.toUtf8());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(folder + QStringLiteral("/dcmqrscp.log"));
    // One child per association: the single-process mode of Debian 12's build crashes after
    // the first association is released.
    process_.start(QStringLiteral("dcmqrscp"), {QStringLiteral("--config"), configFile});
    ready_ = process_.waitForStarted(30000) && awaitListening(port_, process_);
}

DcmqrscpFixture::~DcmqrscpFixture() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

}  // namespace quillbox::test
