/*
 * Starts a per-test SFTP server process and makes the SSH keys it needs with ssh-keygen. The
 * constructor creates the host key and takes its fingerprint in the temporary folder, creates the
 * root folder, and launches the launcher with one flag per option that is set. It keeps the port
 * that startPortServer returns; the destructor and stop end the process through stopPortServer.
 * ssh-keygen failures are recorded as non-fatal test failures and give empty output.
 */
#include "kit/SftpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "kit/PortServer.h"

namespace quillbox::test {
namespace {

QByteArray runSshKeygen(const QStringList& arguments) {
    QProcess process;
    // Merged channels put ssh-keygen's error text into the failure message as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/ssh-keygen"), arguments);
    // Waits at most 30 s; a timeout, a crash or a nonzero exit code all count as failure.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "ssh-keygen failed: " << process.readAll().toStdString();
        return {};
    }
    return process.readAll();
}

}  // namespace

QString makeSshKey(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    runSshKeygen({QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                  QStringLiteral("-N"), QString(), QStringLiteral("-C"), name, QStringLiteral("-f"),
                  path});
    return path;
}

QString sshFingerprint(const QString& keyFile) {
    // "256 SHA256:... comment (ED25519)"
    const QByteArray line = runSshKeygen({QStringLiteral("-l"), QStringLiteral("-E"),
                                          QStringLiteral("sha256"), QStringLiteral("-f"), keyFile});
    // Field 1 of the space-separated line is the "SHA256:..." part; a failed run gives an empty
    // string.
    return QString::fromLatin1(line).section(u' ', 1, 1);
}

SftpServer::SftpServer() : SftpServer(Options{}) {}

SftpServer::SftpServer(Options options) {
    // The key is made before launch because its path goes on the command line.
    const QString hostKey = makeSshKey(dir_.path(), QStringLiteral("host_key"));
    fingerprint_ = sshFingerprint(hostKey);
    QDir().mkpath(root());
    QStringList args = {QStringLiteral(QUILLBOX_SFTP_LAUNCHER),
                        QStringLiteral("--root"),
                        root(),
                        QStringLiteral("--host-key"),
                        hostKey,
                        QStringLiteral("--user"),
                        QLatin1String(kUser),
                        QStringLiteral("--password"),
                        QLatin1String(kPassword),
                        QStringLiteral("--log"),
                        dir_.filePath(QStringLiteral("server.log"))};
    // Each option reaches the server only when it is set, so defaults add no flags.
    if (!options.authorizedKey.isEmpty()) {
        args << QStringLiteral("--authorized-key") << options.authorizedKey;
    }
    if (options.cutAfterBytes > 0) {
        args << QStringLiteral("--cut-after") << QString::number(options.cutAfterBytes);
    }
    if (options.bytesPerSecond > 0) {
        args << QStringLiteral("--rate") << QString::number(options.bytesPerSecond);
    }
    if (options.growOnRead > 0) {
        args << QStringLiteral("--grow-on-read") << QString::number(options.growOnRead);
    }
    if (options.port != 0) {
        args << QStringLiteral("--port") << QString::number(options.port);
    }
    if (options.refuseSshRsa) {
        args << QStringLiteral("--refuse-ssh-rsa");
    }
    port_ = startPortServer(process_, args, "SFTP server");
}

SftpServer::~SftpServer() {
    stop();
}

bool SftpServer::isRunning() const {
    // A port of 0 means the start gave no port.
    return port_ != 0 && process_.state() == QProcess::Running;
}

QString SftpServer::root() const {
    return dir_.filePath(QStringLiteral("root"));
}

QString SftpServer::logText() const {
    QFile file(dir_.filePath(QStringLiteral("server.log")));
    // A missing or unreadable log reads as empty.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void SftpServer::stop() {
    stopPortServer(process_);
}

}  // namespace quillbox::test
