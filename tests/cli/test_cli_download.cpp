#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "cli/CliProgress.h"
#include "kit/CliRunner.h"
#include "kit/DicomFactory.h"
#include "kit/FtpServer.h"
#include "kit/HostileDicom.h"
#include "kit/StandInViewerFixture.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

using test::FtpServer;

using test::CliRun;
using test::runCliAt;

// A station whose user folder on a loopback FTP server has a folder "study" for packages,
// with a stand-in viewer. The common password (AutoPass=1) opens every package; the station's
// own packages are AES-256.
class CliDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(viewer.isReady());
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       QStringLiteral("[GENERAL]\r\nFTPAddress=127.0.0.1\r\nFTPort=%1\r\n"
                                      "FTPUploadDir=upload\r\nUser ID=%2\r\nAutoPass=1\r\n"
                                      "PackageCipher=AES256\r\n[VIEWER]\r\nDatabase Path=%3\r\n")
                           .arg(server.port())
                           .arg(QString::fromLatin1(FtpServer::kUser), viewer.folder())
                           .toUtf8());
        ASSERT_TRUE(QDir().mkpath(study));
    }

    QString image(const QString& name) const {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        return test::writeCtImage(home.scratch() + u'/' + name, options).path;
    }

    // A package by Info-ZIP (ZipCrypto) in the study folder on the server.
    void serveZipCryptoPackage(const QString& name) const {
        QProcess zip;
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"),
                                          QStringLiteral("-P"), QStringLiteral("mervoxal"),
                                          study + u'/' + name, image(QStringLiteral("zc.dcm"))});
        ASSERT_TRUE(zip.waitForFinished(30000));
        ASSERT_EQ(zip.exitCode(), 0);
    }

    // A package by the station's own writer (PackageCipher=AES256), moved to the server.
    void serveAesPackage(const QString& name) const {
        const CliRun pack =
            runCliAt(home.home(), {QStringLiteral("pack"), image(QStringLiteral("aes.dcm"))});
        ASSERT_EQ(pack.status, 0) << pack.err.toStdString();
        ASSERT_TRUE(QFile::rename(pack.out.section(u'\n', 0, 0), study + u'/' + name));
    }

    CliRun run(QStringList arguments) const {
        arguments.insert(1, QStringLiteral("--password-stdin"));
        return runCliAt(home.home(), arguments, QByteArray(FtpServer::kPassword) + '\n');
    }

    test::TempHome home;
    FtpServer server;
    test::StandInViewerFixture viewer{home.scratch() + QStringLiteral("/viewer")};
    const QString study = server.root() + QStringLiteral("/upload/sender_AT_example_org/study");
};

TEST_F(CliDownload, ListShowsTheUserFolderAndAFolderOfIt) {
    serveZipCryptoPackage(QStringLiteral("p.zip"));
    CliRun list = run({QStringLiteral("list")});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("study/\t"))) << list.out.toStdString();
    EXPECT_TRUE(list.out.endsWith(QStringLiteral("\t1\n")));
    list = run({QStringLiteral("list"), QStringLiteral("study")});
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("p.zip\t"))) << list.out.toStdString();
}

// One good path, one missing: the good one is unpacked, the run still fails, and each path
// has its line.
TEST_F(CliDownload, GetGivesEachPathItsLineAndFailsForAMissingOne) {
    serveZipCryptoPackage(QStringLiteral("p.zip"));
    const CliRun get = run({QStringLiteral("get"), QStringLiteral("--no-viewer"),
                            QStringLiteral("study/p.zip"), QStringLiteral("study/missing.zip")});
    EXPECT_EQ(get.status, 1);
    const QStringList lines = get.out.split(u'\n');
    EXPECT_TRUE(lines.contains(
        QStringLiteral("fetched study/p.zip\tunpacked=yes\tcipher=ZipCrypto\timages=1\tstored=-")))
        << get.out.toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("FAILED  study/missing.zip\tunpacked=-\tcipher=-\timages=0\tstored=-")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("total\tfiles=2\tfetched=1\tunpacked=1\timages=1\tstored=-")));
    EXPECT_TRUE(lines.contains(QStringLiteral("1 files downloaded.")));
    EXPECT_TRUE(get.err.contains(QStringLiteral("study/missing.zip: not fetched")))
        << get.err.toStdString();
    EXPECT_TRUE(viewer.receivedImages().isEmpty());
    EXPECT_FALSE(get.err.contains(QString::fromLatin1(FtpServer::kPassword)));
}

// A ZipCrypto package from Info-ZIP and an AES-256 one from the station's own writer, through
// fetch, unpack and viewer: each line names its package's cipher.
TEST_F(CliDownload, GetNamesEachPackagesCipherAndHandsTheImagesOver) {
    serveZipCryptoPackage(QStringLiteral("zc.zip"));
    serveAesPackage(QStringLiteral("aes.zip"));
    const CliRun get = run(
        {QStringLiteral("get"), QStringLiteral("study/zc.zip"), QStringLiteral("study/aes.zip")});
    EXPECT_EQ(get.status, 0) << get.out.toStdString() << get.err.toStdString();
    const QStringList lines = get.out.split(u'\n');
    EXPECT_TRUE(lines.contains(
        QStringLiteral("fetched study/zc.zip\tunpacked=yes\tcipher=ZipCrypto\timages=1\tstored=1")))
        << get.out.toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("fetched study/aes.zip\tunpacked=yes\tcipher=AES-256\timages=1\tstored=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("All files extracted.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("viewer: 2 image(s) sent")));
    EXPECT_TRUE(lines.contains(QStringLiteral("viewer: 2 images sent to the viewer.")));
    EXPECT_EQ(viewer.receivedImages().size(), 2);
}

