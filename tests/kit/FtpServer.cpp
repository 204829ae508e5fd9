/*
 * Starts the FTP server launcher as a child process for one test, reads back what it recorded, and
 * makes throwaway certificates with the openssl command line. The FtpServer constructor turns each
 * Options field into launcher switches through the helper functions below, creates the root
 * folder, and hands the full argument list to startPortServer, which yields the port. The launcher
 * writes a log, a command transcript and a transfer record into the temporary folder, beside root
 * rather than inside it. logText, commands and transfers reread those files on every call.
 * TlsCertificates makes its authority first, since every signed certificate needs that authority's
 * key.
 */
#include "kit/FtpServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "kit/PortServer.h"
#include "kit/TempHome.h"

namespace quillbox::test {
namespace {

QString launcherPath() {
    // The build supplies this path through the QUILLBOX_FTP_LAUNCHER macro; without that
    // definition this file does not compile.
    return QStringLiteral(QUILLBOX_FTP_LAUNCHER);
}

}  // namespace

std::vector<FtpServer::Account> FtpServer::defaultAccounts() {
    // The writing account comes first, then the read-only one. The readOnly flag is what later
    // makes the constructor pass --readonly instead of --user.
    return {{QString::fromLatin1(kUser), QString::fromLatin1(kPassword), false},
            {QString::fromLatin1(kReader), QString::fromLatin1(kReaderPassword), true}};
}

FtpServer::FtpServer() : FtpServer(Options{}) {}

namespace {

// The switches of the faults a receiving station must not trust the server on.
QStringList untrustedServerSwitches(const FtpServer::Options& options) {
    // Each fault is off by default and adds its switch only when set, so a default server passes
    // none of them.
    QStringList switches;
    if (options.restIgnored) {
        switches << QStringLiteral("--rest-ignored");
    }
    if (options.endlessRetr) {
        switches << QStringLiteral("--endless-retr");
    }
    if (options.failSecondStor) {
        switches << QStringLiteral("--fail-second-stor");
    }
    if (options.refuseProtP) {
        switches << QStringLiteral("--refuse-prot-p");
    }
    return switches;
}

}  // namespace

namespace {

// What the server offers of the protocol's optional parts.
QStringList offerSwitches(const FtpServer::Options& options) {
    QStringList switches;
    // These flags are inverted: they default to true and add a --no-... switch only when turned
    // off. A default server therefore offers MLSD, EPSV, renaming and resuming without any switch.
    if (!options.offerMlsd) {
        switches << QStringLiteral("--no-mlsd");
    }
    if (!options.offerEpsv) {
        switches << QStringLiteral("--no-epsv");
    }
    if (!options.offerRename) {
        switches << QStringLiteral("--no-rename");
    }
    if (!options.offerResume) {
        switches << QStringLiteral("--no-resume");
    }
    // An empty certificate path means plain FTP; otherwise the path goes to the launcher
    // unchanged.
    if (!options.tlsCertificate.isEmpty()) {
        switches << QStringLiteral("--tls-cert") << options.tlsCertificate;
    }
    return switches;
}

QStringList connectionSwitches(const FtpServer::Options& options) {
    QStringList switches;
    // Port 0 passes nothing and lets the launcher pick. A set port is how a replacement server
    // takes over the port of a stopped one.
    if (options.port != 0) {
        switches << QStringLiteral("--port") << QString::number(options.port);
    }
    // Zero or a negative number passes nothing, so the transfer is never cut.
    if (options.cutAfterBytes > 0) {
        switches << QStringLiteral("--cut-after") << QString::number(options.cutAfterBytes);
    }
    if (!options.pasvAddress.isEmpty()) {
        switches << QStringLiteral("--masquerade") << options.pasvAddress;
    }
    return switches;
}

// How the server lists folders and answers for what they hold.
QStringList listingSwitches(const FtpServer::Options& options) {
    QStringList switches;
    // Unlike most flags here, this one defaults to true, so a default server does pass
    // --list-local-times.
    if (options.listLocalTimes) {
        switches << QStringLiteral("--list-local-times");
    }
    if (options.mlsdDenied) {
        switches << QStringLiteral("--mlsd-denied");
    }
    // Each folder adds its own --deny-cwd pair, so two folders give four arguments.
    for (const QString& folder : options.deniedFolders) {
        switches << QStringLiteral("--deny-cwd") << folder;
    }
    // The default -1 sends nothing, so SIZE tells the truth; 0 is a real reply claiming zero
    // bytes.
    if (options.sizeReply >= 0) {
        switches << QStringLiteral("--size-reply") << QString::number(options.sizeReply);
    }
    switch (options.endlessListing) {
        case FtpServer::Options::Endless::No:
            break;
        case FtpServer::Options::Endless::Entries:
            switches << QStringLiteral("--endless-listing") << QStringLiteral("entries");
            break;
        case FtpServer::Options::Endless::Line:
            switches << QStringLiteral("--endless-listing") << QStringLiteral("line");
            break;
    }
    return switches;
}

}  // namespace

FtpServer::FtpServer(Options options) {
    // The root folder must exist before the launcher receives its path in --root.
    QDir(dir_.path()).mkpath(QStringLiteral("root"));
    // The log, transcript and transfer files sit beside root, not in it, so a client that lists or
    // stores files never meets them.
    QStringList args{launcherPath(),
                     QStringLiteral("--root"),
                     root(),
                     QStringLiteral("--log"),
                     dir_.filePath(QStringLiteral("server.log")),
                     QStringLiteral("--transcript"),
                     dir_.filePath(QStringLiteral("commands.txt")),
                     QStringLiteral("--transfers"),
                     dir_.filePath(QStringLiteral("transfers.txt"))};
    // Each account becomes one "name:password" argument after its switch, e.g. --readonly
    // reader:read-only for the default reader.
    for (const Account& account : options.accounts) {
        args << (account.readOnly ? QStringLiteral("--readonly") : QStringLiteral("--user"))
             << account.name + u':' + account.password;
    }
    args << offerSwitches(options) << connectionSwitches(options) << listingSwitches(options)
         << untrustedServerSwitches(options);
    if (options.silentAfterLogin) {
        args << QStringLiteral("--silent-after-login");
    }
    // Throttling is passed only for a positive rate; 0 leaves transfers unthrottled.
    if (options.bytesPerSecond > 0) {
        args << QStringLiteral("--rate") << QString::number(options.bytesPerSecond);
    }
    start(args);
}

void FtpServer::start(const QStringList& args) {
    // port_ stays 0 when startPortServer reports a failure, and isRunning relies on that.
    port_ = startPortServer(process_, args, "FTP server");
}

FtpServer::~FtpServer() {
    stop();
}

bool FtpServer::isRunning() const {
    // Both checks are needed: the port stays set after the process dies, and a running process
    // that never announced a port leaves port_ 0.
    return port_ != 0 && process_.state() == QProcess::Running;
}

QString FtpServer::root() const {
    return dir_.filePath(QStringLiteral("root"));
}

QString FtpServer::logText() const {
    QFile file(dir_.filePath(QStringLiteral("server.log")));
    // A log that cannot be opened, for example before the server wrote anything, reads as empty
    // text instead of failing the test.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

namespace {
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // SkipEmptyParts drops the empty piece after the final newline and any blank lines, so
    // "A\nB\n" gives two entries; a missing file gives none.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
}  // namespace

QStringList FtpServer::commands() const {
    return linesOf(dir_.filePath(QStringLiteral("commands.txt")));
}

QStringList FtpServer::transfers() const {
    return linesOf(dir_.filePath(QStringLiteral("transfers.txt")));
}

void FtpServer::pause() {
    // Signals go only to a running process, so a finished server's stale or zero PID is never
    // signalled.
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
    // The destructor also calls this after a test may already have done so, so a second call must
    // be harmless in stopPortServer.
    stopPortServer(process_);
}

namespace {

// Runs openssl with `args` in `folder`; its output, or a test failure.
QByteArray openssl(const QString& folder, const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), args);
    // A timeout after 30 seconds, a crash and a non-zero exit all count as failure. ADD_FAILURE
    // marks the test failed but lets it continue, so the caller gets empty output and carries on.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(u' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// Elliptic-curve keys: made in milliseconds, where RSA keys take a noticeable while.
const QStringList kNewKey{QStringLiteral("-newkey"), QStringLiteral("ec"),
                          QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                          QStringLiteral("-nodes")};

void joinFiles(const QString& folder, const QString& target, const QStringList& parts) {
    // Parts are appended in the given order, certificate before key in every caller. readAll
    // yields nothing for an unreadable part, so a missing part adds no bytes rather than stopping
    // the join.
    QFile out(folder + u'/' + target);
    if (!out.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << target.toStdString();
        return;
    }
    for (const QString& part : parts) {
        out.write(readAll(folder + u'/' + part));
    }
}

}  // namespace

TlsCertificates::TlsCertificates() {
    const QString folder = dir_.path();
    // The authority is made first because makeSigned signs with ca.pem and ca.key. Every
    // certificate here is valid for two days.
    openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewKey +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                    QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                    QStringLiteral("-days"), QStringLiteral("2"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=Test authority")});
    makeSigned(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1"));
    makeSigned(QStringLiteral("other"), QStringLiteral("DNS:other.example"));
    openssl(folder,
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewKey +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("self.key"),
                            QStringLiteral("-out"), QStringLiteral("self.crt"),
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                            QStringLiteral("subjectAltName=IP:127.0.0.1")});
    joinFiles(folder, QStringLiteral("self.pem"),
              {QStringLiteral("self.crt"), QStringLiteral("self.key")});
}

void TlsCertificates::makeSigned(const QString& name, const QString& subjectAltName) {
    const QString folder = dir_.path();
    // The key and request come first, then the extension file, then the signing run, which is the
    // only step that reads the .ext file.
    openssl(folder, QStringList{QStringLiteral("req")} + kNewKey +
                        QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                    QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
    QFile extensions(folder + u'/' + name + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write the extensions file";
        return;
    }
    extensions.write("subjectAltName=" + subjectAltName.toLatin1() + '\n');
    extensions.close();
    // -CAcreateserial creates the authority's serial file in the folder at the first signing, and
    // the second signing reuses it.
    openssl(folder,
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
             name + QStringLiteral(".ext"), QStringLiteral("-out"), name + QStringLiteral(".crt")});
    // For the name "server" this produces server.pem, the path server() returns.
    joinFiles(folder, name + QStringLiteral(".pem"),
              {name + QStringLiteral(".crt"), name + QStringLiteral(".key")});
}

// The accessors only build paths. The files exist only if every openssl run in the constructor
// succeeded.
QString TlsCertificates::authority() const {
    return dir_.filePath(QStringLiteral("ca.pem"));
}
QString TlsCertificates::server() const {
    return dir_.filePath(QStringLiteral("server.pem"));
}
QString TlsCertificates::otherName() const {
    return dir_.filePath(QStringLiteral("other.pem"));
}
QString TlsCertificates::selfSigned() const {
    return dir_.filePath(QStringLiteral("self.pem"));
}

QString TlsCertificates::fingerprint(const QString& pemFile) {
    // openssl runs in the certificate's own folder. On failure its output is empty, indexOf gives
    // -1, mid(0) keeps the empty bytes, and the result is an empty string.
    const QByteArray out =
        openssl(QFileInfo(pemFile).absolutePath(),
                {QStringLiteral("x509"), QStringLiteral("-in"), pemFile, QStringLiteral("-noout"),
                 QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
    // "sha256 Fingerprint=AB:CD:..."
    return QString::fromLatin1(out.mid(out.indexOf('=') + 1).trimmed());
}

}  // namespace quillbox::test
