/*
 * Tests `FtpSession` over SFTP against a local test SFTP server: round trips, failures and their
 * wording, key logins, and host-key trust. It also covers retrying broken transfers, cancelling
 * from the progress callback, reusing one login per session, and refusing bad libcurl options.
 * `SftpHome` gives each test its own HOME and per-user store, so `~/.ssh/known_hosts` and kept
 * host keys start empty. `sftpLogin` builds a password login with short timeouts. Each test then
 * checks the server's root folder, its log and the text of any `FtpFailure`.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

#include "FtpLoginFor.h"
#include "kit/Failures.h"
#include "kit/FtpServer.h"
#include "kit/SftpServer.h"
#include "kit/TempHome.h"
#include "platform/FtpSession.h"
#include "platform/UserStore.h"

namespace quillbox {
namespace {

using test::binaryBytes;
using test::SftpServer;

// A home folder of its own (for ~/.ssh/known_hosts) and a fresh per-user store.
class SftpHome {
  public:
    // Members are built in declaration order, so the store and the temporary folder exist before
    // HOME is pointed at that folder.
    SftpHome() : oldHome_(qgetenv("HOME")) {
        qputenv("HOME", home_.path().toLocal8Bit());
        // Makes `~/.ssh` exist so that tests can write `known_hosts` or keys into it directly.
        QDir().mkpath(home_.filePath(QStringLiteral(".ssh")));
    }
    // Puts the previous HOME back before `home_` removes the temporary folder.
    ~SftpHome() { qputenv("HOME", oldHome_); }
    QString path(const QString& relative) const { return home_.filePath(relative); }

  private:
    test::TempHome store_;
    QTemporaryDir home_;
    QByteArray oldHome_;
};

// Pass `""` for key logins. The 50 ms first retry pause keeps the broken-transfer test fast.
FtpLogin sftpLogin(const SftpServer& server, const char* password = SftpServer::kPassword) {
    FtpLogin login;
    login.transport = Transport::Sftp;
    login.host = QStringLiteral("127.0.0.1");
    login.port = server.port();
    login.user = QString::fromUtf8(SftpServer::kUser);
    login.password = QString::fromUtf8(password);
    login.connectTimeout = std::chrono::seconds(10);
    login.idleTimeout = std::chrono::seconds(20);
    login.firstRetryPause = std::chrono::milliseconds(50);
    return login;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of a listing's "ls -l" lines (the last field; the test names hold no spaces).
QStringList namesIn(const FtpListing& listing) {
    QStringList names;
    for (const QString& line : listing.lines()) {
        // `section(u' ', -1)` keeps the last space-separated field, so a folder named "study one"
        // shows as "one".
        names << line.section(u' ', -1);
    }
    // Sorted, so comparisons do not depend on the order the server lists entries.
    names.sort();
    return names;
}

TEST(SftpSession, RoundTripInTheUserFolderBelowTheLoginFolder) {
    SftpHome home;
    SftpServer server;
    ASSERT_TRUE(server.isRunning());
    FtpSession sftp(sftpLogin(server));
    const FtpDirectorySteps steps{{QStringLiteral("upload"), QStringLiteral("upload/me_AT_x")},
                                  QStringLiteral("upload/me_AT_x")};
    // 300,007 bytes.
    const QByteArray bytes = binaryBytes(300 * 1000 + 7);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    qint64 seen = 0;
    ASSERT_TRUE(sftp.uploadAndRename(QStringLiteral("pkg.zip.part"), QStringLiteral("pkg.zip"),
                                     source, steps, [&](qint64 moved) { seen = moved; }));
    EXPECT_EQ(readFile(server.root() + QStringLiteral("/upload/me_AT_x/pkg.zip")), bytes);
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/upload/me_AT_x/pkg.zip.part")));
    // `seen` holds the last progress value reported, which must never exceed the file's size.
    EXPECT_LE(seen, qint64(bytes.size()));

    QDir(server.root()).mkpath(QStringLiteral("upload/me_AT_x/study one"));
    const FtpListing listing = sftp.list({{}, QStringLiteral("upload/me_AT_x")});
    // The listing is `ls -l` style text, not a machine-readable form.
    EXPECT_FALSE(listing.machineReadable);
    // Files and folders with sizes, as an FTP LIST gives them, without "." and "..".
    EXPECT_EQ(namesIn(listing), QStringList({QStringLiteral("one"), QStringLiteral("pkg.zip")}))
        << listing.raw.toStdString();
    const QStringList lines = listing.lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("pkg.zip")).value(0).startsWith(u'-'));
    EXPECT_TRUE(lines.filter(QStringLiteral("pkg.zip"))
                    .value(0)
                    .contains(u' ' + QString::number(bytes.size()) + u' '));
    EXPECT_TRUE(lines.filter(QStringLiteral("study one")).value(0).startsWith(u'd'));

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The file name is resolved inside the folder that the steps name.
    sftp.download(QStringLiteral("pkg.zip"), sink, {{}, QStringLiteral("upload/me_AT_x")});
    EXPECT_EQ(sink.data(), bytes);

    sftp.rename(QStringLiteral("pkg.zip"), QStringLiteral("b.zip"),
                {{}, QStringLiteral("upload/me_AT_x")});
    // Removes by a path from the login folder, where the rename used the steps' folder.
    sftp.remove(QStringLiteral("upload/me_AT_x/b.zip"));
    EXPECT_TRUE(
        QDir(server.root() + QStringLiteral("/upload/me_AT_x")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(
        sftp.currentDirectory({{}, QStringLiteral("upload")}).endsWith(QStringLiteral("/upload")));
}

TEST(SftpSession, FailuresAreClearAndLeaveNothingBehind) {
    SftpHome home;
    SftpServer server;
    ASSERT_TRUE(server.isRunning());
    struct Case {
        const char* label;
        const char* password;
        QString folder;
        // The libcurl code the failure must carry.
        int curlCode;
    };
    const Case cases[] = {
        {"wrong password", "wrong", QString(), 67 /* CURLE_LOGIN_DENIED */},
        {"folder that does not exist", SftpServer::kPassword, QStringLiteral("nowhere"),
         78 /* CURLE_REMOTE_FILE_NOT_FOUND */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FtpSession sftp(sftpLogin(server, c.password));
        const auto failure = test::failureOf<FtpFailure>([&] { sftp.list({{}, c.folder}); });
        ASSERT_TRUE(failure) << "listed";
        EXPECT_EQ(failure->curlCode(), c.curlCode) << failure->error().description.toStdString();
        // The password must not leak into the failure text or the server's log.
        EXPECT_FALSE(failure->error().description.contains(QLatin1String(SftpServer::kPassword)));
        if (!c.folder.isEmpty()) {
            // A missing folder is reported as the refused directory.
            EXPECT_EQ(failure->refusedDirectory(), c.folder);
        }
    }
    EXPECT_FALSE(server.logText().contains(QLatin1String(SftpServer::kPassword)));
    EXPECT_TRUE(server.logText().contains(QStringLiteral("password radiology refused")));
}

