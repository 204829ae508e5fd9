/*
 * Runs the command line's `anonymize` and `pack` on DICOM images built in a temporary home,
 * selected with `--home`. For each case it checks one output line per input file, the exit status,
 * and what lands on disk. Info-ZIP's `unzip` inspects the packages without the program's help: it
 * counts their entries and confirms that a wrong password fails. `filesOfOneImage` builds three
 * files sharing one SOP Instance UID, and the duplicate tests use them to check that only the
 * first file becomes a copy.
 */
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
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
    // Eight plain bytes with no DICOM preamble, so the anonymizer has to refuse this file while
    // still handling the good one.
    const QString bad = home.scratch() + QStringLiteral("/bad.dcm");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no image");
    file.close();
    const QString out = home.scratch() + QStringLiteral("/anon");

    const CliRun run = runCli({QStringLiteral("--home"), home.home(), QStringLiteral("anonymize"),
                               QStringLiteral("--out"), out, good, bad});
    // One refused file makes the whole run fail, even though the good file was written.
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(
        lines.at(0).startsWith(good + QStringLiteral(" -> ") + out + QStringLiteral("/2.25.")));
    // The text after " -> " is the copy's path, and the copy must actually exist there.
    EXPECT_TRUE(QFileInfo::exists(lines.at(0).section(QStringLiteral(" -> "), 1)));
    EXPECT_EQ(lines.at(1), bad + QStringLiteral(" -> refused: Path/File access error: ") + bad +
                               QStringLiteral(": not a DICOM file"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Problem converting image to anonymous")));
}

TEST(CliPackage, PackBuildsTheProtectedPackageAndNeverPrintsThePassword) {
    test::TempHome home;
    // `AutoPass=0` together with `GeneratePass=1` means the common password is not used, so the
    // package must be protected by a password of its own.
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
    // There are exactly two lines, the package path and the protection mark; no third line may
    // carry the password.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(home.home() + u'/'));
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(".zip")));
    EXPECT_TRUE(QFileInfo::exists(lines.at(0)));
    EXPECT_EQ(lines.at(1), QStringLiteral("password-protected: yes"));
    // Without the password the package does not open.
    QProcess unzip;
    // In `-t` mode `unzip` only tests the archive. A nonzero exit with a wrong password shows that
    // the entries really are encrypted.
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("wrong"), lines.at(0)});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_NE(unzip.exitCode(), 0);
}

// The entry names of a package, as Info-ZIP lists them (no password needed for names).
QStringList entriesOf(const QString& package) {
    // `-Z1` is zipinfo mode, which prints one entry name per line and reads only the central
    // directory, so no password is needed.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    if (!unzip.waitForFinished(60000)) {
        // On a timeout the list is empty, so the caller's count check fails instead of hanging.
        return {};
    }
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Three files of one image (one SOP Instance UID): explicit and implicit VR of the same
// pixels, and once with other pixels.
QStringList filesOfOneImage(const test::TempHome& home) {
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    // One UID shared by all three files is what makes them collide; the encoding and the pixels
    // vary, the UID does not.
    options.sopInstanceUid = test::newTestUid();
    QStringList images;
    images << test::writeCtImage(home.scratch() + QStringLiteral("/explicit.dcm"), options).path;
    options.implicitVr = true;
    images << test::writeCtImage(home.scratch() + QStringLiteral("/implicit.dcm"), options).path;
    options.implicitVr = false;
    // A different pixel seed changes the pixel data but not the UID, so this file still counts as
    // the same image.
    options.pixelSeed = 7;
    images << test::writeCtImage(home.scratch() + QStringLiteral("/other.dcm"), options).path;
    return images;
}

