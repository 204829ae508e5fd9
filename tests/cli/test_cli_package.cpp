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

// The entry names of a package, as Info-ZIP lists them (no password needed for names).
QStringList entriesOf(const QString& package) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    if (!unzip.waitForFinished(60000)) {
        return {};
    }
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Three files of one image (the same SOP Instance UID in two encodings, and once with other
// pixels): the Basic profile derives one copy name from that UID, so all but the first are
// left out and named; the program's own rules make three instances.
TEST(CliPackage, FilesOfOneImageAreNeverSilentlyPackedAsOneCopy) {
    test::TempHome home;
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    options.sopInstanceUid = test::newTestUid();
    QStringList images;
    images << test::writeCtImage(home.scratch() + QStringLiteral("/explicit.dcm"), options).path;
    options.implicitVr = true;
    images << test::writeCtImage(home.scratch() + QStringLiteral("/implicit.dcm"), options).path;
    options.implicitVr = false;
    options.pixelSeed = 7;
    images << test::writeCtImage(home.scratch() + QStringLiteral("/other.dcm"), options).path;

    struct Case {
        const char* profile;
        int entries;
    };
    for (const Case& c : {Case{"", 3}, Case{"Basic", 1}}) {
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       QByteArray("[GENERAL]\r\nDeidentificationProfile=") + c.profile + "\r\n");
        const CliRun run = runCli(
            QStringList{QStringLiteral("--home"), home.home(), QStringLiteral("pack")} + images);
        ASSERT_EQ(run.status, 0) << c.profile << run.err.toStdString();
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << run.out.toStdString();
        EXPECT_EQ(entriesOf(lines.at(0)).size(), c.entries) << c.profile;
        const QStringList leftOut = lines.filter(QStringLiteral("left out: "));
        ASSERT_EQ(leftOut.size(), 3 - c.entries) << c.profile << run.out.toStdString();
        for (qsizetype i = 0; i < leftOut.size(); ++i) {
            EXPECT_TRUE(leftOut.at(i).startsWith(QStringLiteral("left out: ") + images.at(i + 1)))
                << leftOut.at(i).toStdString();
            EXPECT_TRUE(leftOut.at(i).contains(QStringLiteral("the same image (SOP Instance UID)")))
                << leftOut.at(i).toStdString();
        }
        QFile::remove(lines.at(0));
    }
}

}  // namespace
}  // namespace quillbox