TEST(SftpSession, AKeyFileLogsInWithoutAPassword) {
    SftpHome home;
    const QString key =
        test::makeSshKey(home.path(QStringLiteral(".ssh")), QStringLiteral("id_quillbox"));
    // This key is made outside `~/.ssh` and is not authorized on the server.
    const QString otherKey = test::makeSshKey(home.path(QString()), QStringLiteral("other"));
    SftpServer::Options options;
    options.authorizedKey = key + QStringLiteral(".pub");
    SftpServer server(options);
    ASSERT_TRUE(server.isRunning());
    // An empty password, so only the key can get the login in.
    FtpLogin login = sftpLogin(server, "");
    login.keyFile = key;
    FtpSession(login).createDirectory(QStringLiteral("made"));
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/made")).isDir());
    EXPECT_TRUE(server.logText().contains(QStringLiteral("publickey radiology accepted")));

    login.keyFile = otherKey;
    const auto failure = test::failureOf<FtpFailure>(
        [&] { FtpSession(login).createDirectory(QStringLiteral("other")); });
    ASSERT_TRUE(failure) << "a key the server does not know logged in";
    // An unknown key is reported as a refused login, 67, the same code as a wrong password.
    EXPECT_EQ(failure->curlCode(), 67) << failure->error().description.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/other")));
}

