/*
 * Tests clsUnzip against archives from three sources: Info-ZIP's zip, clsZip itself, and
 * makeArchive, which writes raw names through libzip. The suites cover the entry directory and its
 * 1-based index, selection and name options, refusal of unreadable archives and of names that
 * leave the target folder, password prompts and CRC checks, overwrite rules, newer-only
 * extraction, test mode, cancelling, and event pumping. Most tests attach an UnzipRecorder to read
 * progress text and the event trace.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <utility>

#include "ArchiveFixture.h"
#include "archive/LibzipSupport.h"
#include "core/SessionError.h"
#include "kit/Failures.h"
#include "kit/ScriptedInteraction.h"

namespace quillbox {
namespace {

using test::ArchiveFolder;
using test::filesBelow;
using test::runTool;

const QString kZip = QStringLiteral("/usr/bin/zip");

struct RawEntry {
    QByteArray name;
    QByteArray data;
    bool symlink = false;
    bool stored = false;
};

// An archive written through libzip directly, with entry names exactly as given: the
// writer of a hostile or foreign archive, which clsZip would never produce.
void makeArchive(const QString& path, const std::vector<RawEntry>& entries,
                 const QByteArray& password = {}) {
    // The archive reads each entry's buffer only when zip_close runs, so `entries` must stay alive
    // until then; it does, as the caller's argument.
    int error = 0;
    archive_detail::ZipHandle handle =
        archive_detail::openArchive(path, ZIP_CREATE | ZIP_TRUNCATE, error);
    ASSERT_TRUE(handle);
    zip_t* archive = handle.get();
    for (const RawEntry& entry : entries) {
        archive_detail::ZipSourceHandle source(
            zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0));
        ASSERT_TRUE(source);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.constData(), source.get(), ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.name.toStdString();
        // Once zip_file_add succeeds, libzip owns the source, so the handle must not free it as
        // well.
        source.release();  // the archive's now
        if (entry.stored) {
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        if (entry.symlink) {
            // The upper 16 bits hold the Unix mode. 0120777 is a symbolic link with all
            // permissions, and its data is the link target.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, 0120777U << 16);
        }
        if (!password.isEmpty()) {
            zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                    password.constData());
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
    // zip_close freed the archive on success, so the handle only lets go.
    handle.release();  // closed
}

quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xffffffffU;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // This is the reflected CRC-32 with polynomial 0xEDB88320. `0U - (crc & 1U)` is all
            // ones when the low bit is set and zero otherwise, so the polynomial is applied
            // without a branch.
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

TEST(UnzipDirectory, ListsTheEntriesWithTheirFacts) {
    ArchiveFolder folder;
    const QByteArray image = test::imageLikeBytes(8 * 1024, 7);
    const QByteArray raw = "stored as it is";
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 37, 42));
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("study/series/IM1.dcm"), image},
                                      std::pair{QStringLiteral("top.raw"), raw}}) {
        QFile file(folder.write(name, bytes));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }
    const QString archive = folder.path(QStringLiteral("peer.zip"));
    // `-n .raw` stores files with that suffix instead of deflating them, and `-P pw` encrypts both
    // entries.
    ASSERT_EQ(runTool(kZip,
                      {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral(".raw"),
                       QStringLiteral("-P"), QStringLiteral("pw"), archive,
                       QStringLiteral("study/series/IM1.dcm"), QStringLiteral("top.raw")},
                      folder.path(QString()))
                  .exitCode,
              0);

    clsUnzip unzip;
    unzip.setZipFile(archive);
    EXPECT_EQ(unzip.Directory(), 0);
    ASSERT_EQ(unzip.FileCount(), 2);

    EXPECT_EQ(unzip.FileName(1), QStringLiteral("IM1.dcm"));
    // The folder part comes back with backslashes, and the entry index starts at 1.
    EXPECT_EQ(unzip.FileDirectory(1), QStringLiteral("study\\series"));
    EXPECT_EQ(unzip.FileCompressionMethod(1), QStringLiteral("Deflate"));
    EXPECT_EQ(unzip.FileUncompressedSize(1), image.size());
    EXPECT_LT(unzip.FileSize(1), image.size());
    // Worked example: 8192 bytes packed to 3000 gives (5192 · 100 / 8192) = 63.4, rounded to 63.
    const qint32 ratio =
        static_cast<qint32>(qRound64((image.size() - unzip.FileSize(1)) * 100.0 / image.size()));
    EXPECT_EQ(unzip.FileCompressionRatio(1), ratio);
    EXPECT_EQ(unzip.FilePackedSize(1), unzip.FileSize(1) * ratio / 100);
    EXPECT_EQ(unzip.FileCRC(1), crc32Of(image));
    EXPECT_TRUE(unzip.FileEncrypted(1));
    // The time is reported to the minute: 14:37:42 on disk comes back as 14:37.
    EXPECT_EQ(unzip.FileDate(1), QDateTime(QDate(2024, 3, 5), QTime(14, 37)));
    EXPECT_TRUE(unzip.FileSelected(1));

    EXPECT_EQ(unzip.FileName(2), QStringLiteral("top.raw"));
    EXPECT_EQ(unzip.FileDirectory(2), QString());
    EXPECT_EQ(unzip.FileCompressionMethod(2), QStringLiteral("Stored"));
    EXPECT_EQ(unzip.FileSize(2), raw.size() + 12);  // the encryption header
    EXPECT_EQ(unzip.FileCRC(2), crc32Of(raw));

    // 0 and FileCount() + 1 lie outside the 1-based range, and both must raise
    // subscript-out-of-range.
    for (qint32 bad : {0, 3}) {
        const auto failure = test::failureOf([&] { unzip.FileName(bad); });
        ASSERT_TRUE(failure) << "index " << bad << " was accepted";
        EXPECT_EQ(failure->error().number, errors::kSubscriptOutOfRange);
    }

    // The list is not emptied by Directory, only by assigning ZipFile.
    unzip.Directory();
    // The second Directory() appends the same two entries again, so 2 + 2 = 4.
    EXPECT_EQ(unzip.FileCount(), 4);
    unzip.setZipFile(archive);
    EXPECT_EQ(unzip.FileCount(), 0);
}

TEST(UnzipSelection, OnlySelectedEntriesAreNamedAndExtracted) {
    ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("sel.zip"));
    makeArchive(archive, {{"a.dcm", "a"}, {"s/b.dcm", "b"}, {"s/t/c.dcm", "c"}});
    clsUnzip unzip;
    test::UnzipRecorder events(unzip);
    unzip.setZipFile(archive);
    unzip.Directory();
    ASSERT_EQ(unzip.FileCount(), 3);
    // With every entry selected the include list stays empty.
    EXPECT_EQ(unzip.IncludeNames(), QStringList());

    unzip.setFileSelected(1, false);
    EXPECT_EQ(unzip.IncludeNames(),
              QStringList({QStringLiteral("s/b.dcm"), QStringLiteral("s/t/c.dcm")}));
    unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
    unzip.setUseFolderNames(true);
    EXPECT_TRUE(unzip.Unzip()) << events.progress.join(u'\n').toStdString();
    EXPECT_EQ(filesBelow(folder.path(QStringLiteral("out"))),
              QStringList({QStringLiteral("s/b.dcm"), QStringLiteral("s/t/c.dcm")}));

    // Nothing selected extracts nothing (an empty include list would mean everything).
    unzip.setFileSelected(2, false);
    unzip.setFileSelected(3, false);
    unzip.setUnzipFolder(folder.path(QStringLiteral("none")));
    EXPECT_TRUE(unzip.Unzip());
    // Unzip still reports success, and the target folder is not even created.
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("none"))));
}

TEST(UnzipSelection, NameOptionsShapeTheWrittenFiles) {
    struct Case {
        const char* label;
        bool folderNames;
        bool spaces;
        bool caseSensitive;
        QStringList written;
    };
    // "My Dir/My Scan.dcm" is selected; "My Dir/MY SCAN.DCM" differs from it only in case.
    const std::vector<Case> cases = {
        {"flat, case-sensitive", false, false, true, {QStringLiteral("My Scan.dcm")}},
        {"folders and underscores", true, true, true, {QStringLiteral("My_Dir/My_Scan.dcm")}},
        {"case-blind matching takes both",
         true,
         false,
         false,
         {QStringLiteral("My Dir/MY SCAN.DCM"), QStringLiteral("My Dir/My Scan.dcm")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        const QString archive = folder.path(QStringLiteral("n.zip"));
        makeArchive(
            archive,
            {{"My Dir/My Scan.dcm", "scan"}, {"My Dir/MY SCAN.DCM", "other"}, {"other.dcm", "o"}});
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        unzip.setZipFile(archive);
        unzip.Directory();
        unzip.setFileSelected(2, false);
        unzip.setFileSelected(3, false);
        EXPECT_EQ(unzip.IncludeNames(), QStringList({QStringLiteral("My Dir/My Scan.dcm")}));
        unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
        unzip.setUseFolderNames(c.folderNames);
        unzip.setSpaceToUnderScore(c.spaces);
        unzip.setCaseSensitiveFileNames(c.caseSensitive);
        EXPECT_TRUE(unzip.Unzip()) << events.progress.join(u'\n').toStdString();
        EXPECT_EQ(filesBelow(folder.path(QStringLiteral("out"))), c.written);
    }
}

TEST(UnzipBadInput, UnreadableArchivesFailWithAMessageAndWriteNothing) {
    ArchiveFolder folder;
    const QString good = folder.path(QStringLiteral("good.zip"));
    makeArchive(good, {{"a.dcm", test::imageLikeBytes(4096, 1)}, {"b.dcm", "b"}});
    const QByteArray bytes = folder.read(QStringLiteral("good.zip"));
    struct Case {
        const char* label;
        // An empty content means "missing"; no case may use truly empty content.
        QByteArray content;  // empty: the file does not exist
    };
    const std::vector<Case> cases = {
        {"not a zip", "This is a plain text file, not an archive.\n"},
        {"truncated", bytes.left(bytes.size() / 2)},
        {"cut before its end record", bytes.left(bytes.size() - 10)},
        {"missing", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = folder.path(QStringLiteral("case.zip"));
        // The file is removed first, so the previous case's archive cannot leak into the "missing"
        // case.
        QFile::remove(archive);
        if (!c.content.isEmpty()) {
            folder.write(QStringLiteral("case.zip"), c.content);
        }
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        unzip.setZipFile(archive);
        EXPECT_EQ(unzip.Directory(), 0);
        EXPECT_EQ(unzip.FileCount(), 0);
        unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
        EXPECT_FALSE(unzip.Unzip());
        // At least two progress lines are expected, so the failure is reported as a message rather
        // than silently.
        EXPECT_GE(events.progress.size(), 2);
        EXPECT_TRUE(filesBelow(folder.path(QStringLiteral("out"))).isEmpty());
    }
    // A clsUnzip with no ZipFile assigned must fail as well.
    clsUnzip unnamed;
    EXPECT_FALSE(unnamed.Unzip());
}

TEST(UnzipBadInput, EntryNamesThatLeaveTheFolderAreRefused) {
    for (const bool folderNames : {true, false}) {
        SCOPED_TRACE(folderNames ? "with folder names" : "flat");
        ArchiveFolder folder;
        const QString archive = folder.path(QStringLiteral("evil.zip"));
        // "deep/out" is the target so that "../evil" would land in "deep/evil", still inside the
        // temporary folder, where filesBelow would catch it.
        makeArchive(archive, {{"../evil", "x"},
                              {"/abs", "x"},
                              {"a/../../x", "x"},
                              {"C:/drive.txt", "x"},
                              {"..\\win", "x"},
                              {"link", "/etc/passwd", true},
                              {"good.txt", "good"}});
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        unzip.setZipFile(archive);
        unzip.setUnzipFolder(folder.path(QStringLiteral("deep/out")));
        unzip.setUseFolderNames(folderNames);
        EXPECT_FALSE(unzip.Unzip());
        // good.txt is still extracted, yet Unzip reports failure because of the refused names.
        EXPECT_EQ(filesBelow(folder.path(QString())),
                  QStringList({QStringLiteral("deep/out/good.txt"), QStringLiteral("evil.zip")}));
        const QString lines = events.progress.join(u'\n');
        for (const char* name :
             {"../evil", "/abs", "a/../../x", "C:/drive.txt", "../win", "link"}) {
            // Names are reported with backslashes, so "../win" in the list matches the archived
            // "..\win" after the replace.
            EXPECT_TRUE(lines.contains(QStringLiteral("refused entry \"%1\"")
                                           .arg(QString::fromLatin1(name))
                                           .replace(u'/', u'\\')))
                << name << "\n"
                << lines.toStdString();
        }
    }
}

TEST(UnzipPasswords, WrongPasswordsLeaveNoFileAndKeepTheExistingOne) {
    ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("pw.zip"));
    {
        clsZip zip;
        zip.events.PasswordRequest = [](QString& p, qint32, bool, bool&) {
            p = QStringLiteral("right");
        };
        zip.AddFileSpec(folder.write(QStringLiteral("in/a.dcm"), test::imageLikeBytes(2048, 1)));
        zip.AddFileSpec(folder.write(QStringLiteral("in/b.dcm"), "b"));
        zip.setEncrypt(true);
        zip.setZipFile(archive);
        zip.Zip();
        ASSERT_TRUE(zip.Success());
    }
    struct Case {
        const char* label;
        QStringList answers;
        int requests;
        bool success;
    };
    // These passwords fail the header check of both entries, so the cases take the plain
    // wrong-password path and not the CRC one.
    const QString wrong = test::refusedPassword(archive, QStringLiteral("wrong"));
    const QString worse = test::refusedPassword(archive, QStringLiteral("worse"));
    const std::vector<Case> cases = {
        {"right at once", {QStringLiteral("right")}, 1, true},
        {"right on the second try", {wrong, QStringLiteral(" right ")}, 2, true},
        {"wrong twice", {wrong, worse}, 2, false},
        {"spaces only cancel", {QStringLiteral("   ")}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString out = folder.path(QStringLiteral("out"));
        QDir(out).removeRecursively();
        folder.write(QStringLiteral("out/b.dcm"), "existing");
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        events.passwords = c.answers;
        unzip.setZipFile(archive);
        unzip.setUnzipFolder(out);
        unzip.setOverwriteExisting(true);
        EXPECT_EQ(unzip.Unzip(), c.success) << events.progress.join(u'\n').toStdString();
        EXPECT_EQ(events.trace.count(QStringLiteral("password")), c.requests);
        if (c.success) {
            EXPECT_EQ(folder.read(QStringLiteral("out/b.dcm")), QByteArray("b"));
            EXPECT_EQ(filesBelow(out),
                      QStringList({QStringLiteral("a.dcm"), QStringLiteral("b.dcm")}));
        } else {
            // Even with OverwriteExisting, a failed run leaves the existing b.dcm untouched and
            // writes no a.dcm.
            EXPECT_EQ(folder.read(QStringLiteral("out/b.dcm")), QByteArray("existing"));
            EXPECT_EQ(filesBelow(out), QStringList({QStringLiteral("b.dcm")}));
        }
    }
}

TEST(UnzipPasswords, AWrongPasswordThatPassesTheHeaderCheckIsCaughtByTheCRC) {
    ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("crc.zip"));
    // Stored, so that nothing but the CRC can notice the wrongly decrypted bytes.
    makeArchive(archive, {{"scan.dcm", test::imageLikeBytes(4096, 9), false, true}}, "right");
    // About one wrong password in 256 gets past the one-byte header check.
    QString lucky;
    {
        int error = 0;
        const archive_detail::ZipHandle probe =
            archive_detail::openArchive(archive, ZIP_RDONLY, error);
        ASSERT_TRUE(probe);
        // The loop takes the first of "guess0".."guess4999" whose header check passes for the
        // entry. At about one in 256, the limit is far above what the search should need.
        for (int n = 0; n < 5000 && lucky.isEmpty(); ++n) {
            const QByteArray candidate = "guess" + QByteArray::number(n);
            const archive_detail::ZipFileHandle file(
                zip_fopen_index_encrypted(probe.get(), 0, 0, candidate.constData()));
            if (file) {
                lucky = QString::fromLatin1(candidate);
            }
        }
    }
    ASSERT_FALSE(lucky.isEmpty());
    // The bad CRC must fail both a test run and a real extraction, with nothing written in either.
    for (const bool test : {false, true}) {
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        events.passwords = {lucky};
        unzip.setZipFile(archive);
        unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
        unzip.setTestZip(test);
        EXPECT_FALSE(unzip.Unzip());
        EXPECT_TRUE(events.progress.join(u'\n').contains(QStringLiteral("bad CRC")));
        EXPECT_TRUE(filesBelow(folder.path(QStringLiteral("out"))).isEmpty());
    }
}

TEST(UnzipOverwrite, ExistingFilesFollowTheOptionsAndAnswers) {
    struct Case {
        const char* label;
        bool overwrite;
        bool prompt;
        std::vector<qint32> answers;
        int prompts;
        QByteArray first;
        QByteArray second;
    };
    const std::vector<Case> cases = {
        {"neither option keeps", false, false, {}, 0, "old 1", "old 2"},
        {"overwrite replaces unasked", true, true, {}, 0, "new 1", "new 2"},
        {"unanswered prompt keeps", false, true, {}, 2, "old 1", "old 2"},
        {"yes then no", false, true, {overwrite::kYes, overwrite::kNo}, 2, "new 1", "old 2"},
        {"all", false, true, {overwrite::kAll}, 1, "new 1", "new 2"},
        {"none", false, true, {overwrite::kNone}, 1, "old 1", "old 2"},
        {"unknown answer keeps", false, true, {105, overwrite::kYes}, 2, "old 1", "new 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        const QString archive = folder.path(QStringLiteral("o.zip"));
        makeArchive(archive, {{"one.dcm", "new 1"}, {"two.dcm", "new 2"}});
        folder.write(QStringLiteral("out/one.dcm"), "old 1");
        folder.write(QStringLiteral("out/two.dcm"), "old 2");
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        events.overwriteAnswers = c.answers;
        unzip.setZipFile(archive);
        unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
        unzip.setOverwriteExisting(c.overwrite);
        unzip.setPromptToOverwrite(c.prompt);
        EXPECT_TRUE(unzip.Unzip());
        EXPECT_EQ(events.trace.filter(QStringLiteral("overwrite:")).size(), c.prompts);
        EXPECT_EQ(folder.read(QStringLiteral("out/one.dcm")), c.first);
        EXPECT_EQ(folder.read(QStringLiteral("out/two.dcm")), c.second);
    }
}

TEST(UnzipOverwrite, ExtractOnlyNewerComparesTimes) {
    ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("t.zip"));
    makeArchive(archive, {{"older.dcm", "archive"}, {"newer.dcm", "archive"}, {"fresh.dcm", "f"}});
    const QDateTime now = QDateTime::currentDateTime();
    // older.dcm on disk is three days old and newer.dcm three days ahead of now. fresh.dcm has no
    // copy on disk and is simply written.
    for (const auto& [name, when] : {std::pair{QStringLiteral("older.dcm"), now.addDays(-3)},
                                     std::pair{QStringLiteral("newer.dcm"), now.addDays(3)}}) {
        QFile file(folder.write(QStringLiteral("out/") + name, "disk"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }
    clsUnzip unzip;
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
    unzip.setExtractOnlyNewer(true);
    unzip.setOverwriteExisting(true);
    EXPECT_TRUE(unzip.Unzip());
    EXPECT_EQ(folder.read(QStringLiteral("out/older.dcm")), QByteArray("archive"));
    EXPECT_EQ(folder.read(QStringLiteral("out/newer.dcm")), QByteArray("disk"));
    EXPECT_EQ(folder.read(QStringLiteral("out/fresh.dcm")), QByteArray("f"));
}

TEST(UnzipTest, TestZipVerifiesWithoutWriting) {
    ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("v.zip"));
    const QByteArray image = test::imageLikeBytes(16 * 1024, 11);
    makeArchive(archive, {{"a.dcm", image}});
    clsUnzip unzip;
    test::UnzipRecorder events(unzip);
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
    unzip.setTestZip(true);
    EXPECT_TRUE(unzip.Unzip());
    EXPECT_TRUE(events.progress.join(u'\n').contains(QStringLiteral("OK")));
    // Test mode reports "OK" without even creating the target folder.
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("out"))));

    // One flipped byte inside the compressed data.
    QByteArray damaged = folder.read(QStringLiteral("v.zip"));
    // XOR with 0x55 changes the byte at one third of the archive, which falls inside the entry's
    // compressed data of a 16 KiB image.
    damaged[damaged.size() / 3] = static_cast<char>(damaged[damaged.size() / 3] ^ 0x55);
    folder.write(QStringLiteral("v.zip"), damaged);
    EXPECT_FALSE(unzip.Unzip());
    unzip.setTestZip(false);
    EXPECT_FALSE(unzip.Unzip());
    // Neither the failed test run nor the failed extraction may leave a file.
    EXPECT_TRUE(filesBelow(folder.path(QStringLiteral("out"))).isEmpty());
}

TEST(UnzipEvents, CancelStopsTheRunAndLineEndConversionIsRefused) {
    ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("c.zip"));
    makeArchive(archive, {{"1.dcm", "1"}, {"2.dcm", "2"}, {"3.dcm", "3"}});
    clsUnzip unzip;
    test::UnzipRecorder events(unzip);
    events.cancelAtEntry = QStringLiteral("2.dcm");
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
    EXPECT_FALSE(unzip.Unzip());
    // One Cancel event is raised per entry before it is written. Cancelling at 2.dcm leaves only
    // 1.dcm and never reaches 3.dcm.
    EXPECT_EQ(events.trace,
              QStringList({QStringLiteral("cancel:1.dcm"), QStringLiteral("cancel:2.dcm")}));
    EXPECT_EQ(filesBelow(folder.path(QStringLiteral("out"))),
              QStringList({QStringLiteral("1.dcm")}));

    clsUnzip converting;
    test::UnzipRecorder convertEvents(converting);
    converting.setZipFile(archive);
    converting.setUnzipFolder(folder.path(QStringLiteral("conv")));
    converting.setConvertCRToCRLF(true);
    EXPECT_FALSE(converting.Unzip());
    // CR-to-CRLF conversion is refused outright: the run fails and the message names the option.
    EXPECT_TRUE(convertEvents.progress.join(u'\n').contains(QStringLiteral("ConvertCRToCRLF")));
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

TEST(UnzipEvents, WindowIsPumpedWhileEntriesAreWritten) {
    test::ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("p.zip"));
    makeArchive(archive, {{"a.dcm", test::imageLikeBytes(32 * 1024, 1)},
                          {"b.dcm", test::imageLikeBytes(32 * 1024, 2)}});
    // ScriptedInteraction counts in eventPumps how often the unzip lets pending window events run.
    test::ScriptedInteraction ui;
    clsUnzip unzip(&ui);
    // The first line's handler outlasts the pump interval: the next entry must let the
    // window in.
    bool first = true;
    unzip.events.Progress = [&first](qint32, const QString&) {
        if (first) {
            first = false;
            QElapsedTimer busy;
            busy.start();
            // A 30 ms busy wait exceeds the pump interval, so by the second entry a pump is due
            // and eventPumps must be at least one.
            while (busy.elapsed() < 30) {
            }
        }
    };
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
    EXPECT_TRUE(unzip.Unzip());
    EXPECT_GE(ui.eventPumps, 1);
}

}  // namespace
}  // namespace quillbox