// Without a terminal each fetched file leaves one plain progress line, however often the
// transfer reported its bytes, and the line gives the bytes that arrived.
TEST_F(CliDownload, GetLeavesOneProgressLinePerFile) {
    serveZipCryptoPackage(QStringLiteral("p.zip"));
    const CliRun get = run({QStringLiteral("get"), QStringLiteral("study/p.zip")});
    EXPECT_EQ(get.status, 0) << get.out.toStdString() << get.err.toStdString();
    EXPECT_EQ(get.err.count(QStringLiteral("file 1 of 1: ")), 1) << get.err.toStdString();
    const QString arrived =
        ProgressLine::bytesText(QFileInfo(study + QStringLiteral("/p.zip")).size());
    EXPECT_TRUE(
        get.err.contains(QStringLiteral("file 1 of 1: ") + arrived + QStringLiteral(" in ")))
        << get.err.toStdString() << " expected " << arrived.toStdString();
}

// The manual send: the same summary the window logs, then a folder that is not there.
TEST_F(CliDownload, ToViewerSendsAFolderAndRefusesWhatIsNone) {
    const QString folder = home.path(QStringLiteral("Downloads/study/Unpacked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(image(QStringLiteral("one.dcm")), folder + QStringLiteral("/1.dcm")));
    const CliRun manual = runCliAt(home.home(), {QStringLiteral("to-viewer"), folder});
    EXPECT_EQ(manual.status, 0) << manual.err.toStdString();
    EXPECT_EQ(manual.out, QStringLiteral("viewer: 1 image(s) sent\nviewer: 1 image sent to the "
                                         "viewer.\n"));
    EXPECT_EQ(viewer.receivedImages().size(), 1);
    viewer.stop();
    const CliRun refused = runCliAt(
        home.home(), {QStringLiteral("to-viewer"), home.scratch() + QStringLiteral("/nope")});
    EXPECT_EQ(refused.status, 2);
}

// Images a sender crafted against the receiving station: each is refused with its reason, the
// good ones still reach the viewer (which takes only uncompressed images, so JPEG-LS is decoded
// for it), and neither the 3 GiB that a 3 MB image inflates to nor the gigabytes a few
// kilobytes of JPEG-LS runs decode to ever fill memory (the peak of the program's resident
// memory, read from the system once it ended).
TEST(CliToViewer, RefusesCraftedImagesWithinBoundedMemory) {
    test::TempHome home;
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   QStringLiteral("[GENERAL]\r\nUser ID=me@example.org\r\n"
                                  "[VIEWER]\r\nDatabase Path=%1\r\n")
                       .arg(viewer.folder())
                       .toUtf8());
    const QString folder = home.path(QStringLiteral("Downloads/study/Unpacked"));
    QDir().mkpath(folder);
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    test::writeCtImage(folder + QStringLiteral("/good.dcm"), options);
    test::writeNestedSequences(folder + QStringLiteral("/deep.dcm"), 6000);
    test::writeDeflatedZeros(folder + QStringLiteral("/inflating.dcm"), 3LL << 30);
    test::writeEncapsulatedImage(folder + QStringLiteral("/small-jpegls.dcm"), 64, 64,
                                 test::jpegLsZeros(64, 64));
    test::writeEncapsulatedImage(folder + QStringLiteral("/runs-1gib.dcm"), 32768, 32768,
                                 test::jpegLsZeros(32768, 32768));
    test::writeEncapsulatedImage(folder + QStringLiteral("/runs-65535.dcm"), 65535, 65535,
                                 test::jpegLsZeros(65535, 65535));
    test::writeEncapsulatedImage(folder + QStringLiteral("/header-65535-scan-512.dcm"), 65535,
                                 65535, test::jpegLsZeros(512, 512));
    test::writeEncapsulatedImage(folder + QStringLiteral("/jpeg2000.dcm"), 64, 64,
                                 QByteArray(64, '\x11'), 1, "1.2.840.10008.1.2.4.90");

    const CliRun run = runCliAt(home.home(), {QStringLiteral("to-viewer"), folder});

    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(viewer.receivedImages().size(), 2);
    const char* const refusals[] = {
        "deep.dcm: sequences nested deeper than 128",
        "inflating.dcm: its deflated data set inflates to more than 256 MB",
        "runs-1gib.dcm: ",
        "would take 1024 MB decoded, more than the 256 MB an image may take",
        "runs-65535.dcm: ",
        "header-65535-scan-512.dcm: ",
        "would take 4096 MB decoded",
        "jpeg2000.dcm: ",
        "this program cannot decode JPEG 2000",
    };
    for (const char* refusal : refusals) {
        EXPECT_TRUE(run.out.contains(QString::fromLatin1(refusal)))
            << refusal << " in " << run.out.toStdString();
    }
    EXPECT_FALSE(run.out.contains(QStringLiteral("Pixel representation cannot be changed")));
    struct rusage children {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    RecordProperty("peak_rss_kib", int(children.ru_maxrss));
    EXPECT_LT(children.ru_maxrss, 400L * 1024) << "peak resident kilobytes of a child";
}

}  // namespace
}  // namespace quillbox
