/*
 * Tests the package builder that gathers chosen files into a password-protected zip, along with
 * the free functions MakePassword and baseNameOf. The fixture builds a clsZip on the session kit's
 * UI. It answers the writer's password request with the session's ZipFilePassword and forwards
 * each progress line as a ZipProgress event, a debug trace and an optional test hook, noting
 * whether every line came on the test's thread. Tests call AddFileToZip for each file and then
 * PrepareFile. They check the list of file specs, the program folder, the message boxes, and the
 * package itself by running Info-ZIP's unzip or 7-Zip on it. Several failure cases check that a
 * refused build leaves no zip and an empty list behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "archive/clsZip.h"
#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "kit/SmallDisk.h"
#include "support/Digest.h"
#include "upload/PackageBuilder.h"

namespace quillbox {
namespace {

// Letters that no drawn password may contain; the uniformity test asserts each drawn character is
// absent from this string.
const QString kExcluded = QStringLiteral("lqsvILQVX");

// Result of one unzip run; the default exit code of -1 never passes an ASSERT_EQ against 0, so a
// run that timed out or crashed counts as a failure.
struct Unzipped {
    int exitCode = -1;
    QString folder;
};

// Info-ZIP's unzip, as the receiving stations open packages. The password is passed as an
// argument and never printed.
Unzipped runUnzip(const QString& package, const QString& password, const QString& folder) {
    // -o overwrites files already in the folder without asking, and -qq keeps unzip quiet.
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-qq")};
    // A null QString, as the no-password case passes, leaves out -P entirely, so unzip runs
    // without a password.
    if (!password.isNull()) {
        arguments << QStringLiteral("-P") << password;
    }
    arguments << package << QStringLiteral("-d") << folder;
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), arguments);
    // With standard input closed, any read of it by unzip sees end of file instead of waiting
    // until the timeout.
    unzip.closeWriteChannel();
    // A run that does not finish within 60 s returns the default Unzipped: exit code -1 and an
    // empty folder.
    if (!unzip.waitForFinished(60000)) {
        return {};
    }
    // A crash is mapped to -1 so it is never taken for unzip's own success code of 0.
    return {unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1, folder};
}

// The package builder as the session runs it, without the session: the kit's program folder
// and person, and a zip writer whose events are answered as the session answers them (the
// package password; each line as a ZipProgress event and a trace).
void expectEntryOrderInTracesAndProgress(const test::SessionKit& kit, const QStringList& list) {
    // Needs at least the fixed first trace, one entry line and the fixed closing trace.
    ASSERT_GE(kit.traces.size(), 3);
    EXPECT_EQ(kit.traces.first(), QStringLiteral("Added file  to zipped package"));
    EXPECT_EQ(kit.traces.last(), QStringLiteral("Preparefile return val = True"));
    QStringList adding;
    for (const QString& entry : list) {
        adding << QStringLiteral("  adding: ") + QFileInfo(entry).fileName();
    }
    QStringList progress;
    // Every progress event carries a count of 1, and the messages in order must equal the adding
    // lines exactly, with nothing before, between or after them.
    for (const auto& [count, message] : kit.zipProgress) {
        EXPECT_EQ(count, 1);
        progress << message;
    }
    EXPECT_EQ(progress, adding);
    // The same lines must follow the first trace directly, so the traces mirror the progress
    // events one for one.
    EXPECT_EQ(kit.traces.mid(1, adding.size()), adding);
}

// Info-ZIP refuses a wrong password and with the right one gives back every listed file.
void expectUnzipOpensEveryEntry(const QString& package, const QString& password,
                                const QStringList& list, const QString& scratch) {
    // The bad run extracts into its own folder, so nothing it might leave mixes with the real
    // output checked below.
    EXPECT_NE(
        runUnzip(package, QStringLiteral("wrong!"), scratch + QStringLiteral("/bad")).exitCode, 0);
    const Unzipped opened = runUnzip(package, password, scratch + QStringLiteral("/out"));
    ASSERT_EQ(opened.exitCode, 0);
    QStringList expected;
    for (const QString& entry : list) {
        expected << QFileInfo(entry).fileName();
        // Each extracted file must match its source byte for byte; a failure names the entry.
        EXPECT_EQ(test::readAll(QDir(opened.folder).filePath(QFileInfo(entry).fileName())),
                  test::readAll(entry))
            << QFileInfo(entry).fileName().toStdString();
    }
    // Sorted to match entryList's name order; comparing the whole list also proves no extra file
    // was extracted.
    expected.sort();
    EXPECT_EQ(QDir(opened.folder).entryList(QDir::Files, QDir::Name), expected);
}

class PackageBuilderTest : public ::testing::Test {
  protected:
    // Default settings: ShowDownloadInfo on, AutoGeneratePass 0 and GeneratePassword 1 is the
    // settings row that yields a random six-character password.
    PackageBuilderTest() : zip(&kit.ui) {
        kit.settings.UserID = QStringLiteral("sender@example.org");
        kit.settings.ShowDownloadInfo = true;
        kit.settings.AutoGeneratePass = 0;
        kit.settings.GeneratePassword = 1;
        kit.settings.LocalAET = QStringLiteral("VIEWER_AE");
        // The writer's password is whatever PrepareFile stored in kit.values.ZipFilePassword, so
        // PrepareFile must set it before the archive is written.
        zip.events.PasswordRequest = [this](QString& sPassword, qint32, bool, bool&) {
            sPassword = kit.values.ZipFilePassword;
        };
        zip.events.Progress = [this](qint32 lCount, const QString& sMsg) {
            // A sticky AND: a single line from another thread leaves the flag false for the rest
            // of the test.
            onSessionThread = onSessionThread && QThread::currentThread() == thread;
            kit.context().events.raiseZipProgress(lCount, sMsg);
            kit.log.LogDebug(sMsg);
            // The hook runs after the event and the trace, and lets a test act at a chosen line,
            // such as swapping the archive or stalling the session.
            if (onProgress) {
                onProgress(sMsg);
            }
        };
    }

    // A fresh builder on each call shares the same context and zip, so the list of file specs
    // lives in zip and persists across builders.
    PackageBuilder builder() { return PackageBuilder(kit.context(), zip); }
    qint32 add(const QString& path, QString* name = nullptr) {
        return builder().AddFileToZip(path, name);
    }
    // The default empty spec packs only the files already listed.
    bool prepare(const QString& spec = QString()) { return builder().PrepareFile(spec); }

    QStringList packageList() const {
        QStringList list;
        // FileSpec is 1-based, running from 1 through FileSpecCount.
        for (qint32 i = 1; i <= zip.FileSpecCount(); ++i) {
            list << zip.FileSpec(i);
        }
        return list;
    }
    // Writes a 64x64 CT image into the scratch folder; the seed sets its pixel content, so images
    // with different seeds differ.
    QString image(const QString& name, quint32 seed = 1) {
        test::CtImageOptions options;
        options.rows = 64;
        options.columns = 64;
        options.pixelSeed = seed;
        return test::writeCtImage(QDir(kit.home.scratch()).filePath(name), options).path;
    }
    QString plainFile(const QString& name, const QByteArray& bytes) {
        return test::writeFile(QDir(kit.home.scratch()).filePath(name), bytes);
    }
    // The package lies in the program folder, named by FileNameToSend, which PrepareFile sets to
    // the package's digest.
    QString packagePath() const {
        return kit.home.path(kit.values.FileNameToSend + QStringLiteral(".zip"));
    }
    // Hidden and System are included so a dot-leading name such as ".zip" is still found.
    QStringList filesOfProgramFolder(const QString& pattern) const {
        return QDir(kit.home.home())
            .entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    }
    // Only boxes ending in the PrepareFile suffix count as the general error box; other boxes,
    // such as the image-conversion problem, are left out.
    QStringList generalErrors() const {
        QStringList boxes;
        for (const QString& text : kit.ui.messageTexts()) {
            if (text.endsWith(
                    QStringLiteral(") in procedure PrepareFile of Class Module clsMain"))) {
                boxes << text;
            }
        }
        return boxes;
    }

    test::SessionKit kit;
    // Declared after kit, so kit is constructed first and &kit.ui refers to a built object when
    // the constructor passes it to zip.
    clsZip zip;
    std::function<void(const QString&)> onProgress;
    // The thread the fixture was built on, i.e. the test's thread, against which each progress
    // line is checked.
    QThread* thread = QThread::currentThread();
    bool onSessionThread = true;
};

// The settings table: random only for S=1 A=0 G=1; the common password when A=1 with S on, or when
// S is off with A of 0 or 1; empty otherwise, including G of 0 or 2 and out-of-range A of 2 or -1.
TEST(MakePassword, FollowsTheSettingsTable) {
    enum class Kind { Random, Empty, Common };
    struct Case {
        bool showInfo;
        qint32 autoPass;
        qint32 generate;
        Kind expected;
    };
    const Case cases[] = {
        {true, 0, 1, Kind::Random},  {true, 0, 0, Kind::Empty},   {true, 0, 2, Kind::Empty},
        {true, 1, 0, Kind::Common},  {true, 1, 1, Kind::Common},  {false, 0, 1, Kind::Common},
        {false, 0, 0, Kind::Common}, {false, 1, 1, Kind::Common}, {true, 2, 1, Kind::Empty},
        {false, -1, 1, Kind::Empty},
    };
    for (const Case& c : cases) {
        SessionSettings settings;
        settings.ShowDownloadInfo = c.showInfo;
        settings.AutoGeneratePass = c.autoPass;
        settings.GeneratePassword = c.generate;
        settings.CommonPassword = QStringLiteral("station-common");
        const QString password = MakePassword(settings, 6);
        const std::string where = "S=" + std::to_string(c.showInfo) +
                                  " A=" + std::to_string(c.autoPass) +
                                  " G=" + std::to_string(c.generate);
        switch (c.expected) {
            case Kind::Random:
                EXPECT_EQ(password.size(), 6) << where;
                // Randomness is checked by a second draw differing; two six-character draws from
                // 53 characters agree with odds of about 1 in 2.2e10.
                EXPECT_NE(password, MakePassword(settings, 6)) << where;
                break;
            case Kind::Empty:
                EXPECT_TRUE(password.isEmpty()) << where;
                break;
            case Kind::Common:
                EXPECT_EQ(password, QStringLiteral("station-common")) << where;
                break;
        }
    }
    // A default-constructed SessionSettings carries this common password, which the builder test's
    // common case expects.
    EXPECT_EQ(SessionSettings{}.CommonPassword, QStringLiteral("mervoxal"));
}

TEST(MakePassword, DrawsUniformlyFromThe53Characters) {
    SessionSettings settings;
    settings.ShowDownloadInfo = true;
    settings.GeneratePassword = 1;
    const QString table = QString::fromLatin1(kPasswordCharacters);
    // The frequency bounds below assume exactly 53 characters in the table.
    ASSERT_EQ(table.size(), 53);
    std::map<QChar, int> counts;
    std::set<QString> distinct;
    for (int i = 0; i < 10000; ++i) {
        const QString password = MakePassword(settings, 6);
        ASSERT_EQ(password.size(), 6);
        distinct.insert(password);
        for (QChar c : password) {
            ASSERT_FALSE(kExcluded.contains(c)) << "excluded letter drawn";
            ASSERT_TRUE(table.contains(c));
            ++counts[c];
        }
    }
    // 10,000 passwords from 53⁶ ≈ 2.2e10 possibilities give about 10000²/(2·2.2e10) ≈ 0.002
    // expected duplicates, so more than 10 points to a repeated seed.
    EXPECT_GT(distinct.size(), 9990u);
    // 60,000 draws: about 1,132 per character; a clock-seeded or biased draw is far off.
    ASSERT_EQ(counts.size(), 53u);
    for (const auto& [character, count] : counts) {
        // One standard deviation is about √(60000·(1/53)·(52/53)) ≈ 33, so 950 and 1320 sit about
        // 5.5 deviations either side of 1,132.
        EXPECT_GT(count, 950) << QString(character).toStdString();
        EXPECT_LT(count, 1320) << QString(character).toStdString();
    }
}

TEST(BaseName, CutsAtTheLastDotOfTheName) {
    // Only the file name is cut at its last dot: a dot in a folder name is ignored, a backslash
    // also separates folders, a leading dot leaves an empty name, and a trailing dot is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/scan.001.dcm", "scan.001"}, {"/data/README", "README"}, {"/dir.d/README", "README"},
        {"C:\\images\\a.dcm", "a"},         {"/data/.hidden", ""},      {"a.", "a"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(baseNameOf(QString::fromLatin1(path)), QString::fromLatin1(expected)) << path;
    }
}

TEST_F(PackageBuilderTest, PacksAnonymizedCopiesThatUnzipOpensWithThePassword) {
    kit.values.MakeCAEFiles = true;
    const QString first = image(QStringLiteral("one.dcm"), 1);
    const QString second = image(QStringLiteral("two.dcm"), 2);
    const QByteArray firstBytes = test::readAll(first);
    QString name;
    EXPECT_EQ(add(first, &name), 0);
    EXPECT_EQ(add(second), 0);

    const QStringList list = packageList();
    // MakeCAEFiles gives each file a companion holding the local AE title, so two files list four
    // entries: copy, companion, copy, companion.
    ASSERT_EQ(list.size(), 4);
    // The first entry is the anonymized copy under the program folder's Temp, and the name
    // AddFileToZip reports is that copy's base name, which also names the companion.
    const QString copy = list.at(0);
    EXPECT_TRUE(copy.startsWith(kit.home.path(QStringLiteral("Temp/")))) << copy.toStdString();
    EXPECT_EQ(name, QFileInfo(copy).completeBaseName());
    EXPECT_EQ(list.at(1), kit.home.path(name + QStringLiteral(".cae")));
    EXPECT_EQ(test::readAll(list.at(1)), QByteArray("VIEWER_AE"));

    // A stale tmp.zip in the program folder must not break the build, and none may remain
    // afterwards.
    kit.home.writeFile(QStringLiteral("tmp.zip"), "left over from a run that failed");
    kit.traces.clear();
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(kit.ui.calls.empty());
    // The source image is never changed; only its anonymized copy is packed.
    EXPECT_EQ(test::readAll(first), firstBytes);

    const QString password = kit.values.ZipFilePassword;
    EXPECT_EQ(password.size(), 6);
    // The name is the digest of the package's bytes, taken while they were written.
    EXPECT_EQ(kit.values.FileNameToSend, MD5File(packagePath()));
    EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("tmp.zip*")).isEmpty());

    // Traces and zip progress in entry order, on the session's thread.
    expectEntryOrderInTracesAndProgress(kit, list);
    EXPECT_TRUE(onSessionThread);
    expectUnzipOpensEveryEntry(packagePath(), password, list, kit.home.scratch());

    // ClearTempFiles removes the companions from the program folder but leaves the two anonymized
    // copies under Temp.
    builder().ClearTempFiles();
    // A read-only companion written after the first clear must still be removed by the second
    // call.
    QFile::setPermissions(kit.home.writeFile(QStringLiteral("locked.cae"), "x"),
                          QFileDevice::ReadOwner);
    builder().ClearTempFiles();
    EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.cae")).isEmpty());
    EXPECT_EQ(QDir(kit.home.path(QStringLiteral("Temp"))).entryList(QDir::Files).size(), 2);
}

TEST_F(PackageBuilderTest, PasswordSettingsDecideTheEncryption) {
    struct Case {
        const char* name;
        bool showInfo;
        qint32 generate;
        QString expectedPassword;
    };
    const Case cases[] = {
        {"no password", true, 0, QString(QLatin1String(""))},
        {"common password", false, 1, QStringLiteral("mervoxal")},
    };
    // NotAnonymize packs files as they are, so plain text files serve as entries.
    kit.values.NotAnonymize = true;
    int run = 0;
    for (const Case& c : cases) {
        kit.settings.ShowDownloadInfo = c.showInfo;
        kit.settings.GeneratePassword = c.generate;
        // The list is emptied per case so each package holds only that case's file.
        builder().ClearFileSpecs();
        // The file handed to PrepareFile itself is added before the run.
        ASSERT_TRUE(prepare(plainFile(QStringLiteral("note%1.txt").arg(run++), c.name))) << c.name;
        EXPECT_EQ(packageList().size(), 1);
        EXPECT_EQ(kit.values.ZipFilePassword, c.expectedPassword) << c.name;
        const QString out = kit.home.scratch() + QStringLiteral("/case%1").arg(run);
        if (c.expectedPassword.isEmpty()) {
            // With no password, unzip runs without -P and must open the package.
            EXPECT_EQ(runUnzip(packagePath(), QString(), out).exitCode, 0) << c.name;
        } else {
            EXPECT_NE(runUnzip(packagePath(), QStringLiteral("other"), out).exitCode, 0) << c.name;
            EXPECT_EQ(runUnzip(packagePath(), c.expectedPassword, out).exitCode, 0) << c.name;
        }
    }
}

TEST_F(PackageBuilderTest, PackageCipherChoosesTheEncryption) {
    struct Case {
        const char* setting;
        bool aes;
        bool refused;
    };
    // An empty setting and ZipCrypto give the classic cipher, aes256 gives AES-256, and any other
    // spelling, even one differing only in case, makes PrepareFile fail with a box that lists the
    // accepted names.
    const Case cases[] = {
        {"", false, false},
        {"ZipCrypto", false, false},
        {"aes256", true, false},
        // A mistyped value must not fall back to the weaker cipher.
        {"AES", false, true},
    };
    kit.values.NotAnonymize = true;
    kit.settings.ShowDownloadInfo = true;
    kit.settings.GeneratePassword = 1;
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        kit.values.PackageCipher = QLatin1String(c.setting);
        kit.values.FileNameToSend.clear();
        builder().ClearFileSpecs();
        const bool prepared = prepare(plainFile(QStringLiteral("note%1.txt").arg(run++), "x"));
        if (c.refused) {
            EXPECT_FALSE(prepared);
            ASSERT_FALSE(generalErrors().isEmpty());
            EXPECT_TRUE(generalErrors().last().contains(QStringLiteral("ZipCrypto, AES256")))
                << generalErrors().last().toStdString();
            // A refused cipher leaves no .zip file in the program folder.
            EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.zip")).isEmpty());
            continue;
        }
        ASSERT_TRUE(prepared);
        const QString password = kit.values.ZipFilePassword;
        const QString out = kit.home.scratch() + QStringLiteral("/case%1").arg(run);
        // Info-ZIP's unzip opens only the classic cipher; 7-Zip opens both.
        EXPECT_EQ(runUnzip(packagePath(), password, out).exitCode == 0, !c.aes);
        // Runs 7-Zip with the package password; -slt prints technical fields for each entry,
        // including its Method.
        const auto sevenZip = [&](const QString& command) {
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(
                QStringLiteral("/usr/bin/7z"),
                {command, QStringLiteral("-slt"), QStringLiteral("-p") + password, packagePath()});
            process.waitForFinished(60000);
            return std::pair(process.exitCode(), process.readAll());
        };
        const auto tested = sevenZip(QStringLiteral("t"));
        EXPECT_EQ(tested.first, 0) << tested.second.toStdString();
        const auto listed = sevenZip(QStringLiteral("l"));
        // The listing shows "Method = AES-256" only for the AES package.
        EXPECT_EQ(listed.second.contains("Method = AES-256"), c.aes) << listed.second.toStdString();
        // Removed so no package from one case stays in the program folder for the next.
        QFile::remove(packagePath());
    }
}

TEST_F(PackageBuilderTest, SameBaseNameSharesOneCompanionListedTwice) {
    kit.values.NotAnonymize = true;
    kit.values.MakeCAEFiles = true;
    const QString dcm = plainFile(QStringLiteral("a.dcm"), "image");
    const QString txt = plainFile(QStringLiteral("a.txt"), "text");
    QString name;
    add(dcm, &name);
    EXPECT_EQ(name, QStringLiteral("a"));
    add(txt);
    const QString companion = kit.home.path(QStringLiteral("a.cae"));
    // Both files have the base name "a", so both point to the one companion a.cae, listed after
    // each, and the AE title is appended once per file.
    EXPECT_EQ(packageList(), (QStringList{dcm, companion, txt, companion}));
    EXPECT_EQ(test::readAll(companion), QByteArray("VIEWER_AEVIEWER_AE"));

    // The package holds the companion once.
    ASSERT_TRUE(prepare());
    const Unzipped opened = runUnzip(packagePath(), kit.values.ZipFilePassword,
                                     kit.home.scratch() + QStringLiteral("/out"));
    ASSERT_EQ(opened.exitCode, 0);
    // Each name appears once, so the companion listed twice is packed a single time.
    EXPECT_EQ(
        QDir(opened.folder).entryList(QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("a.cae"), QStringLiteral("a.dcm"), QStringLiteral("a.txt")}));
}

TEST_F(PackageBuilderTest, EmptyListFailsWithTheGeneralErrorBox) {
    // An empty list is an error rather than an empty package.
    EXPECT_FALSE(prepare());
    ASSERT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(generalErrors().first().startsWith(QStringLiteral("Error ")))
        << generalErrors().first().toStdString();
    EXPECT_EQ(kit.ui.calls.at(0).title, QStringLiteral("Quillbox"));
}

TEST_F(PackageBuilderTest, AnImageThatCannotBeAnonymizedStopsThePackage) {
    add(image(QStringLiteral("good.dcm")));
    kit.traces.clear();
    // A file that cannot be anonymized still takes a slot, but with an empty path, and is traced
    // as added with an empty name.
    add(plainFile(QStringLiteral("broken.dcm"), "not an image at all"));
    EXPECT_EQ(packageList().size(), 2);
    EXPECT_EQ(packageList().at(1), QString());
    EXPECT_TRUE(kit.traces.contains(QStringLiteral("File  added.")));

    // PrepareFile then shows the conversion problem box first and the general error box second,
    // and writes no package.
    EXPECT_FALSE(prepare());
    const std::vector<QString> texts = kit.ui.messageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.at(0), QStringLiteral("Problem converting image to anonymous"));
    EXPECT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.zip")).isEmpty());
}

// A copy that the disk could not take fails the package with the disk's cause, not with a
// missing file; the next package, on a disk with room, carries no trace of it.
TEST_F(PackageBuilderTest, AFullDiskWhileAnonymizingIsNamedAsSuch) {
    const QString temp = kit.paths.temp();
    ASSERT_TRUE(QDir().mkpath(temp));
    {
        // A 256 KiB (262,144-byte) disk mounted over Temp is filled to its last byte, so the
        // anonymized copy cannot be written.
        test::SmallDisk disk(temp, 256 << 10);
        // Mounting may need rights the run lacks, so the test is skipped rather than failed.
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.reason().toStdString();
        }
        disk.fillLeaving(QStringLiteral("filler"), 0);
        add(image(QStringLiteral("full.dcm")));
        EXPECT_FALSE(prepare());
    }
    ASSERT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(generalErrors().first().startsWith(QStringLiteral("Error 61 (")))
        << generalErrors().first().toStdString();
    EXPECT_TRUE(
        generalErrors().first().contains(QStringLiteral("a chosen image could not be anonymized")));
    // FailedCopyError is cleared once reported, so nothing of this failure reaches the next
    // package.
    EXPECT_FALSE(kit.values.FailedCopyError.has_value());
    EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.zip")).isEmpty());
}

// The window's order of calls: AddFileToZip for each chosen file, PrepareFile, and after a
// failure the person chooses again and sends.
TEST_F(PackageBuilderTest, AFailedAttemptLeavesNothingAndTheNextSendWorks) {
    struct Case {
        const char* label;
        bool anonymize;
    };
    const Case cases[] = {{"an image that cannot be anonymized", true},
                          {"a file that vanished before packing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kit.ui.calls.clear();
        kit.values.NotAnonymize = !c.anonymize;
        kit.values.MakeCAEFiles = true;
        // In the anonymize case the good file is a real image and the second cannot be converted;
        // otherwise both are text and the second is deleted after being listed.
        const QString good = c.anonymize ? image(QStringLiteral("good.dcm"))
                                         : plainFile(QStringLiteral("a.txt"), "a");
        add(good);
        if (c.anonymize) {
            add(plainFile(QStringLiteral("broken.dcm"), "not an image at all"));
        } else {
            const QString vanishing = plainFile(QStringLiteral("b.txt"), "b");
            add(vanishing);
            QFile::remove(vanishing);
        }
        // A failed PrepareFile empties the list and removes the companions and any zip, so the
        // next send starts from nothing.
        EXPECT_FALSE(prepare());
        EXPECT_EQ(generalErrors().size(), 1);
        EXPECT_TRUE(packageList().isEmpty());
        EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.cae")).isEmpty());
        EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.zip")).isEmpty());

        // The person sends the good file alone.
        kit.ui.calls.clear();
        QString name;
        // The good file is added again because the failed attempt emptied the list.
        add(good, &name);
        ASSERT_TRUE(prepare());
        EXPECT_TRUE(kit.ui.calls.empty());
        const Unzipped opened =
            runUnzip(packagePath(), kit.values.ZipFilePassword,
                     kit.home.scratch() + QStringLiteral("/out-") + QString::number(c.anonymize));
        ASSERT_EQ(opened.exitCode, 0);
        // The package holds only the good file and its companion; no entry from the failed attempt
        // remains.
        EXPECT_EQ(QDir(opened.folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{name + QStringLiteral(".cae"),
                               QFileInfo(packageList().at(0)).fileName()}));
        EXPECT_EQ(test::readAll(QDir(opened.folder).filePath(name + QStringLiteral(".cae"))),
                  QByteArray("VIEWER_AE"));
        builder().ClearFileSpecs();  // as SendFile does once the package went
        // The package and companions are removed so the second case starts without them in the
        // program folder.
        QFile::remove(packagePath());
        builder().ClearTempFiles();
    }
}

// A package whose bytes cannot be read for the digest must not be named ".zip" (a hidden name)
// and sent: the build fails instead.
TEST_F(PackageBuilderTest, ADigestThatCannotBeTakenFailsThePackage) {
    kit.values.NotAnonymize = true;
    const QString tmpZip = kit.home.path(QStringLiteral("tmp.zip"));
    // The verbose level's last line comes once the archive is written: the archive is then
    // swapped for a file that fails every read (reading this one at its start does, even
    // for root).
    zip.setMessageLevel(0);
    onProgress = [&](const QString& line) {
        // Acting on this line puts the swap after the writer has finished tmp.zip but before
        // PrepareFile reads it for the digest.
        if (line.startsWith(QStringLiteral("total bytes"))) {
            QFile::remove(tmpZip);
            QFile::link(QStringLiteral("/proc/self/mem"), tmpZip);
        }
    };
    add(plainFile(QStringLiteral("a.txt"), "a"));
    EXPECT_FALSE(prepare());
    ASSERT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(generalErrors().first().startsWith(QStringLiteral("Error 57 (")))
        << generalErrors().first().toStdString();
    // The failed digest must not have produced ".zip", not even as the symbolic link left by the
    // swap.
    EXPECT_FALSE(QFileInfo(kit.home.path(QStringLiteral(".zip"))).isSymLink());
    EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.zip")).isEmpty());
    EXPECT_TRUE(packageList().isEmpty());
}

TEST_F(PackageBuilderTest, CancelDuringTheZipRunLeavesNoPackage) {
    kit.values.NotAnonymize = true;
    kit.values.MakeCAEFiles = true;
    for (int i = 0; i < 3; ++i) {
        // Three 256 KiB files whose byte k is k·(i+3) mod 251; for example, byte 100 of f0 is 300
        // mod 251 = 49.
        QByteArray bytes(256 * 1024, '\0');
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            bytes[k] = static_cast<char>((k * (i + 3)) % 251);
        }
        add(plainFile(QStringLiteral("f%1.dcm").arg(i), bytes));
    }
    // The first entry's line keeps the session busy past the pump interval, so the writer
    // pumps during the run, and the person has pressed Cancel by then.
    bool first = true;
    onProgress = [&first](const QString&) {
        // std::exchange returns the old value and stores false, so only the first progress line
        // busy-waits for 30 ms.
        if (std::exchange(first, false)) {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 30) {
            }
        }
    };
    // Cancel is answered at the first event pump after the current count, which falls inside the
    // zip run.
    kit.ui.cancelAtPump = kit.ui.eventPumps + 1;
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(kit.ui.messageTexts().empty()) << "a cancel is no error";
    EXPECT_EQ(kit.traces.last(), QStringLiteral("Cancelled"));
    // The trailing "*" also catches any name that merely begins with the package's name.
    EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("*.zip*")).isEmpty());
    EXPECT_TRUE(filesOfProgramFolder(QStringLiteral("tmp.zip*")).isEmpty());
    EXPECT_TRUE(packageList().isEmpty());
}

TEST_F(PackageBuilderTest, SamePackageTwiceFailsAtTheMove) {
    kit.values.NotAnonymize = true;
    kit.settings.ShowDownloadInfo = true;
    kit.settings.GeneratePassword = 0;  // no random password: the same bytes give the same name
    add(plainFile(QStringLiteral("same.txt"), "same content"));
    ASSERT_TRUE(prepare());
    const QString first = kit.values.FileNameToSend;
    // The second run writes identical bytes, reaches the same digest name and fails when moving
    // onto the existing package; FileNameToSend keeps the first name.
    EXPECT_FALSE(prepare());
    EXPECT_EQ(kit.values.FileNameToSend, first);
    ASSERT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(
        generalErrors().first().startsWith(QStringLiteral("Error 58 (File already exists")));
}

}  // namespace
}  // namespace quillbox
