/*
 * Checks the connection side of the FTP upload. It covers whether the window keeps getting events
 * while the server stalls, and how security, retries, transport, port and account are read from
 * the settings file. It also covers a TLS upload trusted on first use, resuming after a cut
 * connection, and cancelling. Several tests build FtpUpload by hand, so a custom interaction or
 * event sink can react to progress while Station still supplies the server, paths and hooks.
 * Expected progress counts follow from the 10,000-byte block: full blocks, plus one event for a
 * partial last block.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>
#include <utility>
#include <vector>

#include "FtpUploadStation.h"
#include "core/SessionContext.h"
#include "kit/Failures.h"
#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/SessionKit.h"
#include "kit/TempHome.h"
#include "upload/DownloadMessage.h"
#include "upload/FtpUpload.h"

namespace quillbox {
namespace {

using test::FtpServer;
using test::Station;
using Kind = test::ScriptedInteraction::Kind;
using Progress = std::vector<std::pair<qint32, qint32>>;

TEST(FtpUpload, KeepsPumpingEventsWhileTheServerIsSilent) {
    // The person at the window: while the transfer runs, the server goes silent for 300 ms
    // (frozen, then thawed); the window must still get its events, at most every 20 ms.
    struct Window : test::ScriptedInteraction {
        // The server to freeze; set after construction because the Station owns it.
        FtpServer* server = nullptr;
        bool sending = false;
        QElapsedTimer frozen;
        int pumpsWhileFrozen = 0;
        // Each pump first does the usual work, then runs a one-shot state machine. The first pump
        // after sending starts pauses the server and starts the timer. Pumps within 300 ms are
        // counted. The first pump after that resumes the server and ends the machine.
        void processEvents() override {
            ScriptedInteraction::processEvents();
            if (!sending) {
                return;
            }
            if (!frozen.isValid()) {
                server->pause();
                frozen.start();
            } else if (frozen.elapsed() < 300) {
                ++pumpsWhileFrozen;
            } else {
                server->resume();
                sending = false;
            }
        }
    };
    Station station;
    Window window;
    window.server = &station.server;
    struct StartOnProgress : SessionEvents {
        Station& s;
        Window& w;
        StartOnProgress(Station& st, Window& wi) : s(st), w(wi) {}
        // Forwards to the station so progress is still recorded. It arms the window only until the
        // freeze has begun, so the server is paused just once.
        void raiseSendProgress(qint32 c, qint32 t) override {
            s.raiseSendProgress(c, t);
            if (!w.frozen.isValid()) {
                w.sending = true;
            }
        }
        void raiseZipProgress(qint32, const QString&) override {}
    } events(station, window);
    // 64,000,050 bytes is large enough that the transfer is still running when the first progress
    // event arrives. It gives 6400 full blocks plus one partial block.
    const QByteArray bytes = station.package(64 * 1000 * 1000 + 50);
    FtpUpload::Hooks hooks{[&] { ++station.listsCleared; }, &station.lastMessage};
    ASSERT_EQ(FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                       station.store, station.log, window, events},
                        hooks)
                  .SendFile(),
              0);
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    // 300 ms of silence must see at least 5 pumps and at most 300 / 20 + 1 = 16.
    EXPECT_GE(window.pumpsWhileFrozen, 5);
    EXPECT_LE(window.pumpsWhileFrozen, 300 / 20 + 1);
    EXPECT_EQ(station.progress.size(), 6401u);  // every 10,000 bytes, then the partial block
}

TEST(FtpUpload, SecurityAndRetriesComeFromTheSettingsFile) {
    const struct Case {
        const char* lines;                    // the keys as the settings file holds them
        std::optional<FtpSecurity> security;  // nullopt: refused
        // The TransferRetries value the login is expected to carry.
        int retries;
    } cases[] = {
        {"", FtpSecurity::None, 3},
        {"FTPSecurity=None\r\nTransferRetries=0\r\n", FtpSecurity::None, 0},
        {"FTPSecurity=explicit\r\nTransferRetries=5\r\n", FtpSecurity::Explicit, 5},
        {"FTPSecurity=ExplicitTrustOnFirstUse\r\n", FtpSecurity::ExplicitTrustOnFirstUse, 3},
        {"FTPSecurity=\r\nTransferRetries=\r\n", FtpSecurity::None, 3},
        {"TransferRetries=many\r\n", FtpSecurity::None, 3},
        {"TransferRetries=-2\r\n", FtpSecurity::None, 0},
        {"FTPSecurity=Explict\r\n", std::nullopt, 3},
        {"FTPSecurity=TLS\r\n", std::nullopt, 3},
    };
    // The rows show the rules. A missing or empty key gives None and 3 retries, and the security
    // name ignores case ("explicit"). A non-numeric retry count falls back to 3, a negative one
    // becomes 0, and an unknown name is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::SessionKit kit;
        // Each row writes a fresh settings file with a fixed server address plus the row's keys,
        // then loads it into the kit.
        kit.home.writeFile(QStringLiteral("Quillbox.ini"),
                           QByteArray("[GENERAL]\r\nFTPAddress=127.0.0.1\r\n") + c.lines);
        kit.store.load(kit.settings, kit.values);
        const SessionContext context = kit.context();
        if (!c.security) {
            const auto failure = test::failureOf([&] { sessionLogin(context); });
            ASSERT_TRUE(failure) << "accepted";
            // The refusal lists the accepted names so the settings file can be corrected.
            EXPECT_EQ(failure->error().number, errors::kInvalidProcedureCall);
            EXPECT_TRUE(failure->error().description.contains(
                QStringLiteral("None, Explicit, ExplicitTrustOnFirstUse")));
            continue;
        }
        const FtpLogin login = sessionLogin(context);
        EXPECT_EQ(login.security, *c.security);
        EXPECT_EQ(login.transferRetries, c.retries);
    }
}

TEST(FtpUpload, TransportAndAccountComeFromTheSettingsFile) {
    const struct Case {
        const char* lines;
        std::optional<Transport> transport;  // nullopt: refused
        quint16 port;
        const char* user;
    } cases[] = {
        {"", Transport::Ftp, 21, "me@example.org"},
        {"TransferProtocol=sftp\r\n", Transport::Sftp, 22, "me@example.org"},
        {"TransferProtocol=SFTP\r\nFTPort=2222\r\nLoginName=radiology\r\n", Transport::Sftp, 2222,
         "radiology"},
        {"TransferProtocol=FTP\r\nLoginName=radiology\r\n", Transport::Ftp, 21, "radiology"},
        {"TransferProtocol=SSH\r\n", std::nullopt, 0, ""},
    };
    // The rows show the rules. FTP uses port 21 by default, and SFTP uses 22 unless FTPort is
    // given. The protocol name is accepted in any case. LoginName replaces the User ID as the
    // account, and SSH is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::SessionKit kit;
        kit.home.writeFile(
            QStringLiteral("Quillbox.ini"),
            QByteArray("[GENERAL]\r\nFTPAddress=127.0.0.1\r\nUser ID=me@example.org\r\n"
                       "SSHKeyFile=/keys/id_ed25519\r\n") +
                c.lines);
        kit.store.load(kit.settings, kit.values);
        const SessionContext context = kit.context();
        if (!c.transport) {
            const auto failure = test::failureOf([&] { sessionLogin(context); });
            ASSERT_TRUE(failure) << "accepted";
            EXPECT_EQ(failure->error().number, errors::kInvalidProcedureCall);
            EXPECT_TRUE(failure->error().description.contains(QStringLiteral("FTP, SFTP")));
            continue;
        }
        const FtpLogin login = sessionLogin(context);
        EXPECT_EQ(login.transport, *c.transport);
        EXPECT_EQ(login.port, c.port);
        EXPECT_EQ(login.user, QLatin1String(c.user));
        // The key file passes through unchanged for either transport.
        EXPECT_EQ(login.keyFile, QStringLiteral("/keys/id_ed25519"));
        // The User ID still names the folders, whatever the account.
        EXPECT_TRUE(userServerDirectory(context).endsWith(QStringLiteral("me_AT_example_org")));
    }
}

TEST(FtpUpload, SendsOverTlsTrustedOnFirstUse) {
    test::TlsCertificates certificates;
    FtpServer::Options options;
    // The server offers TLS with a self-signed certificate, which an ExplicitTrustOnFirstUse login
    // accepts.
    options.tlsCertificate = certificates.selfSigned();
    Station station(options);
    station.values.FTPSecurity = QStringLiteral("ExplicitTrustOnFirstUse");
    const QByteArray bytes = station.package(250000);
    ASSERT_EQ(station.send(), 0) << station.ui.messageTexts().size();
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    // The first command sent is the TLS upgrade, before any login.
    EXPECT_EQ(station.server.commands().value(0), QStringLiteral("AUTH TLS"));
    // 250,000 bytes gives 25 full blocks and no partial one.
    EXPECT_EQ(station.progress.size(), 25u);
}

TEST(FtpUpload, AConnectionCutAtHalfIsResumedWithOneTraceLineAndOneProgress) {
    FtpServer::Options options;
    // The server drops the connection after 25,000,000 bytes, halfway through the 50,000,050-byte
    // package.
    options.cutAfterBytes = 25 * 1000 * 1000;
    Station station(options);
    constexpr qint32 kSize = 50 * 1000 * 1000 + 50;
    const QByteArray bytes = station.package(kSize);
    ASSERT_EQ(station.send(), 0) << station.ui.messageTexts().size();

    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    EXPECT_EQ(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files).size(), 1);
    // The rest is appended to the temporary ".part" name rather than restarted, and the upload
    // folder ends with one file.
    EXPECT_TRUE(
        station.server.commands().contains(QStringLiteral("APPE 0cc175b9c0f1b6a8.zip.part")));
    const QStringList retries = station.debug.filter(QStringLiteral("; retry "));
    ASSERT_EQ(retries.size(), 1);
    // The first retry waits 1 s, out of 3 allowed.
    EXPECT_TRUE(retries.front().endsWith(QStringLiteral("retry 1 of 3 in 1 s")));
    // Every 10,000 bytes once and in order, as for an unbroken upload, then the last block.
    ASSERT_EQ(station.progress.size(), size_t(kSize / 10000 + 1));
    for (size_t i = 0; i + 1 < station.progress.size(); ++i) {
        ASSERT_EQ(station.progress[i], std::make_pair(qint32((i + 1) * 10000), kSize)) << i;
    }
    EXPECT_EQ(station.progress.back(), std::make_pair(kSize, kSize));
    EXPECT_TRUE(station.ui.callsOf(Kind::Message).empty());
}

TEST(FtpUpload, CancelStopsTheUploadRemovesItsPartAndTheNextSendWorks) {
    FtpServer::Options slow;
    // The server is throttled to 1,000,000 bytes per second. The 3,000,000-byte package then takes
    // about 3 s, so the cancel lands mid-transfer.
    slow.bytesPerSecond = 1000 * 1000;
    Station station(slow);
    const qsizetype size = 3 * 1000 * 1000;
    const QByteArray bytes = station.package(size);
    station.ui.cancelAtPump = 10;  // about 0.2 s into the transfer
    // A cancel fails the send quietly: a trace line, but no box and no download message.
    EXPECT_EQ(station.send(), -1);

    EXPECT_TRUE(station.debug.contains(QStringLiteral("Cancelled")));
    EXPECT_TRUE(station.ui.callsOf(Kind::Message).empty());
    EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    // The transfer stopped part of the way, and nothing of it stays on the server.
    const QStringList transfers = station.server.transfers();
    ASSERT_EQ(transfers.size(), 1);
    // The second field of the transfer record is the byte count the server received, which must be
    // below the full size.
    EXPECT_LT(transfers.front().section(u' ', 1, 1).toLongLong(), size);
    EXPECT_TRUE(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files).isEmpty());
    // The package waits for the next send, which goes through.
    EXPECT_TRUE(QFile::exists(station.localPackage()));
    // Lists are not cleared on cancel.
    EXPECT_EQ(station.listsCleared, 0);

    // -1 turns off the scripted cancel for the second send.
    station.ui.cancelAtPump = -1;
    EXPECT_EQ(station.send(), 0);
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    EXPECT_EQ(station.listsCleared, 1);
}

}  // namespace
}  // namespace quillbox
