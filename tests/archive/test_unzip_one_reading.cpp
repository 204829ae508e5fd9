// Packages that read one way to the checks and another way to the unpacking, and WinZip AES
// entries whose authentication code was altered: refused whole, naming why, before a byte is
// written. The hostile packages are reworked from sound ones made by 7-Zip and Info-ZIP.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "ArchiveFixture.h"

namespace quillbox {
namespace {

using test::ArchiveFolder;
using test::runTool;

const QString kPassword = QStringLiteral("Secret1");

// Reworks `source` into `target` as forge_zip.py's `mode` says.
void forge(const QString& mode, const QString& source, const QString& target,
           const QString& plain = {}) {
    QStringList arguments{QStringLiteral(QUILLBOX_FORGE_ZIP), mode, source, target};
    if (!plain.isEmpty()) {
        arguments << plain;
    }
    const test::ToolResult result = runTool(QStringLiteral("/usr/bin/python3"), arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
}

// Every file and folder below `root`, hidden ones too (a half-written part would be hidden).
QStringList everythingBelow(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next().mid(root.size() + 1);
    }
    found.sort();
    return found;
}

struct Outcome {
    bool succeeded = false;
    QString lines;
};

Outcome unzipInto(const QString& archive, const QString& out, bool testOnly) {
    clsUnzip unzip;
    test::UnzipRecorder events(unzip);
    events.passwords = {kPassword};
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(out);
    unzip.setTestZip(testOnly);
    Outcome outcome;
    outcome.succeeded = unzip.Unzip();
    outcome.lines = unzip.lastRun().failures.join(u'\n');
    return outcome;
}

// A one-entry AES-256 package made by 7-Zip (which writes AE-2), stored or deflated.
QString sevenZipAes(const ArchiveFolder& folder, const QString& name, bool deflated) {
    const QString archive = folder.path(name);
    const test::ToolResult made =
        runTool(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"),
                 QStringLiteral("-p") + kPassword, QStringLiteral("-mem=AES256"),
                 deflated ? QStringLiteral("-mm=Deflate") : QStringLiteral("-mx=0"), archive,
                 QStringLiteral("image.dcm")},
                folder.path(QStringLiteral("in")));
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
    return archive;
}

// The package reads through its last end record to an untouched copy of its entry; libzip
// prefers the first, which names a copy with one bit changed. Whichever directory a reader
// takes, the checks must have read the same one: the package is refused.
TEST(UnzipOneReading, APackageWithASecondDirectoryInsideTheCommentIsRefused) {
    ArchiveFolder folder;
    const QByteArray plain = test::imageLikeBytes(60000, 7);
    folder.write(QStringLiteral("in/image.dcm"), plain);
    const QString sound = sevenZipAes(folder, QStringLiteral("sound.zip"), false);
    const QString forged = folder.path(QStringLiteral("forged.zip"));
    forge(QStringLiteral("second-directory"), sound, forged);

    const Outcome control = unzipInto(sound, folder.path(QStringLiteral("control")), false);
    ASSERT_TRUE(control.succeeded) << control.lines.toStdString();
    ASSERT_EQ(folder.read(QStringLiteral("control/image.dcm")), plain);
    for (const bool testOnly : {false, true}) {
        SCOPED_TRACE(testOnly ? "test only" : "unpack");
        const QString out = folder.path(testOnly ? QStringLiteral("t") : QStringLiteral("u"));
        const Outcome outcome = unzipInto(forged, out, testOnly);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(everythingBelow(out).isEmpty())
            << everythingBelow(out).join(u' ').toStdString();
        EXPECT_TRUE(
            outcome.lines.contains(QStringLiteral("more than one end of central directory record")))
            << outcome.lines.toStdString();
    }
}

// Layouts that leave room for a second reading, each reworked from one sound Info-ZIP package
// of two entries; the sound package itself, and one with Zip64 records it did not need, are
// the control rows.
TEST(UnzipOneReading, LayoutsThatLeaveRoomForAnotherReadingAreRefused) {
    struct Case {
        const char* mode;
        const char* reason;  // empty: the package unpacks
    };
    const Case cases[] = {
        {"", ""},
        {"zip64", ""},  // Info-ZIP's forced Zip64 records, where every number would fit
        {"trailing", "the end of central directory record does not close the file"},
        {"gap", "bytes that belong to no entry lie between entry \"b.dcm\" and the central"},
        {"comment-record", "more than one end of central directory record"},
        {"second-directory", "more than one end of central directory record"},
        {"nested", "entries \"outer.dcm\" and \"inner.dcm\" share their data"},
    };
    ArchiveFolder folder;
    folder.write(QStringLiteral("in/a.dcm"), test::imageLikeBytes(20000, 1));
    folder.write(QStringLiteral("in/b.dcm"), test::imageLikeBytes(20000, 2));
    const QString sound = folder.path(QStringLiteral("sound.zip"));
    ASSERT_EQ(
        runTool(QStringLiteral("zip"),
                {QStringLiteral("-q"), sound, QStringLiteral("a.dcm"), QStringLiteral("b.dcm")},
                folder.path(QStringLiteral("in")))
            .exitCode,
        0);
    for (const Case& c : cases) {
        const QString mode = QString::fromLatin1(c.mode);
        SCOPED_TRACE(mode.isEmpty() ? "sound" : c.mode);
        QString archive = sound;
        if (mode == QLatin1String("zip64")) {
            archive = folder.path(QStringLiteral("zip64.zip"));
            ASSERT_EQ(runTool(QStringLiteral("zip"),
                              {QStringLiteral("-q"), QStringLiteral("-fz"), archive,
                               QStringLiteral("a.dcm"), QStringLiteral("b.dcm")},
                              folder.path(QStringLiteral("in")))
                          .exitCode,
                      0);
        } else if (!mode.isEmpty()) {
            archive = folder.path(mode + QStringLiteral(".zip"));
            forge(mode, sound, archive);
        }
        const QString out = folder.path(QStringLiteral("out-") + mode);
        const Outcome outcome = unzipInto(archive, out, false);
        if (*c.reason == '\0') {
            EXPECT_TRUE(outcome.succeeded) << outcome.lines.toStdString();
            EXPECT_EQ(everythingBelow(out),
                      QStringList({QStringLiteral("a.dcm"), QStringLiteral("b.dcm")}));
            continue;
        }
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(everythingBelow(out).isEmpty());
        EXPECT_TRUE(outcome.lines.contains(QString::fromLatin1(c.reason)))
            << outcome.lines.toStdString();
        EXPECT_TRUE(outcome.lines.contains(QStringLiteral("damaged or hostile")))
            << outcome.lines.toStdString();
    }
}

// AE-1 entries carry a CRC as well as the code, AE-2 entries the code only; stored and
// deflated, an altered code refuses the entry under its own name before anything is written.
TEST(UnzipAuthentication, AnAlteredCodeIsRefusedAsSuchForEveryKindOfAesEntry) {
    struct Case {
        const char* label;
        bool deflated;
        bool ae1;
        bool altered;
    };
    const Case cases[] = {
        {"AE-1 deflated", true, true, false},          {"AE-1 stored", false, true, false},
        {"AE-1 deflated, altered", true, true, true},  {"AE-1 stored, altered", false, true, true},
        {"AE-2 deflated, altered", true, false, true}, {"AE-2 stored, altered", false, false, true},
    };
    ArchiveFolder folder;
    const QByteArray plain = test::imageLikeBytes(50000, 3);
    const QString plainPath = folder.write(QStringLiteral("in/image.dcm"), plain);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString stem = QStringLiteral("p%1").arg(++n);
        QString archive = sevenZipAes(folder, stem + QStringLiteral(".zip"), c.deflated);
        if (c.ae1) {
            forge(QStringLiteral("ae1"), archive, archive + QStringLiteral(".ae1"), plainPath);
            archive += QStringLiteral(".ae1");
        }
        if (c.altered) {
            forge(QStringLiteral("bad-code"), archive, archive + QStringLiteral(".bad"));
            archive += QStringLiteral(".bad");
        }
        for (const bool testOnly : {false, true}) {
            const QString out = folder.path(stem + (testOnly ? QStringLiteral("-t") : QString()));
            const Outcome outcome = unzipInto(archive, out, testOnly);
            EXPECT_EQ(outcome.succeeded, !c.altered) << outcome.lines.toStdString();
            if (!c.altered) {
                if (!testOnly) {
                    EXPECT_EQ(folder.read(stem + QStringLiteral("/image.dcm")), plain);
                }
                continue;
            }
            EXPECT_TRUE(everythingBelow(out).isEmpty());
            EXPECT_TRUE(outcome.lines.contains(QStringLiteral(
                "image.dcm  authentication failed: its authentication code does not match")))
                << outcome.lines.toStdString();
            EXPECT_FALSE(outcome.lines.contains(QStringLiteral("CRC")))
                << outcome.lines.toStdString();
        }
    }
}

// The end-record signature's four bytes inside an entry's data (as they turn up by chance in
// encrypted or compressed data) name no directory, so they are no second reading.
TEST(UnzipOneReading, AnEndRecordSignatureInsideAnEntrysDataIsNoSecondReading) {
    ArchiveFolder folder;
    QByteArray data = test::imageLikeBytes(3000, 3);
    data.append(QByteArrayLiteral("PK\x05\x06 these bytes name no directory at all"));
    data.append(test::imageLikeBytes(3000, 4));
    folder.write(QStringLiteral("in/c.dcm"), data);
    const QString archive = folder.path(QStringLiteral("stored.zip"));
    ASSERT_EQ(
        runTool(QStringLiteral("zip"),
                {QStringLiteral("-q"), QStringLiteral("-0"), archive, QStringLiteral("c.dcm")},
                folder.path(QStringLiteral("in")))
            .exitCode,
        0);
    const QString out = folder.path(QStringLiteral("out"));
    const Outcome outcome = unzipInto(archive, out, false);
    EXPECT_TRUE(outcome.succeeded) << outcome.lines.toStdString();
    EXPECT_EQ(everythingBelow(out), QStringList{QStringLiteral("c.dcm")});
}

}  // namespace
}  // namespace quillbox
