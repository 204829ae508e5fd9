/*
 * Runs clsZip against an archive that already exists and checks how it is rewritten:
 * replace-and-add, update-if-newer and freshen, refusing a file that is not an archive, Delete by
 * pattern, the archive comment, and runs that are cancelled or throw. Archives are read back with
 * listNames, extractOne and Info-ZIP unzip, and file times are set with setModified so that newer
 * and older are fixed explicitly rather than by write order. Each outcome is read from Success()
 * and Result() after Zip() or Delete() returns.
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
using test::runTool;
using test::setModified;

// Used only by the comment test, to print the archive comment with -z.
const QString kUnzip = QStringLiteral("/usr/bin/unzip");

// Each case switches on one clsZip mode by calling option with true, and names the entries and the
// two contents that mode must leave behind.
struct UpdateCase {
    const char* label;
    void (clsZip::*option)(bool);
    QStringList names;
    QByteArray newerContent;  // what "old.dcm" (newer on disk) holds afterwards
    QByteArray olderContent;  // what "keep.dcm" (older on disk) holds afterwards
};

// Traced with the times set below: old.dcm is rewritten now with "old v2", after its entry was
// made, so every mode replaces it; keep.dcm gets "keep v0" but is dated a day before its entry, so
// only the plain run takes it; new.dcm has no entry, so freshen leaves it out.
std::vector<UpdateCase> updateCases() {
    return {
        {"plain run replaces and adds",
         &clsZip::setAllowAppend,
         {QStringLiteral("keep.dcm"), QStringLiteral("new.dcm"), QStringLiteral("old.dcm"),
          QStringLiteral("other.dcm")},
         "old v2",
         "keep v0"},
        {"update adds and replaces only newer",
         &clsZip::setUpdateOnlyIfNewer,
         {QStringLiteral("keep.dcm"), QStringLiteral("new.dcm"), QStringLiteral("old.dcm"),
          QStringLiteral("other.dcm")},
         "old v2",
         "keep v1"},
        {"freshen replaces only newer, adds nothing",
         &clsZip::setFreshenFiles,
         {QStringLiteral("keep.dcm"), QStringLiteral("old.dcm"), QStringLiteral("other.dcm")},
         "old v2",
         "keep v1"},
    };
}

TEST(ZipRun, ExistingArchivesAreUpdatedFreshenedOrGrownAsZipDoes) {
    // Two days back, so the first archive's entries are clearly older than the rewrites that
    // follow.
    const QDateTime past = QDateTime::currentDateTime().addDays(-2);
    for (const UpdateCase& c : updateCases()) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        const QString archive = folder.path(QStringLiteral("pkg.zip"));
        {
            clsZip first;
            // Each file holds its own name with ".dcm" turned into " v1" (for example "old.dcm"
            // holds "old v1") and is dated two days back before it is packed.
            for (const char* name : {"old.dcm", "keep.dcm", "other.dcm"}) {
                const QString path = folder.write(QString::fromLatin1(name),
                                                  QByteArray(name).replace(".dcm", " v1"));
                setModified(path, past);
            }
            first.AddFileSpec(QStringLiteral("*.dcm"));
            first.setBasePath(folder.path(QString()));
            first.setZipFile(archive);
            first.Zip();
            ASSERT_TRUE(first.Success());
        }
        folder.write(QStringLiteral("old.dcm"), "old v2");
        setModified(folder.write(QStringLiteral("keep.dcm"), "keep v0"), past.addDays(-1));
        folder.write(QStringLiteral("new.dcm"), "new v1");
        clsZip zip;
        test::ZipRecorder events(zip);
        zip.AddFileSpec(folder.path(QStringLiteral("old.dcm")));
        zip.AddFileSpec(folder.path(QStringLiteral("keep.dcm")));
        zip.AddFileSpec(folder.path(QStringLiteral("new.dcm")));
        (zip.*c.option)(true);
        zip.setZipFile(archive);
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();
        EXPECT_EQ(listNames(archive), c.names);
        EXPECT_EQ(extractOne(archive, QStringLiteral("old.dcm")), c.newerContent);
        EXPECT_EQ(extractOne(archive, QStringLiteral("keep.dcm")), c.olderContent);
        // other.dcm is not named in the second run, so every mode must keep its entry unchanged.
        EXPECT_EQ(extractOne(archive, QStringLiteral("other.dcm")), QByteArray("other v1"));
    }
}

TEST(ZipRun, AnExistingFileThatIsNoArchiveIsLeftAlone) {
    ArchiveFolder folder;
    clsZip zip;
    test::ZipRecorder events(zip);
    zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), "a"));
    // The target exists but holds plain text: the run must fail with kFormat, leave those bytes as
    // they were and name the file in a progress line.
    zip.setZipFile(folder.write(QStringLiteral("notes.zip"), "not an archive"));
    zip.Zip();
    EXPECT_FALSE(zip.Success());
    EXPECT_EQ(zip.Result(), zipcodes::kFormat);
    EXPECT_EQ(folder.read(QStringLiteral("notes.zip")), QByteArray("not an archive"));
    EXPECT_TRUE(events.progress.join(u'\n').contains(QStringLiteral("notes.zip")));
}

TEST(ZipRun, FreshenWithoutAnArchiveFails) {
    ArchiveFolder folder;
    clsZip zip;
    zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), "a"));
    zip.setFreshenFiles(true);
    // Freshen only replaces existing entries, so with no archive the run fails and no file may be
    // created.
    zip.setZipFile(folder.path(QStringLiteral("none.zip")));
    zip.Zip();
    EXPECT_FALSE(zip.Success());
    EXPECT_FALSE(QFileInfo::exists(zip.ZipFile()));
}

TEST(ZipRun, DeleteRemovesNamedEntriesAndLeavesSuccessAlone) {
    ArchiveFolder folder;
    clsZip zip;
    test::ZipRecorder events(zip);
    for (const char* name : {"a.dcm", "a.cae", "b.dcm", "b.cae"}) {
        zip.AddFileSpec(folder.write(QString::fromLatin1(name), name));
    }
    zip.setZipFile(folder.path(QStringLiteral("pkg.zip")));
    zip.Zip();
    ASSERT_TRUE(zip.Success());

    zip.ClearFileSpecs();
    // The pattern matches a.cae and b.cae among the entries, leaving the two .dcm entries.
    zip.AddFileSpec(QStringLiteral("*.cae"));
    EXPECT_TRUE(zip.Delete());
    EXPECT_TRUE(zip.Success());
    EXPECT_EQ(listNames(zip.ZipFile()),
              QStringList({QStringLiteral("a.dcm"), QStringLiteral("b.dcm")}));

    // A failed run stays failed, whatever Delete achieves afterwards.
    zip.ClearFileSpecs();
    // missing.dcm is never written, so this Zip() fails; its Result is kept to show that the later
    // Delete does not overwrite it.
    zip.AddFileSpec(folder.path(QStringLiteral("missing.dcm")));
    zip.Zip();
    ASSERT_FALSE(zip.Success());
    const qint32 failedResult = zip.Result();
    zip.ClearFileSpecs();
    zip.AddFileSpec(QStringLiteral("a.dcm"));
    EXPECT_TRUE(zip.Delete());
    EXPECT_FALSE(zip.Success());
    EXPECT_EQ(zip.Result(), failedResult);
    EXPECT_EQ(listNames(zip.ZipFile()), QStringList({QStringLiteral("b.dcm")}));

    zip.ClearFileSpecs();
    zip.AddFileSpec(QStringLiteral("nothing.here"));
    // A pattern that matches no entry makes Delete return false, report the pattern in progress
    // and leave the archive as it was.
    EXPECT_FALSE(zip.Delete());
    EXPECT_TRUE(events.progress.join(u'\n').contains(QStringLiteral("nothing.here")));
    EXPECT_EQ(listNames(zip.ZipFile()), QStringList({QStringLiteral("b.dcm")}));
}

TEST(ZipRun, CommentComesFromCommentRequest) {
    ArchiveFolder folder;
    // The second answer is all spaces, so after trimming it is blank and that run must fail, while
    // the first keeps its text.
    for (const QString& answer : {QStringLiteral("  Study for Dr. Who  "), QStringLiteral("  ")}) {
        clsZip zip;
        test::ZipRecorder events(zip);
        events.comments = {answer};
        zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), "a"));
        zip.setAddComment(true);
        zip.setZipFile(folder.path(QStringLiteral("c.zip")));
        // Removing the archive makes both passes start from nothing, so the second cannot pick up
        // the first pass's archive or comment.
        QFile::remove(zip.ZipFile());
        zip.Zip();
        // The comment request is asked exactly once per run, whatever the answer.
        EXPECT_EQ(events.trace.count(QStringLiteral("comment")), 1);
        const bool blank = answer.trimmed().isEmpty();
        EXPECT_EQ(zip.Success(), !blank);
        if (!blank) {
            const test::ToolResult shown = runTool(kUnzip, {QStringLiteral("-z"), zip.ZipFile()});
            EXPECT_TRUE(shown.output.contains("Study for Dr. Who")) << shown.output.toStdString();
        }
    }
}

TEST(ZipRun, CancelledOrFailedRunLeavesTheOldArchiveUntouched) {
    ArchiveFolder folder;
    const QString archive = folder.path(QStringLiteral("pkg.zip"));
    {
        clsZip first;
        first.AddFileSpec(folder.write(QStringLiteral("first.dcm"), "first"));
        first.setZipFile(archive);
        first.Zip();
        ASSERT_TRUE(first.Success());
    }
    const QByteArray before = folder.read(QStringLiteral("pkg.zip"));

    clsZip zip;
    test::ZipRecorder events(zip);
    // With cancelAt set, the run must stop at its first cancel check, on a.dcm, and no check for
    // b.dcm may follow.
    events.cancelAt = true;
    zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), test::imageLikeBytes(4096, 3)));
    zip.AddFileSpec(folder.write(QStringLiteral("b.dcm"), "b"));
    zip.setZipFile(archive);
    zip.Zip();
    EXPECT_FALSE(zip.Success());
    EXPECT_EQ(zip.Result(), zipcodes::kAbort);
    EXPECT_EQ(events.trace.filter(QStringLiteral("cancel:")),
              QStringList({QStringLiteral("cancel:a.dcm")}));
    EXPECT_EQ(folder.read(QStringLiteral("pkg.zip")), before);
    // The folder holds first.dcm, a.dcm, b.dcm and pkg.zip, so a count of four means no extra file
    // remains.
    EXPECT_EQ(QDir(folder.path(QString())).entryList(QDir::Files | QDir::Hidden).size(), 4)
        << "no temporary archive may be left behind";

    // A handler that throws abandons the run the same way; the exception reaches the caller.
    clsZip throwing;
    // Throws at the first progress report: Zip() must let the exception through, end unsuccessful
    // and leave pkg.zip byte-identical to before.
    throwing.events.Progress = [](qint32, const QString&) {
        throw std::runtime_error("window closed");
    };
    throwing.AddFileSpec(folder.path(QStringLiteral("a.dcm")));
    throwing.setZipFile(archive);
    EXPECT_THROW(throwing.Zip(), std::runtime_error);
    EXPECT_FALSE(throwing.Success());
    EXPECT_EQ(folder.read(QStringLiteral("pkg.zip")), before);
}

}  // namespace
}  // namespace quillbox