// Three files of one image (the same SOP Instance UID in two encodings, and once with other
// pixels): both profiles derive one copy name from that UID, so all but the first are left
// out and named.
TEST(CliPackage, FilesOfOneImageAreNeverSilentlyPackedAsOneCopy) {
    test::TempHome home;
    const QStringList images = filesOfOneImage(home);

    struct Case {
        const char* profile;
        int entries;
    };
    // Both the empty profile and `Basic` must pack one entry, so both derive the copy name from
    // the UID alone.
    for (const Case& c : {Case{"", 1}, Case{"Basic", 1}}) {
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       QByteArray("[GENERAL]\r\nDeidentificationProfile=") + c.profile + "\r\n");
        const CliRun run = runCli(
            QStringList{QStringLiteral("--home"), home.home(), QStringLiteral("pack")} + images);
        ASSERT_EQ(run.status, 0) << c.profile << run.err.toStdString();
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << run.out.toStdString();
        EXPECT_EQ(entriesOf(lines.at(0)).size(), c.entries) << c.profile;
        const QStringList leftOut = lines.filter(QStringLiteral("left out: "));
        // With one entry packed, 3 − 1 = 2 files must be named as left out.
        ASSERT_EQ(leftOut.size(), 3 - c.entries) << c.profile << run.out.toStdString();
        for (qsizetype i = 0; i < leftOut.size(); ++i) {
            // Left-out line i belongs to input i + 1, because the first file is the one packed and
            // the rest follow in argument order.
            EXPECT_TRUE(leftOut.at(i).startsWith(QStringLiteral("left out: ") + images.at(i + 1)))
                << leftOut.at(i).toStdString();
            EXPECT_TRUE(leftOut.at(i).contains(QStringLiteral("the same image (SOP Instance UID)")))
                << leftOut.at(i).toStdString();
        }
        // Removing this round's package keeps the next profile's run from meeting it in the home.
        QFile::remove(lines.at(0));
    }
}

// Three files of one image (two encodings and a third with other pixels), anonymized side by
// side: under both profiles, with and without --out, the first file's line names its copy,
// which is on disk, the two others are left out naming it, and nothing else is written.
TEST(CliPackage, AnonymizeMakesOneCopyPerImageAndReportsOnlyCopiesOnDisk) {
    test::TempHome home;
    const QStringList images = filesOfOneImage(home);

    struct Case {
        const char* profile;
        bool out;
    };
    // The counter gives each case its own `--out` folder (out1 to out4), so a round never finds
    // copies from an earlier one.
    int round = 0;
    for (const Case& c :
         {Case{"", false}, Case{"", true}, Case{"Basic", false}, Case{"Basic", true}}) {
        SCOPED_TRACE(std::string(c.profile) + (c.out ? " --out" : " Temp"));
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       QByteArray("[GENERAL]\r\nDeidentificationProfile=") + c.profile + "\r\n");
        const QString out = home.scratch() + QStringLiteral("/out%1").arg(++round);
        QStringList arguments{QStringLiteral("--home"), home.home(), QStringLiteral("anonymize")};
        if (c.out) {
            arguments << QStringLiteral("--out") << out;
        }
        const CliRun run = runCli(arguments + images);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        // Three lines: the first file's copy, then a left-out line for each of the two others.
        ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
        const QString copy = lines.at(0).section(QStringLiteral(" -> "), 1);
        // Without `--out`, the copy goes to the home's `Temp` folder.
        const QString folder = c.out ? out : home.home() + QStringLiteral("/Temp");
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(copy).isFile()) << copy.toStdString();
        // Exactly one `.dcm` file in the folder, and it is the named copy, so the left-out files
        // wrote nothing.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files),
                  QStringList{QFileInfo(copy).fileName()});
        for (qsizetype i = 1; i < 3; ++i) {
            EXPECT_EQ(lines.at(i), images.at(i) +
                                       QStringLiteral(" -> left out: the same image (SOP Instance "
                                                      "UID) as ") +
                                       QFileInfo(copy).fileName() +
                                       QStringLiteral(", already copied"));
        }
    }
}