TEST(SftpSession, TheFirstHostKeyIsKeptAndAnotherRefusedBeforeTheLogin) {
    SftpHome home;
    auto server = std::make_unique<SftpServer>();
    ASSERT_TRUE(server->isRunning());
    const quint16 port = server->port();
    const QString first = server->hostKeyFingerprint();
    // First contact keeps the server's host key in the per-user store.
    FtpSession(sftpLogin(*server)).createDirectory(QStringLiteral("a"));
    EXPECT_EQ(keptHostKey(QStringLiteral("127.0.0.1"), port), first);
    // A second session accepts the kept key again.
    FtpSession(sftpLogin(*server)).createDirectory(QStringLiteral("b"));

    // Stops the first server so the impostor can take the same port with a different host key.
    server.reset();
    SftpServer::Options options;
    options.port = port;
    SftpServer impostor(options);
    ASSERT_TRUE(impostor.isRunning());
    const QString second = impostor.hostKeyFingerprint();
    ASSERT_NE(first, second);
    const auto failure = test::failureOf<FtpFailure>(
        [&] { FtpSession(sftpLogin(impostor)).createDirectory(QStringLiteral("c")); });
    ASSERT_TRUE(failure) << "a changed host key was accepted";
    const QString text = failure->error().description;
    // The failure must name both the kept fingerprint and the one now offered.
    EXPECT_TRUE(text.contains(first)) << text.toStdString();
    EXPECT_TRUE(text.contains(second)) << text.toStdString();
    // The impostor never saw the account, let alone the password.
    EXPECT_FALSE(impostor.logText().contains(QStringLiteral("radiology")))
        << impostor.logText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(impostor.root() + QStringLiteral("/c")));
    // A refused key must not replace the kept one.
    EXPECT_EQ(keptHostKey(QStringLiteral("127.0.0.1"), port), first);

    // A key the user's known_hosts lists for the server is honoured over the kept one.
    QFile knownHosts(home.path(QStringLiteral(".ssh/known_hosts")));
    ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
    // A `known_hosts` entry for a non-default port is written as `[host]:port` followed by the
    // public key line.
    knownHosts.write("[127.0.0.1]:" + QByteArray::number(port) + ' ' +
                     readFile(impostor.hostKeyFile() + QStringLiteral(".pub")).trimmed() + '\n');
    knownHosts.close();
    // Logs in to the impostor whose key `known_hosts` now lists, even though the kept key differs.
    FtpSession(sftpLogin(impostor)).createDirectory(QStringLiteral("d"));
    EXPECT_TRUE(QFileInfo(impostor.root() + QStringLiteral("/d")).isDir());
}

