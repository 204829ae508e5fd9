/*
 * Drives FileRetrieval and CopyURLToFile against a scripted local FTP server from DownloadKit.
 * Each test fills the download list with assignFilesToGet from '|'-joined name$date$size records,
 * then runs GetFiles or GetFilesSilent. It checks the returned number of fetched files, the
 * progress calls, the traces, the error log, each record's fetched and fetchFailure, and what lies
 * under the home's Downloads folder. Server options slow the server down, drop the connection,
 * misreport SIZE, stream without end, ignore REST, or cut a transfer. Those failure paths must
 * leave an older local copy untouched and no temporary file behind. SmallDisk mounts a tiny tmpfs
 * so that a write runs into a real disk-full error.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "DownloadKit.h"
#include "download/DownloadList.h"
#include "download/FileRetrieval.h"

namespace quillbox {
namespace {

using test::DownloadKit;
using test::FtpServer;
using Kind = test::ScriptedInteraction::Kind;
using Progress = std::vector<std::pair<qint32, qint32>>;

TEST(Retrieval, ThreeRecordsWithOneMissingFetchTwoAndReportAllThree) {
    DownloadKit s;
    s.putOnServer(QStringLiteral("study/a.zip"), "first package");
    s.putOnServer(QStringLiteral("top.zip"), "top level");
    // An older local copy of the missing file stays: it is replaced only by a whole new one.
    s.kit.home.writeFile(QStringLiteral("Downloads/study/gone.zip"), "old copy");
    // Given without a trailing '/'; GetFiles appends one, as checked after the run.
    s.kit.values.WWWToDownload = QStringLiteral("http://example.org/get");
    assignFilesToGet(
        s.context(), s.state.list,
        QStringLiteral(
            "study/a.zip$2026-12-01$13|study/gone.zip$2026-12-01$5|top.zip$2026-12-01$9"));

    // Two of three are fetched; the missing record still counts in traces and progress.
    EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFiles(), 2);

    EXPECT_EQ(s.kit.values.WWWToDownload, QStringLiteral("http://example.org/get/"));
    const QStringList getting =
        s.kit.traces.filter(QRegularExpression(QStringLiteral("^Getting file \\d")));
    EXPECT_EQ(getting, (QStringList{QStringLiteral("Getting file 1 of 3"),
                                    QStringLiteral("Getting file 2 of 3"),
                                    QStringLiteral("Getting file 3 of 3")}));
    // Progress advances by file number out of the record count, with the missing file counted too.
    EXPECT_EQ(s.kit.sendProgress, (Progress{{1, 3}, {2, 3}, {3, 3}}));
    // Three closes for three files: over FTP here, each fetch ends with its own session close.
    EXPECT_EQ(s.kit.traces.count(QStringLiteral("Closing FTP session.")), 3);
    EXPECT_EQ(test::readAll(s.kit.home.path(QStringLiteral("Downloads/study/a.zip"))),
              "first package");
    EXPECT_EQ(test::readAll(s.kit.home.path(QStringLiteral("Downloads/top.zip"))), "top level");
    EXPECT_EQ(test::readAll(s.kit.home.path(QStringLiteral("Downloads/study/gone.zip"))),
              "old copy");
    // The missing file is logged with the NW tag and its name.
    EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("\tNW")))
        << s.kit.errorLog().toStdString();
    EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("gone.zip")));
    // Normal operation leaves the server's files where they are.
    EXPECT_TRUE(QFile::exists(s.serverPath(QStringLiteral("study/a.zip"))));
    // No temporary file is left behind.
    EXPECT_EQ(
        QDir(s.kit.home.path(QStringLiteral("Downloads/study"))).entryList(QDir::Files).size(), 2);
}

TEST(Retrieval, UnsafePathsAreLeftOutAndNothingLandsOutsideDownloads) {
    DownloadKit s;
    s.putOnServer(QStringLiteral("ok.zip"), "ok");
    QFile outside(s.server.root() + QStringLiteral("/upload/evil.zip"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("evil");
    outside.close();
    // Four records climb out of the user folder, use a backslash, or give an absolute path; only
    // ok.zip is fetched.
    assignFilesToGet(
        s.context(), s.state.list,
        QStringLiteral(
            "../evil.zip$2026-12-01$4|a/../../evil.zip$2026-12-01$4|x\\y.zip$2026-12-01$1|"
            "/etc/passwd$2026-12-01$1|ok.zip$2026-12-01$2"));
    EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFiles(), 1);
    // Every record, the rejected ones included, makes one progress call.
    EXPECT_EQ(s.kit.sendProgress.size(), 5u);
    EXPECT_FALSE(QFile::exists(s.kit.home.path(QStringLiteral("evil.zip"))));
    EXPECT_FALSE(QFile::exists(s.kit.home.path(QStringLiteral("Downloads/../evil.zip"))));
    // Downloads holds only ok.zip: no folder was created for a rejected path.
    EXPECT_EQ(QDir(s.kit.home.path(QStringLiteral("Downloads")))
                  .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ok.zip")});
    // Each of the four rejected paths is logged once under GetFiles.
    EXPECT_EQ(s.kit.errorLog().count(QStringLiteral("\tGetFiles")), 4)
        << s.kit.errorLog().toStdString();
}

TEST(Retrieval, SilentOperationDeletesOnlyWhatWasFetched) {
    DownloadKit s;
    QDir(s.server.root()).mkpath(QStringLiteral("drop"));
    QFile file(s.server.root() + QStringLiteral("/drop/p.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("package");
    file.close();
    // In silent mode GetFilesSilent makes no progress calls but still traces, and it deletes from
    // the server each file it fetched; the missing file is neither fetched nor deleted.
    s.kit.values.SilentOperation = true;
    assignFilesToGet(s.context(), s.state.list,
                     QStringLiteral("drop/p.zip$2026-12-01$7|drop/missing.zip$2026-12-01$7"));
    EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFilesSilent(), 1);
    EXPECT_TRUE(s.kit.sendProgress.empty());
    EXPECT_TRUE(s.kit.traces.contains(QStringLiteral("Getting file 2 of 2")));
    EXPECT_EQ(test::readAll(s.kit.home.path(QStringLiteral("Downloads/drop/p.zip"))), "package");
    EXPECT_FALSE(QFile::exists(s.server.root() + QStringLiteral("/drop/p.zip")));
    EXPECT_TRUE(s.kit.traces.contains(QStringLiteral("Deleting file drop/p.zip")));
    EXPECT_FALSE(s.kit.traces.contains(QStringLiteral("Deleting file drop/missing.zip")));
}

TEST(Retrieval, ListNeverFilledIsAnError) {
    DownloadKit s;
    // GetFiles on a list that assignFilesToGet never filled returns 0 and logs under GetFiles.
    EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFiles(), 0);
    EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("\tGetFiles")));
}

TEST(Retrieval, ServerThatDropsTheConnectionMidTransferKeepsTheOldCopy) {
    FtpServer::Options slow;
    // At 200 KiB/s the 4 MiB file needs about 20 seconds, so stopping the server after 300 ms
    // lands mid-transfer.
    slow.bytesPerSecond = 200 * 1024;
    DownloadKit s(slow);
    s.putOnServer(QStringLiteral("study/big.zip"), QByteArray(4 * 1024 * 1024, 'b'));
    s.kit.home.writeFile(QStringLiteral("Downloads/study/big.zip"), "old copy");
    assignFilesToGet(s.context(), s.state.list, QStringLiteral("study/big.zip$2026-12-01$4194304"));
    // The transfer pumps the window's events; this timer fires among them.
    QTimer::singleShot(300, [&s] { s.server.stop(); });
    EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFiles(), 0);
    EXPECT_EQ(test::readAll(s.kit.home.path(QStringLiteral("Downloads/study/big.zip"))),
              "old copy");
    EXPECT_EQ(
        QDir(s.kit.home.path(QStringLiteral("Downloads/study"))).entryList(QDir::Files).size(), 1);
    // The dropped connection is a failure of that file, not a cancel by the person.
    EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("\tNW")))
        << s.kit.errorLog().toStdString();
    ASSERT_EQ(s.state.list.records.size(), 1u);
    // The record stays unfetched and carries a reason, which is how a failure differs from a
    // cancel.
    EXPECT_FALSE(s.state.list.records[0].fetched);
    EXPECT_FALSE(s.state.list.records[0].fetchFailure.isEmpty());
    EXPECT_FALSE(s.kit.traces.contains(QStringLiteral("Cancelled")));
}

// A file of another size than the server announced (SIZE) fails: one that grows past it is
// stopped there, also when the server would stream without end; one that ends short fails at
// its end. The older local copy stays, and no part of the new one.
TEST(Retrieval, ASizeOtherThanTheServerAnnouncedFailsTheFetch) {
    const struct Case {
        const char* what;
        qint64 announced;  // -1: the truth
        bool endless;
        const char* says;
    } cases[] = {
        {"more bytes than announced", 100, false, "than the 100 bytes it announced"},
        {"fewer bytes than announced", 2 * 1024 * 1024, false,
         "1048576 bytes of upload/Dr_Who_AT_clinic_org/study/p.zip, but the server announced "
         "2097152"},
        {"a file that never ends", -1, true, "than the 1048576 bytes it announced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer::Options options;
        options.sizeReply = c.announced;
        options.endlessRetr = c.endless;
        DownloadKit s(options);
        s.putOnServer(QStringLiteral("study/p.zip"), QByteArray(1024 * 1024, 'p'));
        s.kit.home.writeFile(QStringLiteral("Downloads/study/p.zip"), "old copy");
        assignFilesToGet(s.context(), s.state.list,
                         QStringLiteral("study/p.zip$2026-12-01$1048576"));
        EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFiles(), 0);

        ASSERT_EQ(s.state.list.records.size(), 1u);
        EXPECT_FALSE(s.state.list.records[0].fetched);
        const QString why = s.state.list.records[0].fetchFailure;
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.says))) << why.toStdString();
        EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("\tNW")));
        EXPECT_EQ(test::readAll(s.kit.home.path(QStringLiteral("Downloads/study/p.zip"))),
                  "old copy");
        // QDir::Hidden is included so that a dot-named temporary file would also show up.
        EXPECT_EQ(QDir(s.kit.home.path(QStringLiteral("Downloads/study")))
                      .entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("p.zip")});
    }
}

// A package named after its MD5 is checked against its name once fetched. A resume from a
// server that answers REST but sends from the first byte gives the right length with the
// wrong bytes: the file is fetched once more from the start. A server copy that does not
// match its name twice fails the file, and the older local copy stays.
TEST(Retrieval, APackageNamedAfterItsDigestMustHoldWhatItsNameSays) {
    QByteArray content(1024 * 1024, '\0');
    for (qsizetype i = 0; i < content.size(); ++i) {
        // Fills 1 MiB with a pattern of period 251; since 256 KiB is not a multiple of 251, bytes
        // sent again from the start differ from those expected at the resume offset.
        content[i] = char((i * 7919) % 251);
    }
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    const QString name = QStringLiteral("study/") + digest + QStringLiteral(".zip");
    const struct Case {
        const char* what;
        bool replaced;  // the server's copy is not what its name says
        int retrieves;  // data transfers the server sees
    } cases[] = {
        {"resumed from a server that ignores REST", false, 3},
        {"replaced on the server", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer::Options options;
        // REST is accepted but ignored, and the transfer is cut at 256 KiB, so the resume receives
        // bytes from the first byte onward.
        options.restIgnored = true;
        options.cutAfterBytes = 256 * 1024;
        DownloadKit s(options);
        s.kit.values.TransferRetries = 1;
        QByteArray onServer = content;
        if (c.replaced) {
            // Flips one byte, so the server copy can never match its MD5 name.
            onServer[10] = char(onServer[10] ^ 0x55);
        }
        s.putOnServer(name, onServer);
        s.kit.home.writeFile(QStringLiteral("Downloads/") + name, "old copy");
        assignFilesToGet(s.context(), s.state.list, name + QStringLiteral("$2026-12-01$1048576"));

        EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFiles(), c.replaced ? 0 : 1);

        const QString local = s.kit.home.path(QStringLiteral("Downloads/") + name);
        // Three RETRs in both cases: the cut transfer, the resume that ignored REST, and one fresh
        // fetch from the start after the digest mismatch; the mismatch trace appears only once.
        EXPECT_EQ(s.server.transfers().filter(QStringLiteral("RETR")).size(), c.retrieves)
            << s.server.transfers().join(u'\n').toStdString();
        EXPECT_EQ(s.kit.traces
                      .filter(digest + QStringLiteral(".zip does not match its name; fetching "
                                                      "it again from the start"))
                      .size(),
                  1)
            << s.kit.traces.join(u'\n').toStdString();
        ASSERT_EQ(s.state.list.records.size(), 1u);
        if (c.replaced) {
            EXPECT_FALSE(s.state.list.records[0].fetched);
            EXPECT_TRUE(s.state.list.records[0].fetchFailure.contains(
                QStringLiteral("content does not match its name")))
                << s.state.list.records[0].fetchFailure.toStdString();
            EXPECT_EQ(test::readAll(local), "old copy");
        } else {
            EXPECT_TRUE(s.state.list.records[0].fetched);
            EXPECT_EQ(test::readAll(local), content);
        }
        EXPECT_EQ(QDir(s.kit.home.path(QStringLiteral("Downloads/study")))
                      .entryList(QDir::Files | QDir::Hidden)
                      .size(),
                  1);
    }
}

// A file system of a few hundred kilobytes mounted over a folder for one test, so that a
// fetch really runs the disk full; unmounted when the test ends.
class SmallDisk {
  public:
    // Mounts a tmpfs of the given byte size over folder; without the right to mount, error_ takes
    // strerror's text and mounted_ stays false.
    SmallDisk(const QString& folder, qint64 bytes) : folder_(QFile::encodeName(folder)) {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (::mount("quillbox-test", folder_.constData(), "tmpfs", 0, options.constData()) != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    // MNT_DETACH detaches the mount even while a file inside it is still open.
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(folder_.constData(), MNT_DETACH);
        }
    }
    // Not copyable, because each copy would unmount the same folder in its destructor.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& error() const { return error_; }

  private:
    QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};

TEST(Retrieval, AFullDiskFailsTheFetchInTheSystemsOwnWords) {
    DownloadKit s;
    s.putOnServer(QStringLiteral("study/big.zip"), QByteArray(1024 * 1024, 'b'));
    const QString downloads = s.kit.home.path(QStringLiteral("Downloads"));
    QDir().mkpath(downloads);
    // A 256 KiB disk for a 1 MiB file, so the write fails partway with ENOSPC.
    const SmallDisk disk(downloads, 256 * 1024);
    // Where mounting is not allowed the test is skipped rather than failed.
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small file system cannot be mounted here: "
                     << disk.error().toStdString();
    }
    assignFilesToGet(s.context(), s.state.list, QStringLiteral("study/big.zip$2026-12-01$1048576"));
    EXPECT_EQ(FileRetrieval(s.context(), s.state).GetFiles(), 0);

    const QString log = s.kit.errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("No space left on device"))) << log.toStdString();
    // The logged reason must be the system's own text, not a generic fallback.
    EXPECT_FALSE(log.contains(QStringLiteral("Unknown error"))) << log.toStdString();
    ASSERT_EQ(s.state.list.records.size(), 1u);
    EXPECT_FALSE(s.state.list.records[0].fetched);
    EXPECT_TRUE(
        s.state.list.records[0].fetchFailure.contains(QStringLiteral("No space left on device")));
    // The half-written temporary file went with the failure.
    EXPECT_EQ(QDir(downloads + QStringLiteral("/study")).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

TEST(CopyUrlToFile, FetchesWithByteProgressAndReportsShortOrFailedTransfers) {
    FtpServer::Options options;
    DownloadKit s(options);
    s.putOnServer(QStringLiteral("file.bin"), QByteArray(2500, 'z'));
    // FTP URL carrying the reader's name, password and the server's port, pointing at the user's
    // upload folder; file names are appended to it.
    const QString url = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/upload/Dr_Who_AT_clinic_org/")
                            .arg(QString::fromLatin1(FtpServer::kReader),
                                 QString::fromLatin1(FtpServer::kReaderPassword))
                            .arg(s.server.port());
    const QString target = s.kit.home.scratch() + QStringLiteral("/file.bin");

    EXPECT_EQ(CopyURLToFile(s.context(), url + QStringLiteral("file.bin"), target, 2500), 0);
    EXPECT_EQ(test::readAll(target).size(), 2500);
    // With the expected size of 2500 as the total, progress comes every 1000 bytes and once more
    // at the end.
    EXPECT_EQ(s.kit.sendProgress, (Progress{{1000, 2500}, {2000, 2500}, {2500, 2500}}));
    EXPECT_TRUE(s.kit.ui.calls.empty() || s.kit.ui.callsOf(Kind::Message).empty());

    // Fewer bytes than expected: the file is kept and the person is told.
    s.kit.sendProgress.clear();
    // Only 2500 of the expected 9999 bytes arrive: exactly one critical message, and the file is
    // kept.
    CopyURLToFile(s.context(), url + QStringLiteral("file.bin"), target, 9999);
    const auto messages = s.kit.ui.callsOf(Kind::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral(
                  "File not available on the server or damaged. Check configuration options."));
    EXPECT_EQ(messages[0].icon, MessageIcon::Critical);

    // A missing file: the server's response is shown, the earlier copy stays.
    CopyURLToFile(s.context(), url + QStringLiteral("missing.bin"), target, 10);
    ASSERT_EQ(s.kit.ui.callsOf(Kind::Message).size(), 2u);
    // A 550 reply is shown with its code and text, and the earlier 2500-byte file is untouched.
    EXPECT_TRUE(s.kit.ui.callsOf(Kind::Message)[1].text.startsWith(QStringLiteral("Error 550")))
        << s.kit.ui.callsOf(Kind::Message)[1].text.toStdString();
    EXPECT_EQ(test::readAll(target).size(), 2500);

    // Nothing to fetch: no network, no box.
    EXPECT_EQ(CopyURLToFile(s.context(), QString(), target, 1), 0);
    EXPECT_EQ(CopyURLToFile(s.context(), url, QString(), 1), 0);
    EXPECT_EQ(s.kit.ui.callsOf(Kind::Message).size(), 2u);
}

}  // namespace
}  // namespace quillbox
