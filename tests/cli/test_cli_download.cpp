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

TEST(CliDownload, ListGetAndToViewer) {
    test::TempHome home;
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   QStringLiteral("[GENERAL]\r\nFTPAddress=127.0.0.1\r\nFTPort=%1\r\n"
                                  "FTPUploadDir=upload\r\nUser ID=%2\r\nAutoPass=1\r\n"
                                  "[VIEWER]\r\nDatabase Path=%3\r\n")
                       .arg(server.port())
                       .arg(QString::fromLatin1(FtpServer::kUser), viewer.folder())
                       .toUtf8());
    // A package in the user's folder, made with Info-ZIP and the common password.
    const QString userDir = server.root() + QStringLiteral("/upload/sender_AT_example_org/study");
    QDir().mkpath(userDir);
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    const QString image =
        test::writeCtImage(home.scratch() + QStringLiteral("/img.dcm"), options).path;
    QProcess zip;
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"),
               QStringLiteral("mervoxal"), userDir + QStringLiteral("/p.zip"), image});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    const QByteArray password = QByteArray(FtpServer::kPassword) + '\n';

    CliRun list = runCliAt(home.home(),
                           {QStringLiteral("list"), QStringLiteral("--password-stdin")}, password);
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("study/\t"))) << list.out.toStdString();
    EXPECT_TRUE(list.out.endsWith(QStringLiteral("\t1\n")));
    list = runCliAt(
        home.home(),
        {QStringLiteral("list"), QStringLiteral("--password-stdin"), QStringLiteral("study")},
        password);
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("p.zip\t"))) << list.out.toStdString();

    // One good path, one missing: the good one is unpacked, the run still fails.
    CliRun get = runCliAt(
        home.home(),
        {QStringLiteral("get"), QStringLiteral("--no-viewer"), QStringLiteral("--password-stdin"),
         QStringLiteral("study/p.zip"), QStringLiteral("study/missing.zip")},
        password);
    EXPECT_EQ(get.status, 1);
    EXPECT_TRUE(get.out.contains(QStringLiteral("fetched study/p.zip\n"))) << get.out.toStdString();
    EXPECT_TRUE(get.out.contains(QStringLiteral("FAILED  study/missing.zip\n")));
    EXPECT_TRUE(get.out.contains(QStringLiteral("1 files downloaded.")));
    EXPECT_TRUE(viewer.receivedImages().isEmpty());
    EXPECT_FALSE(get.err.contains(QString::fromLatin1(FtpServer::kPassword)));

    get = runCliAt(
        home.home(),
        {QStringLiteral("get"), QStringLiteral("--password-stdin"), QStringLiteral("study/p.zip")},
        password);
    EXPECT_EQ(get.status, 0) << get.out.toStdString() << get.err.toStdString();
    EXPECT_TRUE(get.out.contains(QStringLiteral("All files extracted.")));
    EXPECT_TRUE(get.out.contains(QStringLiteral("viewer: 1 image(s) sent")));
    EXPECT_EQ(viewer.receivedImages().size(), 1);
    // Without a terminal each fetched file leaves one plain progress line, however often the
    // transfer reported its bytes.
    EXPECT_EQ(get.err.count(QStringLiteral("file 1 of 1: ")), 1) << get.err.toStdString();
    // The line gives the bytes that arrived, not what the transfer last reported.
    const QString arrived =
        ProgressLine::bytesText(QFileInfo(userDir + QStringLiteral("/p.zip")).size());
    EXPECT_TRUE(
        get.err.contains(QStringLiteral("file 1 of 1: ") + arrived + QStringLiteral(" in ")))
        << get.err.toStdString() << " expected " << arrived.toStdString();

    const CliRun manual = runCliAt(
        home.home(),
        {QStringLiteral("to-viewer"), home.path(QStringLiteral("Downloads/study/Unpacked"))});
    EXPECT_EQ(manual.status, 0) << manual.err.toStdString();
    EXPECT_TRUE(manual.out.contains(QStringLiteral("viewer: 1 image(s) sent")));
    viewer.stop();
    const CliRun refused = runCliAt(
        home.home(), {QStringLiteral("to-viewer"), home.scratch() + QStringLiteral("/nope")});
    EXPECT_EQ(refused.status, 2);
}

// Images a sender crafted against the receiving station: each is refused with its reason, the
// good one still reaches the viewer, and the 3 GiB that a 3 MB image inflates to never fill
// memory (the peak of the program's resident memory, read from the system once it ended).
TEST(CliDownload, ToViewerRefusesCraftedImagesWithinBoundedMemory) {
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

    const CliRun run = runCliAt(home.home(), {QStringLiteral("to-viewer"), folder});

    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(viewer.receivedImages().size(), 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("deep.dcm: sequences nested deeper than 128")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("inflating.dcm: its deflated data set inflates to more than 256 MB")))
        << run.out.toStdString();
    struct rusage children {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 400L * 1024) << "peak resident kilobytes of a child";
}

}  // namespace
}  // namespace quillbox
