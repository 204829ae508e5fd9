/*
 * Checks that FtpSession survives one broken connection. The test server cuts the line after a set
 * byte count, and the session retries once, either continuing the server's copy or starting over,
 * depending on whether the server offers resume. moveAcrossTheCut drives one upload or download
 * and checks the bytes that end up on the far side. expectTheSecondTransferTakesUp then reads the
 * server's transfer and command logs to see how the retry went. A second test covers the failing
 * paths, where no retries are allowed or the partial copy has the wrong size.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "FtpLoginFor.h"
#include "kit/Failures.h"
#include "kit/FtpServer.h"
#include "kit/TempHome.h"
#include "platform/FtpSession.h"

namespace quillbox {
namespace {

using test::binaryBytes;
using test::FtpServer;
using test::loginFor;

// These are decimal megabytes, so the cut falls at byte 25000000, the midpoint.
constexpr qint64 kSize = 50 * 1000 * 1000;
constexpr qint64 kCut = kSize / 2;

// Sums the second space-separated field of each transfer line, the byte count in a line such as
// "STOR 50000000 complete". A field that is not a number adds 0.
qint64 bytesIn(const QStringList& transfers) {
    qint64 sum = 0;
    for (const QString& line : transfers) {
        sum += line.section(u' ', 1, 1).toLongLong();
    }
    return sum;
}

// Uploads (under a temporary name, then renamed) or downloads `bytes` through the cut.
void moveAcrossTheCut(FtpSession& ftp, const FtpServer& server, bool upload,
                      const QByteArray& bytes, const std::function<void(qint64)>& record) {
    if (upload) {
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        // The steps make the folder in first. The checks below expect the renamed file inside that
        // folder and no .part file left behind.
        EXPECT_TRUE(ftp.uploadAndRename(QStringLiteral("in/p.zip.part"), QStringLiteral("p.zip"),
                                        source, {{QStringLiteral("in")}, {}}, record));
        EXPECT_EQ(test::readAll(server.root() + QStringLiteral("/in/p.zip")), bytes);
        EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/in/p.zip.part")));
    } else {
        test::writeFile(server.root() + QStringLiteral("/p.zip"), bytes);
        QByteArray received;
        QBuffer sink(&received);
        sink.open(QIODevice::WriteOnly);
        ftp.download(QStringLiteral("p.zip"), sink, {}, record);
        // EXPECT_TRUE on == rather than EXPECT_EQ keeps a 50 MB mismatch from being printed; only
        // the received size is shown.
        EXPECT_TRUE(received == bytes) << received.size();
    }
}

// The server saw the cut transfer and one more, which took up only what was missing when the
// server can resume, else began again.
void expectTheSecondTransferTakesUp(const FtpServer& server, bool upload, bool resumable) {
    const QStringList transfers = server.transfers();
    // Exactly two transfers: the cut one and a single retry. A third would mean the retry itself
    // broke or was repeated.
    ASSERT_EQ(transfers.size(), 2) << transfers.join(u'\n').toStdString();
    EXPECT_TRUE(transfers.front().endsWith(QStringLiteral(" cut")));
    const QStringList commands = server.commands();
    if (resumable) {
        // The second transfer takes up only what the server was missing.
        EXPECT_TRUE(commands.contains(upload ? QStringLiteral("APPE p.zip.part")
                                             : QStringLiteral("RETR p.zip")));
        if (!upload) {
            // Only a download must send REST before RETR; an upload continues with APPE instead.
            EXPECT_FALSE(commands.filter(QStringLiteral("REST ")).isEmpty());
        }
        // A resumed transfer moves 25 MB before the cut plus the missing 25 MB, about 50 MB in
        // total. The 10% allowance (55 MB) still fails a restart from zero, which would total 75
        // MB.
        EXPECT_LE(bytesIn(transfers), kSize + kSize / 10);
    } else {
        // Without resume, the second transfer carries the whole 50000000 bytes from the start.
        EXPECT_EQ(transfers.back(), (upload ? QStringLiteral("STOR ") : QStringLiteral("RETR ")) +
                                        QString::number(kSize) + QStringLiteral(" complete"));
    }
}

// A line that breaks once at half of a 50 MB transfer, to a server that can continue a file
// (SIZE, APPE, REST) and to one that cannot.
TEST(FtpResume, ATransferCutAtHalfCompletesWithOneRetry) {
    const QByteArray bytes = binaryBytes(kSize);
    for (const bool upload : {true, false}) {
        for (const bool resumable : {true, false}) {
            SCOPED_TRACE(std::string(upload ? "upload" : "download") +
                         (resumable ? ", server resumes" : ", server cannot resume"));
            FtpServer::Options options;
            options.cutAfterBytes = kCut;
            options.offerResume = resumable;
            FtpServer server(options);
            ASSERT_TRUE(server.isRunning());
            FtpLogin login = loginFor(server);
            // A short first pause keeps the retry from slowing the test.
            login.firstRetryPause = std::chrono::milliseconds(100);
            QStringList trace;
            FtpSession ftp(login, [&](const QString& line) { trace << line; });
            std::vector<qint64> progress;
            const auto record = [&](qint64 moved) { progress.push_back(moved); };

            moveAcrossTheCut(ftp, server, upload, bytes, record);

            // The caller's count goes on through the break; it never restarts.
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            // The first transfer alone moved 25000000 bytes before breaking, so the final count is
            // at least that.
            EXPECT_GE(progress.back(), kCut);
            // The trace gets one line per retry. Exactly one line means exactly one retry,
            // announced as "retry 1 of 3".
            ASSERT_EQ(trace.size(), 1) << trace.join(u'\n').toStdString();
            EXPECT_TRUE(trace.front().contains(QStringLiteral("retry 1 of 3")))
                << trace.front().toStdString();
            expectTheSecondTransferTakesUp(server, upload, resumable);
        }
    }
}

TEST(FtpResume, NoRetriesLeftOrAServerCopyOfTheWrongSizeFailTheUpload) {
    const QByteArray bytes = binaryBytes(8 * 1000 * 1000);
    FtpServer::Options options;
    options.cutAfterBytes = 2 * 1000 * 1000;
    {
        SCOPED_TRACE("no retries");
        FtpServer server(options);
        FtpLogin login = loginFor(server);
        // With no retries the cut ends the upload. The failure reports a started transfer, and the
        // trace stays empty because no retry is announced.
        login.transferRetries = 0;
        QStringList trace;
        FtpSession ftp(login, [&](const QString& line) { trace << line; });
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        const auto failure = test::failureOf<FtpFailure>([&] {
            ftp.uploadAndRename(QStringLiteral("p.zip.part"), QStringLiteral("p.zip"), source);
        });
        ASSERT_TRUE(failure) << "the upload survived the cut";
        EXPECT_TRUE(failure->transferStarted());
        EXPECT_TRUE(trace.isEmpty());
        // The rename never ran, so nothing holds the final name.
        EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/p.zip")));
    }
    {
        SCOPED_TRACE("the server's copy grew while the line was down");
        FtpServer server(options);
        FtpLogin login = loginFor(server);
        login.firstRetryPause = std::chrono::milliseconds(100);
        FtpSession ftp(login);
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        const QString part = server.root() + QStringLiteral("/p.zip.part");
        bool grown = false;
        const auto failure = test::failureOf<FtpFailure>([&] {
            ftp.uploadAndRename(
                QStringLiteral("p.zip.part"), QStringLiteral("p.zip"), source, {}, [&](qint64) {
                    // During the pause: the copy is longer than the package.
                    if (!grown && server.transfers().size() == 1) {
                        QFile file(part);
                        // The server's copy becomes 8000005 bytes, longer than the 8000000-byte
                        // package, so continuing it must be refused with a message about what the
                        // copy holds.
                        grown = file.open(QIODevice::WriteOnly) && file.write(bytes + "extra") > 0;
                    }
                });
        });
        ASSERT_TRUE(failure) << "a copy of the wrong size got the final name";
        EXPECT_TRUE(failure->error().description.contains(QStringLiteral("holds")))
            << failure->error().description.toStdString();
        EXPECT_TRUE(grown);
        EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/p.zip")));
    }
}

}  // namespace
}  // namespace quillbox
