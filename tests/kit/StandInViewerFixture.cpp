#include "kit/StandInViewerFixture.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

namespace quillbox::test {
namespace {

// True while `pid` is a live process (a zombie counts as gone).
bool isAlive(qint64 pid) {
    // Signal 0 only checks that the process exists and may be signalled.
    if (::kill(static_cast<pid_t>(pid), 0) != 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The state letter follows ") " after the command name, which may itself hold parentheses,
    // hence the last ')'. Example: "42 (a) b) Z ..." finds Z. A line without ')' counts as alive.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

}  // namespace

quint16 freeLoopbackPort() {
    QTcpServer server;
    // Port 0 lets the OS choose. The server closes on return, so nothing listens on the port
    // afterwards; 0 means listening failed.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return server.serverPort();
}

QString standInViewerProgram() {
    return QStringLiteral(QUILLBOX_STANDIN_VIEWER);
}

StandInViewerFixture::StandInViewerFixture(const QString& folder)
    : StandInViewerFixture(folder, Options{}) {}

StandInViewerFixture::StandInViewerFixture(const QString& folder, const Options& options)
    : folder_(folder), aeTitle_(options.aeTitle), port_(freeLoopbackPort()) {
    QStringList args{QStringLiteral("create"), folder,
                     QStringLiteral("--port"), QString::number(port_),
                     QStringLiteral("--aet"),  aeTitle_};
    if (options.refuse) {
        args << QStringLiteral("--refuse");
    }
    if (options.responseDelayMs > 0) {
        args << QStringLiteral("--response-delay") << QString::number(options.responseDelayMs);
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(standInViewerProgram(), args);
    // Creation may take up to 60 s; on failure ready_ stays false and the tool's output goes into
    // the test failure.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        ADD_FAILURE() << "stand-in viewer not created: " << tool.readAll().toStdString()
                      << tool.errorString().toStdString();
        return;
    }
    // A port of 0 from freeLoopbackPort also leaves the fixture not ready.
    ready_ = port_ != 0;
}

StandInViewerFixture::~StandInViewerFixture() {
    stop();
}

bool StandInViewerFixture::start() {
    // Started detached with the folder as working directory, so no QProcess owns it and stop must
    // find it through its pid file.
    if (!QProcess::startDetached(QDir(folder_).filePath(QStringLiteral("Viewer.exe")), {},
                                 folder_)) {
        return false;
    }
    const QString listening = QStringLiteral("I: listening on port %1\n").arg(port_);
    QDeadlineTimer deadline(10000);
    // Polls every 10 ms, for up to 10 s, for the exact listening line with this fixture's port.
    while (!logText().contains(listening)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

void StandInViewerFixture::stop() {
    QFile pidFile(QDir(folder_).filePath(QStringLiteral("viewer.pid")));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        return;
    }
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    pidFile.close();
    // Removing the file makes a second stop return at the open above.
    pidFile.remove();
    // Skips 0, which an unparsable file also gives and which kill would send to this process
    // group, and 1, which is init.
    if (pid < 2) {
        return;
    }
    // Not our child (the viewer starts detached), so waitpid cannot wait for it; a pidfd can.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // The pidfd was opened before SIGTERM, so it still refers to this process. It becomes readable
    // when the process ends; if that takes over 5 s, the process is killed.
    if (pidfd >= 0) {
        pollfd exited{pidfd, POLLIN, 0};
        if (::poll(&exited, 1, 5000) != 1) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        ::close(pidfd);
        return;
    }
    // Kernels without pidfd: ask until it is gone, and make sure after a while.
    QDeadlineTimer deadline(5000);
    // Polls every 5 ms for up to 5 s, then kills what is still alive.
    while (isAlive(pid) && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    if (isAlive(pid)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

QStringList StandInViewerFixture::receivedImages() const {
    QDir images(QDir(folder_).filePath(QStringLiteral("Images")));
    QStringList paths;
    for (const QString& name :
         images.entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name)) {
        paths << images.filePath(name);
    }
    return paths;
}

QString StandInViewerFixture::logText() const {
    QFile log(QDir(folder_).filePath(QStringLiteral("viewer.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(log.readAll());
}

QStringList StandInViewerFixture::logErrors() const {
    QStringList errors;
    for (const QString& line : logText().split(u'\n')) {
        // The split keeps a trailing empty line after the last newline, which never matches these
        // prefixes.
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("F: "))) {
            errors << line;
        }
    }
    return errors;
}

}  // namespace quillbox::test
