/*
 * Tests that FTP over explicit TLS protects the login and every data transfer, and that it refuses
 * bad servers before the login is sent. Each test starts a test FTP server with a certificate from
 * `TlsCertificates`, points an `FtpLogin` at it with a security mode and trusted authority, and
 * runs `FtpSession` operations. It then reads the server's command transcript and stored files to
 * check what went over the wire. The helpers here compare the transcript against the rule that
 * AUTH TLS comes first. A last test checks the file permissions of the per-user store that keeps
 * trusted fingerprints.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "FtpLoginFor.h"
#include "kit/Failures.h"
#include "kit/FtpServer.h"
#include "kit/TempHome.h"
#include "platform/FtpSession.h"
#include "platform/UserStore.h"

namespace quillbox {
namespace {

using test::binaryBytes;
using test::FtpServer;
using test::loginFor;
using test::TlsCertificates;

// Builds server options with TLS switched on by the given certificate. The port stays 0 unless one
// is passed; the trust-on-first-use test passes one so that a second server can take the first
// one's address.
FtpServer::Options tlsServer(const QString& certificate, quint16 port = 0) {
    FtpServer::Options options;
    options.tlsCertificate = certificate;
    options.port = port;
    return options;
}

// Nothing of the login went out before the connection was protected: AUTH TLS comes first.
void expectNoLoginBeforeAuth(const FtpServer& server) {
    const QStringList commands = server.commands();
    // `value(0)` yields an empty string on an empty transcript, so a server that saw no command at
    // all fails this check instead of crashing the test.
    EXPECT_EQ(commands.value(0), QStringLiteral("AUTH TLS")) << commands.join(u' ').toStdString();
}

// A refused connection never sent the login at all.
void expectNoLogin(const FtpServer& server) {
    expectNoLoginBeforeAuth(server);
    const QStringList commands = server.commands();
    // `filter` matches substrings, so any command that contains USER or PASS anywhere counts as a
    // sent login.
    EXPECT_TRUE(commands.filter(QStringLiteral("USER")).isEmpty() &&
                commands.filter(QStringLiteral("PASS")).isEmpty())
        << commands.join(u' ').toStdString();
}

TEST(FtpTls, ExplicitProtectsLoginAndDataOfEveryOperation) {
    test::TempHome home;
    TlsCertificates certificates;
    FtpServer server(tlsServer(certificates.server()));
    ASSERT_TRUE(server.isRunning());
    FtpLogin login = loginFor(server);
    login.security = FtpSecurity::Explicit;
    login.trustedCertificates = certificates.authority();
    FtpSession ftp(login);

    // 3,000,007 bytes, so the round trip covers a payload of several megabytes whose size is not a
    // round number.
    const QByteArray bytes = binaryBytes(3 * 1000 * 1000 + 7);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    const FtpDirectorySteps in{{QStringLiteral("in")}, QStringLiteral("in")};
    ASSERT_TRUE(
        ftp.uploadAndRename(QStringLiteral("p.zip.part"), QStringLiteral("p.zip"), source, in));
    EXPECT_EQ(test::readAll(server.root() + QStringLiteral("/in/p.zip")), bytes);

    QByteArray back;
    QBuffer sink(&back);
    sink.open(QIODevice::WriteOnly);
    // Downloads by the path relative to the login folder, while the upload used the directory
    // steps.
    ftp.download(QStringLiteral("in/p.zip"), sink);
    EXPECT_TRUE(back == bytes);
    EXPECT_TRUE(ftp.list(in).lines().join(u'\n').contains(QStringLiteral("p.zip")));
    // The removal is checked on the server's disk, not through another listing.
    ftp.remove(QStringLiteral("in/p.zip"));
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/in/p.zip")));

    // The server refuses unprotected logins and data connections, so getting here means
    // both were protected; the transcript shows the order on the wire.
    expectNoLoginBeforeAuth(server);
    // The data connections must have been asked for protection, besides the control connection.
    EXPECT_TRUE(server.commands().contains(QStringLiteral("PROT P")));
    // Explicit trusts the authority, not a remembered fingerprint.
    EXPECT_TRUE(trustedServerFingerprint(QStringLiteral("127.0.0.1"), server.port()).isEmpty());
}

TEST(FtpTls, RefusalsComeBeforeTheLoginIsSent) {
    test::TempHome home;
    TlsCertificates certificates;
    const struct Case {
        const char* what;
        // The `Options{}` used for an empty certificate gives a server that does not answer AUTH
        // TLS.
        QString certificate;  // empty: a server without TLS
        FtpSecurity security;
        bool trustAuthority;
        const char* explanation;  // a part of the failure's text
    } cases[] = {
        {"server without TLS, Explicit", QString(), FtpSecurity::Explicit, true,
         "does not offer TLS"},
        {"server without TLS, trust on first use", QString(), FtpSecurity::ExplicitTrustOnFirstUse,
         false, "does not offer TLS"},
        {"certificate of an authority the station does not trust", certificates.server(),
         FtpSecurity::Explicit, false, "certificate"},
        {"certificate for another name", certificates.otherName(), FtpSecurity::Explicit, true,
         "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh server, so its transcript and root folder hold only this case's
        // traffic.
        FtpServer server(c.certificate.isEmpty() ? FtpServer::Options{} : tlsServer(c.certificate));
        ASSERT_TRUE(server.isRunning());
        FtpLogin login = loginFor(server);
        login.security = c.security;
        // Without the authority, the certificate of a server signed by it cannot be verified; the
        // first two cases never get that far.
        if (c.trustAuthority) {
            login.trustedCertificates = certificates.authority();
        }
        FtpSession ftp(login);
        QBuffer source;
        source.setData("secret package");
        source.open(QIODevice::ReadOnly);
        const auto failure = test::failureOf<FtpFailure>([&] {
            ftp.uploadAndRename(QStringLiteral("p.zip.part"), QStringLiteral("p.zip"), source);
        });
        ASSERT_TRUE(failure) << "the upload went through";
        // The failure must report that no transfer began, because each refusal happens while the
        // connection is being set up.
        EXPECT_FALSE(failure->transferStarted());
        EXPECT_TRUE(failure->error().description.contains(QLatin1String(c.explanation)))
            << failure->error().description.toStdString();
        // Even the servers without TLS must have received AUTH TLS first and neither USER nor
        // PASS.
        expectNoLogin(server);
        EXPECT_TRUE(QDir(server.root()).entryList(QDir::Files).isEmpty());
    }
}

// A server that takes AUTH TLS and then refuses to protect the data connections: the failure
// says so, and nothing is stored.
TEST(FtpTls, ARefusedProtPIsNamedAsSuch) {
    test::TempHome home;
    TlsCertificates certificates;
    FtpServer::Options options = tlsServer(certificates.server());
    // The server accepts AUTH TLS but answers PROT P with a refusal.
    options.refuseProtP = true;
    FtpServer server(options);
    ASSERT_TRUE(server.isRunning());
    FtpLogin login = loginFor(server);
    login.security = FtpSecurity::Explicit;
    login.trustedCertificates = certificates.authority();
    FtpSession ftp(login);
    QBuffer source;
    source.setData("secret package");
    source.open(QIODevice::ReadOnly);
    const auto failure = test::failureOf<FtpFailure>([&] {
        ftp.uploadAndRename(QStringLiteral("p.zip.part"), QStringLiteral("p.zip"), source);
    });
    ASSERT_TRUE(failure) << "the upload went through";
    const QString text = failure->error().description;
    EXPECT_TRUE(
        text.contains(QStringLiteral("refused to protect the data connections (PROT P "
                                     "refused)")))
        << text.toStdString();
    // The refusal must not be reported as missing TLS, because the server did offer it.
    EXPECT_FALSE(text.contains(QStringLiteral("does not offer TLS"))) << text.toStdString();
    // Only the order is checked here, not the absence of USER and PASS, because this refusal comes
    // after the TLS handshake.
    expectNoLoginBeforeAuth(server);
    EXPECT_TRUE(QDir(server.root()).entryList(QDir::Files).isEmpty());
}

TEST(FtpTls, TrustOnFirstUseKeepsTheFirstCertificateAndRefusesAnother) {
    test::TempHome home;
    TlsCertificates certificates;
    // Two different certificates, so that the remembered fingerprint can be told apart from the
    // impostor's.
    const QString first = TlsCertificates::fingerprint(certificates.selfSigned());
    const QString second = TlsCertificates::fingerprint(certificates.server());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);

    // Held through a pointer so that `reset` can stop it mid-test and free its port for the
    // impostor.
    auto server = std::make_unique<FtpServer>(tlsServer(certificates.selfSigned()));
    ASSERT_TRUE(server->isRunning());
    const quint16 port = server->port();
    FtpLogin login = loginFor(*server);
    login.security = FtpSecurity::ExplicitTrustOnFirstUse;
    // Each call builds a new `FtpSession`, so any trust that carries over between calls must come
    // from the per-user store.
    const auto send = [&] {
        FtpSession ftp(login);
        QBuffer source;
        source.setData("package");
        source.open(QIODevice::ReadOnly);
        ftp.upload(QStringLiteral("p.zip"), source);
    };

    // The self-signed certificate is taken the first time and remembered; a new session
    // (a later run of the program) accepts it again.
    send();
    EXPECT_EQ(trustedServerFingerprint(QStringLiteral("127.0.0.1"), port), first);
    // The second upload overwrites `p.zip` with the same content, so the check below confirms that
    // the second session got through.
    send();
    EXPECT_EQ(test::readAll(server->root() + QStringLiteral("/p.zip")), QByteArray("package"));

    // Another server takes the same address with another certificate.
    server.reset();
    FtpServer impostor(tlsServer(certificates.server(), port));
    ASSERT_TRUE(impostor.isRunning());
    const auto failure = test::failureOf<FtpFailure>([&] { send(); });
    ASSERT_TRUE(failure) << "a changed certificate was accepted";
    const QString text = failure->error().description;
    // The failure must name both the remembered fingerprint and the one now offered.
    EXPECT_TRUE(text.contains(first)) << text.toStdString();
    EXPECT_TRUE(text.contains(second)) << text.toStdString();
    expectNoLogin(impostor);
    EXPECT_TRUE(QDir(impostor.root()).entryList(QDir::Files).isEmpty());
    // The refused certificate must not replace the one that was kept.
    EXPECT_EQ(trustedServerFingerprint(QStringLiteral("127.0.0.1"), port), first);
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// The store that vouches for servers is its user's alone, a store made before with wider
// permissions included: another user who could change it could vouch for a server of theirs.
TEST(UserStore, IsReadableAndWritableByItsUserAlone) {
    // Runs once with no store yet and once over a store first written as 0644 inside a 0755
    // folder.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older, wider store" : "a new store");
        test::TempHome home;
        const QString folder =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillbox");
        const QString file = folder + QStringLiteral("/Quillbox.conf");
        if (older) {
            test::writeFile(file, "[FTPServerCertificates]\n");
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        }
        // The write goes through the store, which must create the store or repair its permissions.
        trustServerFingerprint(QStringLiteral("ftp.example.org"), 21, QStringLiteral("AB:CD"));
        EXPECT_EQ(trustedServerFingerprint(QStringLiteral("ftp.example.org"), 21),
                  QStringLiteral("AB:CD"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        // Masking with 07777 keeps the setuid, setgid and sticky bits as well, so those must be
        // clear too. The expected 0600 means read and write for the owner only.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // A 0700 folder keeps other users from listing it or from replacing the file inside it.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
}

}  // namespace
}  // namespace quillbox