// An RSA user key against a server that refuses SHA-1 signatures, as OpenSSH 8.8 and later
// do: the refusal says why and what to do, where the same key logs in to a server that
// accepts ssh-rsa.
TEST(SftpSession, AnRsaKeyRefusedForItsSha1SignatureSaysWhatToDo) {
    SftpHome home;
    const QString key = home.path(QStringLiteral("id_rsa"));
    QProcess keygen;
    keygen.start(
        QStringLiteral("/usr/bin/ssh-keygen"),
        {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
         QStringLiteral("2048"), QStringLiteral("-N"), QString(), QStringLiteral("-f"), key});
    ASSERT_TRUE(keygen.waitForFinished(60000));
    ASSERT_EQ(keygen.exitCode(), 0);
    // Runs the accepting server first; there the same key must log in.
    for (const bool refuseSshRsa : {false, true}) {
        SCOPED_TRACE(refuseSshRsa ? "ssh-rsa refused" : "ssh-rsa accepted");
        SftpServer::Options options;
        options.authorizedKey = key + QStringLiteral(".pub");
        options.refuseSshRsa = refuseSshRsa;
        SftpServer server(options);
        ASSERT_TRUE(server.isRunning());
        FtpLogin login = sftpLogin(server, "");
        login.keyFile = key;
        const auto failure = test::failureOf<FtpFailure>(
            [&] { FtpSession(login).createDirectory(QStringLiteral("made")); });
        EXPECT_EQ(QFileInfo(server.root() + QStringLiteral("/made")).isDir(), !refuseSshRsa);
        if (!refuseSshRsa) {
            EXPECT_FALSE(failure) << failure->error().description.toStdString();
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->curlCode(), 67);
        const QString text = failure->error().description;
        // The message must name the key file and what to do about it.
        EXPECT_TRUE(text.contains(key + QStringLiteral(" is an RSA key"))) << text.toStdString();
        EXPECT_TRUE(
            text.contains(QStringLiteral("Use an ed25519 or ECDSA key, or let the server "
                                         "accept ssh-rsa")))
            << text.toStdString();
        EXPECT_TRUE(server.logText().contains(QStringLiteral("ssh-rsa refused")));
    }
}

// The user's known_hosts names another key for the server before this station ever reached
// it: the offered key is refused on first contact, not kept as the server's.
TEST(SftpSession, AHostKeyThatKnownHostsContradictsIsRefusedOnFirstContact) {
    SftpHome home;
    SftpServer server;
    ASSERT_TRUE(server.isRunning());
    // A key that is not the server's, listed in `known_hosts` before this station has kept any key
    // for it.
    const QString listed = test::makeSshKey(home.path(QString()), QStringLiteral("listed"));
    QFile knownHosts(home.path(QStringLiteral(".ssh/known_hosts")));
    ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
    knownHosts.write("[127.0.0.1]:" + QByteArray::number(server.port()) + ' ' +
                     readFile(listed + QStringLiteral(".pub")).trimmed() + '\n');
    knownHosts.close();

    const auto failure = test::failureOf<FtpFailure>(
        [&] { FtpSession(sftpLogin(server)).createDirectory(QStringLiteral("c")); });
    ASSERT_TRUE(failure) << "a key known_hosts contradicts was accepted";
    const QString text = failure->error().description;
    EXPECT_TRUE(text.contains(QStringLiteral("~/.ssh/known_hosts lists"))) << text.toStdString();
    EXPECT_TRUE(text.contains(server.hostKeyFingerprint())) << text.toStdString();
    EXPECT_TRUE(text.contains(test::sshFingerprint(listed))) << text.toStdString();
    EXPECT_FALSE(server.logText().contains(QStringLiteral("radiology")))
        << server.logText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/c")));
    // Nothing may be kept from a refused first contact.
    EXPECT_TRUE(keptHostKey(QStringLiteral("127.0.0.1"), server.port()).isEmpty());
}

