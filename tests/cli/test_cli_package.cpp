#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "kit/CliRunner.h"
#include "kit/DicomFactory.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

using test::CliRun;
using test::runCli;

TEST(CliPackage, AnonymizePrintsOneLinePerFileAndFailsForABadOne) {
    test::TempHome home;
    test::CtImageOptions options;
    options.rows = options.columns = 16;
    const QString good =
        test::writeCtImage(home.scratch() + QStringLiteral("/good.dcm"), options).path;
    const QString bad = home.scratch() + QStringLiteral("/bad.dcm");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no image");
    file.close();
    const QString out = home.scratch() + QStringLiteral("/anon");

    const CliRun run = runCli({QStringLiteral("--home"), home.home(), QStringLiteral("anonymize"),
                               QStringLiteral("--out"), out, good, bad});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(
        lines.at(0).startsWith(good + QStringLiteral(" -> ") + out + QStringLiteral("/2.25.")));
    EXPECT_TRUE(QFileInfo::exists(lines.at(0).section(QStringLiteral(" -> "), 1)));
    EXPECT_EQ(lines.at(1), bad + QStringLiteral(" -> refused: Path/File access error: ") + bad +
                               QStringLiteral(": not a DICOM file"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Problem converting image to anonymous")));
}

TEST(CliPackage, PackBuildsTheProtectedPackageAndNeverPrintsThePassword) {
    test::TempHome home;
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\nShowDownloadInfo=True\r\nAutoPass=0\r\nGeneratePass=1\r\n");
    test::CtImageOptions options;
    options.rows = options.columns = 16;
    const QString image =
        test::writeCtImage(home.scratch() + QStringLiteral("/ct.dcm"), options).path;

    const CliRun run =
        runCli({QStringLiteral("--home"), home.home(), QStringLiteral("pack"), image});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(home.home() + u'/'));
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(".zip")));
    EXPECT_TRUE(QFileInfo::exists(lines.at(0)));
    EXPECT_EQ(lines.at(1), QStringLiteral("password-protected: yes"));
    // Without the password the package does not open.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("wrong"), lines.at(0)});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_NE(unzip.exitCode(), 0);
}

}  // namespace
}  // namespace quillbox