// A copy whose name is already taken in the chosen folder (the image anonymized into it
// before) never replaces that file: the copy stays in Temp, the line names it there, and
// the run fails.
TEST(CliPackage, AnonymizeNeverWritesOverAFileInTheChosenFolder) {
    test::TempHome home;
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    const QString image =
        test::writeCtImage(home.scratch() + QStringLiteral("/ct.dcm"), options).path;
    const QString out = home.scratch() + QStringLiteral("/anon");
    const QStringList arguments{QStringLiteral("--home"), home.home(), QStringLiteral("anonymize"),
                                QStringLiteral("--out"),  out,         image};
    // The first run places the copy in `out`. The second run, with the same arguments, targets
    // that same name.
    const CliRun first = runCli(arguments);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const QString placed = first.out.trimmed().section(QStringLiteral(" -> "), 1);
    QFile mine(placed);
    // Replacing the copy with different content makes any overwrite by the second run detectable
    // in the final comparison.
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mine.write("the person's own file");
    mine.close();

    const CliRun second = runCli(arguments);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("is there already")))
        << second.err.toStdString();
    const QString line = second.out.trimmed().section(QStringLiteral(" -> "), 1);
    // When the name is taken, the copy stays in `Temp` and the line names that path instead of the
    // chosen folder.
    EXPECT_EQ(QFileInfo(line).absolutePath(),
              QFileInfo(home.home() + QStringLiteral("/Temp")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(line).isFile());
    QFile kept(placed);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the person's own file"));
}

// BurnedInAnnotation=Clean from a terminal: both commands name the rule each cleaned image
// went by, and the image no rule fits is refused (anonymize) or left out (pack) with why.
TEST(CliPackage, CleanedImagesAreNamedWithTheirRule) {
    test::TempHome home;
    home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nBurnedInAnnotation=Clean\r\n");
    home.writeFile(QStringLiteral("Blackout.txt"),
                   "[Acme banner]\r\nManufacturer = Acme\r\nBox = 0, 0, 8, 2\r\n");
    QStringList images;
    for (const char* maker : {"Acme", "Other"}) {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        // Modality `US` plus a manufacturer lets `BurnedInAnnotation=Clean` look for a black-out
        // rule for this image.
        options.extend = [maker](DcmItem& data) {
            data.putAndInsertString(DCM_Modality, "US");
            data.putAndInsertString(DCM_Manufacturer, maker);
        };
        images << test::writeCtImage(
                      home.scratch() + u'/' + QString::fromLatin1(maker) + QStringLiteral(".dcm"),
                      options)
                      .path;
    }
    const QString refusal = QStringLiteral(
        "may show the patient's identity in the image, and no black-out rule fits it");

    const CliRun anonymized = runCli(
        QStringList{QStringLiteral("--home"), home.home(), QStringLiteral("anonymize")} + images);
    // The image that no rule fits is refused, and that alone fails the run.
    EXPECT_EQ(anonymized.status, 1);
    QStringList lines = anonymized.out.split(u'\n', Qt::SkipEmptyParts);
    // The Acme image gives a copy line followed by its rule line; the Other image gives one
    // refusal line.
    ASSERT_EQ(lines.size(), 3) << anonymized.out.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(images.at(0) + QStringLiteral(" -> ")));
    EXPECT_EQ(lines.at(1),
              QStringLiteral("black-out rule: ") + images.at(0) + QStringLiteral(": Acme banner"));
    EXPECT_TRUE(lines.at(2).startsWith(images.at(1) + QStringLiteral(" -> refused: ")));
    EXPECT_TRUE(lines.at(2).contains(refusal)) << lines.at(2).toStdString();

    const CliRun packed =
        runCli(QStringList{QStringLiteral("--home"), home.home(), QStringLiteral("pack")} + images);
    // `pack` leaves the unfit image out instead of failing, so the run still succeeds.
    ASSERT_EQ(packed.status, 0) << packed.err.toStdString();
    lines = packed.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("black-out rule: ") + images.at(0) +
                               QStringLiteral(": Acme banner")))
        << packed.out.toStdString();
    // The left-out image is named exactly once, and so is the reason.
    EXPECT_EQ(lines.filter(QStringLiteral("left out: ") + images.at(1)).size(), 1);
    EXPECT_EQ(lines.filter(refusal).size(), 1);
}

}  // namespace
}  // namespace quillbox
