#include "kit/FtpServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>

namespace quillbox::test {
namespace {

QString launcherPath() {
    return QStringLiteral(QUILLBOX_FTP_LAUNCHER);
}

}  // namespace

std::vector<FtpServer::Account> FtpServer::defaultAccounts() {
    return {{QString::fromLatin1(kUser), QString::fromLatin1(kPassword), false},
            {QString::fromLatin1(kReader), QString::fromLatin1(kReaderPassword), true}};
}

FtpServer::FtpServer() : FtpServer(Options{}) {}

FtpServer::FtpServer(Options options) {
    QDir(dir_.path()).mkpath(QStringLiteral("root"));
    QStringList args{launcherPath(),
                     QStringLiteral("--root"),
                     root(),
                     QStringLiteral("--log"),
                     dir_.filePath(QStringLiteral("server.log")),
                     QStringLiteral("--transcript"),
                     dir_.filePath(QStringLiteral("commands.txt"))};
    for (const Account& account : options.accounts) {
        args << (account.readOnly ? QStringLiteral("--readonly") : QStringLiteral("--user"))
             << account.name + u':' + account.password;
    }
    if (!options.offerMlsd) {
        args << QStringLiteral("--no-mlsd");
    }
    if (!options.offerEpsv) {
        args << QStringLiteral("--no-epsv");
    }
    if (!options.offerRename) {
        args << QStringLiteral("--no-rename");
    }
    if (!options.pasvAddress.isEmpty()) {
        args << QStringLiteral("--masquerade") << options.pasvAddress;
    }
    if (options.bytesPerSecond > 0) {
        args << QStringLiteral("--rate") << QString::number(options.bytesPerSecond);
    }
    // The Debian interpreter: the first python3 on PATH may lack pyftpdlib.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "FTP server did not start: " << process_.errorString().toStdString();
        return;
    }
    // The launcher prints the port once it listens.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(15000)) {
            ADD_FAILURE() << "FTP server printed no port: "
                          << process_.readAllStandardError().toStdString();
            stop();
            return;
        }
    }
    bool ok = false;
    const uint port = process_.readLine().trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        ADD_FAILURE() << "FTP server printed no valid port";
        stop();
        return;
    }
    port_ = quint16(port);
}

FtpServer::~FtpServer() {
    stop();
}

bool FtpServer::isRunning() const {
    return port_ != 0 && process_.state() == QProcess::Running;
}

QString FtpServer::root() const {
    return dir_.filePath(QStringLiteral("root"));
}

QString FtpServer::logText() const {
    QFile file(dir_.filePath(QStringLiteral("server.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QStringList FtpServer::commands() const {
    QFile file(dir_.filePath(QStringLiteral("commands.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void FtpServer::pause() {
    if (process_.state() == QProcess::Running) {
        ::kill(pid_t(process_.processId()), SIGSTOP);
    }
}

void FtpServer::resume() {
    if (process_.state() == QProcess::Running) {
        ::kill(pid_t(process_.processId()), SIGCONT);
    }
}

void FtpServer::stop() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    // QProcess::kill sends SIGKILL to this child's PID only.
    process_.kill();
    process_.waitForFinished(10000);
}

}  // namespace quillbox::test