// Moves `bytes` up or down through a server that cuts the first transfer halfway.
void transferBroken(FtpSession& sftp, SftpServer& server, const QByteArray& bytes, bool upload) {
    if (upload) {
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        ASSERT_TRUE(
            sftp.uploadAndRename(QStringLiteral("p.zip.part"), QStringLiteral("p.zip"), source));
        EXPECT_EQ(readFile(server.root() + QStringLiteral("/p.zip")), bytes);
    } else {
        // For the download case, the file is first put straight into the server's root.
        QFile file(server.root() + QStringLiteral("/p.zip"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        sftp.download(QStringLiteral("p.zip"), sink);
        EXPECT_TRUE(sink.data() == bytes);
    }
}

TEST(SftpSession, BrokenTransfersGoOnWhereTheyStopped) {
    SftpHome home;
    // 3,000,011 bytes, cut by the server after 1,500,000, so the first attempt stops about
    // halfway.
    const QByteArray bytes = binaryBytes(3 * 1000 * 1000 + 11);
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        SftpServer::Options options;
        options.cutAfterBytes = 1500 * 1000;
        SftpServer server(options);
        ASSERT_TRUE(server.isRunning());
        QStringList trace;
        // Collects one line for each retry the session reports.
        FtpSession sftp(sftpLogin(server), [&](const QString& line) { trace << line; });
        EXPECT_TRUE(test::succeeds([&] { transferBroken(sftp, server, bytes, upload); }))
            << server.logText().toStdString();
        EXPECT_TRUE(server.logText().contains(QStringLiteral("cut ")))
            << server.logText().toStdString();
        // Exactly one retry line, so the second attempt finished the transfer from where the first
        // one stopped.
        ASSERT_EQ(trace.size(), 1) << trace.join(u'\n').toStdString();
        EXPECT_TRUE(trace.front().contains(QStringLiteral("retry 1 of 3")));
    }
}

TEST(SftpSession, ACancelInTheProgressStopsTheTransferAtOnce) {
    SftpHome home;
    SftpServer::Options options;
    // At 2,000,000 bytes per second, 8,000,000 bytes take four seconds.
    options.bytesPerSecond = 2 * 1000 * 1000;
    SftpServer server(options);
    ASSERT_TRUE(server.isRunning());
    FtpSession sftp(sftpLogin(server));
    // Four seconds' worth at the server's pace: a cancel that waited for the end would show.
    const QByteArray bytes(8 * 1000 * 1000, 'q');
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    qint64 atCancel = -1;
    // The exception thrown from the progress callback must come out of `uploadAndRename` as the
    // same `std::runtime_error`, with its text intact.
    const auto stop = test::failureOf<std::runtime_error>([&] {
        sftp.uploadAndRename(QStringLiteral("p.zip.part"), QStringLiteral("p.zip"), source, {},
                             [&](qint64 moved) {
                                 // The first call may report 0 moved bytes; only a positive count
                                 // triggers the cancel.
                                 if (moved > 0) {
                                     atCancel = moved;
                                     throw std::runtime_error("cancelled");
                                 }
                             });
    });
    ASSERT_TRUE(stop) << "not cancelled";
    EXPECT_STREQ(stop->what(), "cancelled");

    EXPECT_GT(atCancel, 0);
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/p.zip")));
    // The part file stays short of the full size and is never renamed.
    EXPECT_LT(QFileInfo(server.root() + QStringLiteral("/p.zip.part")).size(), bytes.size());
}

// One session is one login: a listing, several fetches with their size checks, a rename
// and a delete all go over the connection the first of them opened.
TEST(SftpSession, ABatchOfOperationsLogsInOnce) {
    SftpHome home;
    SftpServer server;
    ASSERT_TRUE(server.isRunning());
    QDir().mkpath(server.root() + QStringLiteral("/in"));
    const QStringList names = {QStringLiteral("a.zip"), QStringLiteral("b.zip"),
                               QStringLiteral("c.zip")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        QFile file(server.root() + QStringLiteral("/in/") + names[i]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sizes of 1,000, 2,000 and 3,000 bytes, so each download can be compared with its own
        // content.
        file.write(binaryBytes(1000 * (i + 1)));
    }
    FtpSession sftp(sftpLogin(server));
    EXPECT_EQ(namesIn(sftp.list({{}, QStringLiteral("in")})), names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        sftp.download(QStringLiteral("in/") + names[i], sink);
        EXPECT_EQ(sink.data(), binaryBytes(1000 * (i + 1)));
    }
    sftp.rename(QStringLiteral("in/a.zip"), QStringLiteral("in/d.zip"));
    sftp.remove(QStringLiteral("in/b.zip"));
    EXPECT_EQ(QDir(server.root() + QStringLiteral("/in")).entryList(QDir::Files),
              (QStringList{QStringLiteral("c.zip"), QStringLiteral("d.zip")}));
    // All seven operations share a single accepted password login.
    EXPECT_EQ(server.logText().count(QStringLiteral("password radiology accepted")), 1)
        << server.logText().toStdString();
}

// libcurl reads a file over SFTP only as far as the size the server told when the fetch
// opened it. A file that holds more by then (here: one still being written) fails the fetch
// as over FTP: not retried, the older local copy stays and no part of the new one is left.
TEST(SftpSession, AFileThatHoldsMoreThanAnnouncedFailsTheFetch) {
    SftpHome home;
    SftpServer::Options options;
    // Each read of the file makes it grow by 4,096 bytes on the server.
    options.growOnRead = 4096;
    SftpServer server(options);
    ASSERT_TRUE(server.isRunning());
    QFile file(server.root() + QStringLiteral("/p.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(binaryBytes(1024 * 1024));
    file.close();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("p.zip"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old copy");
    old.close();

    FtpSession sftp(sftpLogin(server));
    const auto failure =
        test::failureOf<FtpFailure>([&] { sftp.downloadToFile(QStringLiteral("p.zip"), target); });
    ASSERT_TRUE(failure) << "fetched " << QFileInfo(target).size() << " bytes";
    EXPECT_EQ(failure->curlCode(), 63 /* CURLE_FILESIZE_EXCEEDED */);
    // 1,048,576 announced plus the 4,096 bytes of growth makes the 1,052,672 bytes in the message.
    EXPECT_TRUE(failure->error().description.contains(
        QStringLiteral("holds more of p.zip (1052672 bytes) than the 1048576 bytes it announced")))
        << failure->error().description.toStdString();
    EXPECT_EQ(readFile(target), "old copy");
    // With hidden files listed as well, only the old `p.zip` may be in the folder, so no temporary
    // download file was left behind.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("p.zip")});
    // One growth means one read, so the fetch was not retried.
    EXPECT_EQ(server.logText().count(QStringLiteral("grew by")), 1) << "retried";
}

// Every libcurl option the program sets is checked: one libcurl refuses ends the operation
// before it connects, with a failure that names the option, over either transport.
TEST(CurlOptions, ARefusedOptionFailsTheOperationNamingIt) {
    SftpHome home;
    test::FtpServer ftp;
    SftpServer sftp;
    ASSERT_TRUE(ftp.isRunning() && sftp.isRunning());
    const struct Case {
        const char* what;
        FtpLogin login;
        std::chrono::seconds connectTimeout;
        std::chrono::seconds idleTimeout;
        const char* option;
    } cases[] = {
        {"FTP, negative connect timeout", test::loginFor(ftp), std::chrono::seconds(-1),
         std::chrono::seconds(20), "CURLOPT_CONNECTTIMEOUT"},
        {"FTP, negative idle timeout", test::loginFor(ftp), std::chrono::seconds(10),
         std::chrono::seconds(-1), "CURLOPT_LOW_SPEED_TIME"},
        {"SFTP, negative connect timeout", sftpLogin(sftp), std::chrono::seconds(-1),
         std::chrono::seconds(20), "CURLOPT_CONNECTTIMEOUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpLogin login = c.login;
        login.connectTimeout = c.connectTimeout;
        login.idleTimeout = c.idleTimeout;
        FtpSession session(login);
        // `failureOf` is used here without a type argument; the result still gives the
        // `SessionError` checked below.
        const auto failure = test::failureOf([&] { session.list(); });
        ASSERT_TRUE(failure) << "listed";
        const SessionError& error = failure->error();
        EXPECT_TRUE(error.description.contains(QStringLiteral("libcurl refused ") +
                                               QLatin1String(c.option)))
            << error.description.toStdString();
        EXPECT_EQ(error.origin, ErrorOrigin::Curl);
        // 43 is the code libcurl returns for a refused option value.
        EXPECT_EQ(error.libraryCode, 43 /* CURLE_BAD_FUNCTION_ARGUMENT */);
    }
    // No SFTP login was accepted, so the refused option stopped the operation before the
    // connection.
    EXPECT_FALSE(sftp.logText().contains(QStringLiteral("accepted")));
}

}  // namespace
}  // namespace quillbox
