/*
 * Tests for clsZip, from its option properties and the raw fields behind them to whole runs that
 * pack files named by specs into an archive, which is then read back with listNames or extractOne.
 * Each run works in an ArchiveFolder fixture. A ZipRecorder captures the password requests,
 * progress lines and trace. ScriptedInteraction counts window pumps and can cancel at a chosen
 * pump. Failing runs are checked to leave no archive file. The last test checks
 * archive_detail::progressLine, which shapes a raw message into a shown line or drops it.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "ArchiveFixture.h"
#include "archive/LibzipSupport.h"
#include "core/SessionError.h"
#include "kit/Failures.h"
#include "kit/ScriptedInteraction.h"

namespace quillbox {
namespace {

using test::ArchiveFolder;
using test::extractOne;
using test::listNames;

// Boolean properties are kept as numbers: recursion becomes 2 when on, append becomes 1, and
// reading them back is checked against those numbers.
TEST(ZipOptions, PropertiesMapToTheirOptionFields) {
    clsZip zip;
    // Defaults: bare names, no folder entries, no recursion, normal messages.
    EXPECT_FALSE(zip.StoreDirectories());
    EXPECT_FALSE(zip.StoreFolderNames());
    EXPECT_FALSE(zip.RecurseSubDirs());
    EXPECT_FALSE(zip.Encrypt());
    EXPECT_FALSE(zip.AllowAppend());
    EXPECT_EQ(zip.MessageLevel(), 2);
    EXPECT_TRUE(zip.Success());
    EXPECT_EQ(zip.FileSpecCount(), 0);

    // Setting recursion on stores 2 in the field, not 1; switching it off stores 0.
    zip.setRecurseSubDirs(true);
    EXPECT_EQ(zip.recurseField(), 2);
    EXPECT_TRUE(zip.RecurseSubDirs());
    zip.setRecurseSubDirs(false);
    EXPECT_EQ(zip.recurseField(), 0);

    zip.setAllowAppend(true);
    EXPECT_EQ(zip.appendField(), 1);
    EXPECT_TRUE(zip.AllowAppend());
    zip.setAppendField(2);  // only exactly 1 reads as True
    EXPECT_FALSE(zip.AllowAppend());

    struct LevelCase {
        qint32 set;
        qint32 expected;
    };
    // Pairs of value set and value read back: 0 stays 0, 3 reads as 0, 1 and -1 both read as 1, 2
    // and 99 both read as 2.
    const LevelCase levels[] = {{0, 0}, {3, 0}, {1, 1}, {-1, 1}, {2, 2}, {99, 2}};
    for (const LevelCase& c : levels) {
        zip.setMessageLevel(c.set);
        EXPECT_EQ(zip.MessageLevel(), c.expected) << "after setting " << c.set;
    }
}

// AddFileSpec returns 0 on success. FileSpec counts from 1, so with two specs the valid indices
// are 1 and 2.
TEST(ZipOptions, SpecListIsOneBasedAndUnbounded) {
    clsZip zip;
    EXPECT_EQ(zip.AddFileSpec(QStringLiteral("a")), 0);
    EXPECT_EQ(zip.AddFileSpec(QStringLiteral("b")), 0);
    EXPECT_EQ(zip.FileSpecCount(), 2);
    EXPECT_EQ(zip.FileSpec(1), QStringLiteral("a"));
    EXPECT_EQ(zip.FileSpec(2), QStringLiteral("b"));
    // Checks 0 (below the one-based start), 3 (one past the count of 2) and -1; each must raise a
    // failure carrying the subscript-out-of-range error number.
    for (qint32 bad : {0, 3, -1}) {
        const auto failure = test::failureOf([&] { zip.FileSpec(bad); });
        ASSERT_TRUE(failure) << "index " << bad << " was accepted";
        EXPECT_EQ(failure->error().number, errors::kSubscriptOutOfRange);
    }
    zip.ClearFileSpecs();
    EXPECT_EQ(zip.FileSpecCount(), 0);
}

// Adds 1100 specs, each a separate file, and checks the archive lists exactly that many entries.
TEST(ZipRun, MoreThanAThousandSpecsArePacked) {
    ArchiveFolder folder;
    clsZip zip;
    const int count = 1100;
    for (int i = 0; i < count; ++i) {
        zip.AddFileSpec(folder.write(QStringLiteral("in/f%1.cae").arg(i), QByteArray::number(i)));
    }
    zip.setZipFile(folder.path(QStringLiteral("many.zip")));
    zip.setMessageLevel(1);
    zip.Zip();
    ASSERT_TRUE(zip.Success());
    EXPECT_EQ(listNames(zip.ZipFile()).size(), count);
}

// answers are handed out in order to the password requests. expectedTrace lists the requests
// actually made, where "password:0" is the first ask and "password:1" the confirmation.
struct PasswordCase {
    const char* label;
    QStringList answers;
    QStringList expectedTrace;
    bool success;
};

// Answers are compared after trimming, so " pw1" and "pw1  " match. A blank first answer or no
// answer at all stops the run before the confirmation is asked.
TEST(ZipRun, PasswordIsAskedThenConfirmedAndBadAnswersStopTheRun) {
    const std::vector<PasswordCase> cases = {
        {"same twice",
         {QStringLiteral("pw1"), QStringLiteral("pw1")},
         {QStringLiteral("password:0"), QStringLiteral("password:1")},
         true},
        {"trimmed the same",
         {QStringLiteral(" pw1"), QStringLiteral("pw1  ")},
         {QStringLiteral("password:0"), QStringLiteral("password:1")},
         true},
        {"spaces only", {QStringLiteral("   ")}, {QStringLiteral("password:0")}, false},
        {"empty", {}, {QStringLiteral("password:0")}, false},
        {"confirmation differs",
         {QStringLiteral("pw1"), QStringLiteral("pw2")},
         {QStringLiteral("password:0"), QStringLiteral("password:1")},
         false},
        {"confirmation empty",
         {QStringLiteral("pw1"), QString()},
         {QStringLiteral("password:0"), QStringLiteral("password:1")},
         false},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        clsZip zip;
        test::ZipRecorder events(zip);
        zip.events.Cancel = nullptr;
        events.passwords = c.answers;
        zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), "data"));
        zip.setEncrypt(true);
        zip.setZipFile(folder.path(QStringLiteral("p.zip")));
        zip.setMessageLevel(1);
        zip.Zip();
        EXPECT_EQ(zip.Success(), c.success);
        EXPECT_EQ(events.trace.filter(QStringLiteral("password:")), c.expectedTrace);
        // The archive file exists only when the run succeeds; a rejected password leaves nothing
        // on disk.
        EXPECT_EQ(QFileInfo::exists(zip.ZipFile()), c.success);
        if (!c.success) {
            EXPECT_FALSE(events.progress.isEmpty());  // failures are always reported
        } else {
            EXPECT_EQ(extractOne(zip.ZipFile(), QStringLiteral("a.dcm"), QStringLiteral("pw1")),
                      QByteArray("data"));
        }
        // The first password request is made with a maximum length of 80.
        EXPECT_EQ(events.maxLengths.front(), 80);
    }
}

// Two runs on the same object each ask and confirm again, so the first run's password is never
// reused; the four answers cover both runs.
TEST(ZipRun, EveryRunStartsWithAnUnconfirmedRequest) {
    ArchiveFolder folder;
    clsZip zip;
    test::ZipRecorder events(zip);
    events.passwords = {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"),
                        QStringLiteral("b")};
    zip.AddFileSpec(folder.write(QStringLiteral("x.dcm"), "x"));
    zip.setEncrypt(true);
    zip.setZipFile(folder.path(QStringLiteral("one.zip")));
    zip.Zip();
    zip.setZipFile(folder.path(QStringLiteral("two.zip")));
    zip.Zip();
    EXPECT_TRUE(zip.Success());
    EXPECT_EQ(events.trace.filter(QStringLiteral("password:")),
              QStringList({QStringLiteral("password:0"), QStringLiteral("password:1"),
                           QStringLiteral("password:0"), QStringLiteral("password:1")}));
}

// Each case must fail, leave no archive, and name the offending spec or option in its progress
// lines.
struct BadRunCase {
    const char* label;
    QStringList specs;    // relative to the folder; "<abs:...>" is made absolute
    QString basePath;     // relative to the folder, or "<missing>"
    QString mustMention;  // a text the failure lines must hold
};

// Every case shares a tree with a.dcm and sub/a.dcm. With folder names off, the two share the bare
// name a.dcm, which must fail the run rather than keep one of them.
TEST(ZipRun, RunsThatWouldLeaveAFileBehindFailAndWriteNothing) {
    const std::vector<BadRunCase> cases = {
        {"no specs", {}, QString(), QStringLiteral("Nothing to do")},
        {"empty spec", {QStringLiteral("a.dcm"), QString()}, QString(), QStringLiteral("spec 2")},
        {"blank spec", {QStringLiteral("   ")}, QString(), QStringLiteral("spec 1")},
        {"missing file",
         {QStringLiteral("a.dcm"), QStringLiteral("gone.dcm")},
         QString(),
         QStringLiteral("gone.dcm")},
        {"pattern without match", {QStringLiteral("*.xyz")}, QString(), QStringLiteral("*.xyz")},
        {"folder without recursion", {QStringLiteral("sub")}, QString(), QStringLiteral("sub")},
        {"missing BasePath",
         {QStringLiteral("a.dcm")},
         QStringLiteral("<missing>"),
         QStringLiteral("BasePath")},
        {"same bare name twice",
         {QStringLiteral("a.dcm"), QStringLiteral("sub/a.dcm")},
         QString(),
         QStringLiteral("a.dcm")},
    };
    for (const BadRunCase& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        folder.write(QStringLiteral("a.dcm"), "a");
        folder.write(QStringLiteral("sub/a.dcm"), "other a");
        clsZip zip;
        test::ZipRecorder events(zip);
        for (const QString& spec : c.specs) {
            zip.AddFileSpec(spec);
        }
        // "<missing>" points BasePath at a path that is never created. Otherwise the path is taken
        // relative to the folder, and an empty basePath gives the folder itself.
        zip.setBasePath(c.basePath == QStringLiteral("<missing>")
                            ? folder.path(QStringLiteral("no/such/folder"))
                            : folder.path(c.basePath));
        zip.setZipFile(folder.path(QStringLiteral("bad.zip")));
        zip.Zip();
        EXPECT_FALSE(zip.Success());
        EXPECT_FALSE(QFileInfo::exists(zip.ZipFile()));
        EXPECT_TRUE(events.progress.join(u'\n').contains(c.mustMention))
            << events.progress.join(u'\n').toStdString();
        EXPECT_TRUE(events.trace.filter(QStringLiteral("password:")).isEmpty());
    }
}

// One spec plus the four options it is packed with; expected is the exact entry list the archive
// must hold.
struct LayoutCase {
    const char* label;
    QString spec;
    bool recurse;
    bool folderNames;
    bool directories;
    bool hidden;
    QStringList expected;
};

std::vector<LayoutCase> layoutCases() {
    return {
        {"pattern, flat",
         QStringLiteral("*.dcm"),
         false,
         false,
         false,
         false,
         {QStringLiteral("a.dcm"), QStringLiteral("b.dcm")}},
        {"pattern, recursive, flat",
         QStringLiteral("*.dcm"),
         true,
         false,
         false,
         false,
         {QStringLiteral("a.dcm"), QStringLiteral("b.dcm"), QStringLiteral("c.dcm")}},
        {"pattern, recursive, folder names",
         QStringLiteral("*.dcm"),
         true,
         true,
         false,
         false,
         {QStringLiteral("a.dcm"), QStringLiteral("b.dcm"), QStringLiteral("sub/c.dcm")}},
        {"folder, recursive, with folder entries",
         QStringLiteral("sub"),
         true,
         true,
         true,
         false,
         {QStringLiteral("sub/"), QStringLiteral("sub/c.dcm"), QStringLiteral("sub/d.txt")}},
        {"pattern in a folder, hidden files too",
         QStringLiteral("./*.dcm"),
         false,
         false,
         false,
         true,
         {QStringLiteral(".h.dcm"), QStringLiteral("a.dcm"), QStringLiteral("b.dcm")}},
        {"one relative file, folder names",
         QStringLiteral("sub/d.txt"),
         false,
         true,
         false,
         false,
         {QStringLiteral("sub/d.txt")}},
        {"question mark",
         QStringLiteral("?.dcm"),
         false,
         false,
         false,
         false,
         {QStringLiteral("a.dcm"), QStringLiteral("b.dcm")}},
    };
}

// The tree holds hidden files at two depths: .h.dcm, and e.dcm inside the hidden folder .hid. No
// case expects e.dcm, so a recursive pattern without hidden files must skip both.
TEST(ZipRun, SpecsWildcardsAndFolderOptionsChooseTheEntries) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        folder.write(QStringLiteral("base/a.dcm"), "a");
        folder.write(QStringLiteral("base/b.dcm"), "b");
        folder.write(QStringLiteral("base/.h.dcm"), "hidden");
        folder.write(QStringLiteral("base/sub/c.dcm"), "c");
        folder.write(QStringLiteral("base/sub/d.txt"), "d");
        folder.write(QStringLiteral("base/.hid/e.dcm"), "in a hidden folder");
        clsZip zip;
        test::ZipRecorder events(zip);
        zip.AddFileSpec(c.spec);
        zip.setBasePath(folder.path(QStringLiteral("base")));
        zip.setRecurseSubDirs(c.recurse);
        zip.setStoreFolderNames(c.folderNames);
        zip.setStoreDirectories(c.directories);
        zip.setIncludeSystemAndHiddenFiles(c.hidden);
        zip.setZipFile(folder.path(QStringLiteral("out.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();
        EXPECT_EQ(listNames(zip.ZipFile()), c.expected);
    }
}

// "[ab].dcm" names an existing file and is packed as that file. "[bc].dcm" names no file, so it
// acts as a pattern and matches b.dcm only, since there is no c.dcm.
TEST(ZipRun, AnExistingNameWithWildcardCharactersIsTakenLiterally) {
    struct Case {
        QString spec;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral("[ab].dcm"), {QStringLiteral("[ab].dcm")}},
        {QStringLiteral("[bc].dcm"), {QStringLiteral("b.dcm")}},
    };
    for (const Case& c : cases) {
        ArchiveFolder folder;
        folder.write(QStringLiteral("a.dcm"), "a");
        folder.write(QStringLiteral("b.dcm"), "b");
        folder.write(QStringLiteral("[ab].dcm"), "brackets");
        clsZip zip;
        zip.AddFileSpec(c.spec);
        zip.setBasePath(folder.path(QString()));
        zip.setZipFile(folder.path(QStringLiteral("w.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success());
        EXPECT_EQ(listNames(zip.ZipFile()), c.expected);
    }
}

// The Progress handler starts a second Zip on the same object. nestedSucceeded starts true, so it
// only ends false if the nested run really ran and failed. The outer run must still succeed with
// its one entry.
TEST(ZipRun, ARunStartedFromAnEventHandlerIsRefused) {
    ArchiveFolder folder;
    clsZip zip;
    bool nestedSucceeded = true;
    zip.events.Progress = [&zip, &nestedSucceeded](qint32, const QString&) {
        zip.Zip();
        nestedSucceeded = zip.Success();
    };
    zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), "a"));
    zip.setZipFile(folder.path(QStringLiteral("n.zip")));
    zip.Zip();
    EXPECT_FALSE(nestedSucceeded);
    EXPECT_TRUE(zip.Success());
    EXPECT_EQ(listNames(zip.ZipFile()), QStringList({QStringLiteral("a.dcm")}));
}

TEST(ZipRun, TheArchiveIsNeverPackedIntoItself) {
    ArchiveFolder folder;
    clsZip zip;
    zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), "a"));
    zip.setZipFile(folder.path(QStringLiteral("self.zip")));
    zip.Zip();
    ASSERT_TRUE(zip.Success());
    zip.ClearFileSpecs();
    zip.AddFileSpec(QStringLiteral("*"));
    zip.setBasePath(folder.path(QString()));
    folder.write(QStringLiteral("b.dcm"), "b");
    zip.Zip();
    ASSERT_TRUE(zip.Success());
    EXPECT_EQ(listNames(zip.ZipFile()),
              QStringList({QStringLiteral("a.dcm"), QStringLiteral("b.dcm")}));
}

// StoreVolumeLabel fails and names the option. Asking for both line-end conversions at once also
// fails, and leaves no archive file.
TEST(ZipRun, OptionsThatCannotBeHonouredFailClearly) {
    ArchiveFolder folder;
    clsZip zip;
    test::ZipRecorder events(zip);
    zip.AddFileSpec(folder.write(QStringLiteral("a.txt"), "a"));
    zip.setZipFile(folder.path(QStringLiteral("o.zip")));
    zip.setStoreVolumeLabel(true);
    zip.Zip();
    EXPECT_FALSE(zip.Success());
    EXPECT_TRUE(events.progress.join(u'\n').contains(QStringLiteral("StoreVolumeLabel")));
    zip.setStoreVolumeLabel(false);
    zip.setConvertCRLFToLF(true);
    zip.setConvertLFToCRLF(true);
    zip.Zip();
    EXPECT_FALSE(zip.Success());
    EXPECT_FALSE(QFileInfo::exists(zip.ZipFile()));
}

// In the second case only CR LF pairs are rewritten, so the lone trailing "\r" survives:
// "a\r\nb\nc\r\n\r" is stored as "a\nb\nc\n\r".
TEST(ZipRun, LineEndConversionRewritesTextFiles) {
    struct Case {
        bool toCRLF;
        QByteArray input;
        QByteArray stored;
    };
    const Case cases[] = {
        {true, "a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
        {false, "a\r\nb\nc\r\n\r", "a\nb\nc\n\r"},
    };
    for (const Case& c : cases) {
        ArchiveFolder folder;
        clsZip zip;
        zip.AddFileSpec(folder.write(QStringLiteral("t.txt"), c.input));
        zip.setConvertLFToCRLF(c.toCRLF);
        zip.setConvertCRLFToLF(!c.toCRLF);
        zip.setZipFile(folder.path(QStringLiteral("t.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success());
        EXPECT_EQ(extractOne(zip.ZipFile(), QStringLiteral("t.txt")), c.stored);
    }
}

// Per level, with two files: level 0 gives two "adding:" lines, a "total bytes" line and two
// "packed: " lines. Level 1 gives none of these. Level 2 gives the two "adding:" lines only.
TEST(ZipRun, MessageLevelChoosesTheLines) {
    struct Case {
        qint32 level;
        int adding;
        bool total;
    };
    for (const Case& c : {Case{0, 2, true}, Case{1, 0, false}, Case{2, 2, false}}) {
        ArchiveFolder folder;
        clsZip zip;
        test::ZipRecorder events(zip);
        zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), "a"));
        zip.AddFileSpec(folder.write(QStringLiteral("b.dcm"), "b"));
        zip.setMessageLevel(c.level);
        zip.setZipFile(folder.path(QStringLiteral("m.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success());
        EXPECT_EQ(events.progress.filter(QStringLiteral("adding:")).size(), c.adding);
        EXPECT_EQ(!events.progress.filter(QStringLiteral("total bytes")).isEmpty(), c.total);
        EXPECT_EQ(events.progress.filter(QStringLiteral("packed: ")).size(), c.total ? 2 : 0);
    }
}

// A new archive (packed on worker threads) or an existing one (changed through libzip).
enum class Target { NewArchive, ExistingArchive };

struct PumpCase {
    const char* label;
    Target target;
};

// Each pump test runs once against each writer.
const PumpCase kPumpCases[] = {{"new archive", Target::NewArchive},
                               {"existing archive", Target::ExistingArchive}};

// A run whose first entry's Progress handler outlasts the pump interval, so that the writer
// must let the window in before the run ends.
void prepareSlowRun(ArchiveFolder& folder, clsZip& zip, Target target) {
    const QString archive = folder.path(QStringLiteral("pump.zip"));
    // For the existing-archive case, a separate first run creates pump.zip holding first.dcm, so
    // the slow run below changes it through libzip.
    if (target == Target::ExistingArchive) {
        clsZip first;
        first.AddFileSpec(folder.write(QStringLiteral("first.dcm"), "first"));
        first.setZipFile(archive);
        first.Zip();
        ASSERT_TRUE(first.Success());
    }
    bool first = true;
    // The flag is captured by value in a mutable lambda, so it lives inside the handler: only the
    // handler's first call spins, for about 30 ms.
    zip.events.Progress = [first](qint32, const QString&) mutable {
        if (first) {
            first = false;
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 30) {
            }
        }
    };
    // Two 64 KiB entries, so the run is still packing after the first slow Progress call.
    zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), test::imageLikeBytes(64 * 1024, 4)));
    zip.AddFileSpec(folder.write(QStringLiteral("b.dcm"), test::imageLikeBytes(64 * 1024, 5)));
    zip.setZipFile(archive);
}

TEST(ZipRun, WindowIsPumpedWhileEitherWriterPacks) {
    for (const PumpCase& c : kPumpCases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        test::ScriptedInteraction ui;
        clsZip zip(&ui);
        prepareSlowRun(folder, zip, c.target);
        zip.Zip();
        ASSERT_TRUE(zip.Success());
        // At least one pump must have happened during the run.
        EXPECT_GE(ui.eventPumps, 1);
    }
}

TEST(ZipRun, ThePersonsCancelLeavesNoArchiveBehind) {
    for (const PumpCase& c : kPumpCases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        test::ScriptedInteraction ui;
        // The first pump throws the cancel, so exactly one pump is expected.
        ui.cancelAtPump = 1;
        clsZip zip(&ui);
        prepareSlowRun(folder, zip, c.target);
        // Hidden files are included so that a hidden leftover would show up as a change in the
        // listing.
        const QStringList before =
            QDir(folder.path(QString())).entryList(QDir::Files | QDir::Hidden);
        const QByteArray archiveBefore = folder.read(QStringLiteral("pump.zip"));
        // The pump's exception leaves the writer (and libzip) and reaches the caller.
        EXPECT_THROW(zip.Zip(), OperationCancelled);
        EXPECT_EQ(ui.eventPumps, 1);
        EXPECT_FALSE(zip.Success());
        EXPECT_EQ(QDir(folder.path(QString())).entryList(QDir::Files | QDir::Hidden), before);
        // The archive's bytes are compared before and after, so a cancelled change to an existing
        // archive must leave it untouched.
        EXPECT_EQ(folder.read(QStringLiteral("pump.zip")), archiveBefore);
    }
}

TEST(ArchiveMessages, LinesFollowTheMessageRules) {
    struct Case {
        QString raw;
        std::optional<QString> shown;
    };
    // Null and one-character text give nothing. Every "/" becomes "\". Text stops at an embedded
    // NUL. 2000 characters with a limit of 1024 are cut to 1023.
    const std::vector<Case> cases = {
        {QString(), std::nullopt},
        {QStringLiteral("x"), std::nullopt},
        {QStringLiteral("ab"), QStringLiteral("ab")},
        {QStringLiteral("/first/second"), QStringLiteral("/first\\second")},
        {QStringLiteral("a/b/c"), QStringLiteral("a\\b\\c")},
        {QString::fromUtf16(u"cut\0here", 8), QStringLiteral("cut")},
        {QString(2000, u'y'), QString(1023, u'y')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(archive_detail::progressLine(c.raw, 1024), c.shown) << c.raw.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
