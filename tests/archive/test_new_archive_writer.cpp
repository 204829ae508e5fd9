/*
 * Writes archives with clsZip and checks them from the outside. Python's zipfile reads back
 * methods and sizes, and Info-ZIP's unzip, 7-Zip and Python must each extract identical bytes. The
 * cases vary encryption, Zip64 records, folder entries, whole versus piecewise packing, thread
 * count and memory in flight. Further checks: data deflate cannot shrink is stored or copied, the
 * archive is byte-identical for any thread count, and an unreadable input fails the run without
 * leaving an archive or temporary file behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "ArchiveFixture.h"
#include "support/Digest.h"

namespace quillbox {
namespace {

using test::ArchiveFolder;
using test::runTool;
using test::SampleFile;
using test::specifySamples;

// Bytes deflate cannot shrink.
QByteArray noiseBytes(int size) {
    // The three shifts form a xorshift32 step with a fixed seed, so every call of the same size
    // returns the same bytes. Only the top byte of each state is kept.
    QByteArray bytes(size, '\0');
    quint32 state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state >> 24);
    }
    return bytes;
}

// Bytes deflate shrinks by under 2%, as it does compressed images (JPEG-LS, JPEG): every
// sixteenth byte of noise is zero.
QByteArray nearlyNoiseBytes(int size) {
    QByteArray bytes = noiseBytes(size);
    // One byte in sixteen is zeroed: for 256 KiB, 16384 zero bytes among noise.
    for (int i = 0; i < size; i += 16) {
        bytes[i] = '\0';
    }
    return bytes;
}

// The set covers an empty file, a name with non-ASCII letters and spaces, CRLF text that must come
// back unconverted, and incompressible noise.
std::vector<SampleFile> samples() {
    return {
        {QStringLiteral("study/IM0001.dcm"), test::imageLikeBytes(40 * 1024, 1)},
        {QStringLiteral("study/empty.dcm"), QByteArray()},
        {QStringLiteral("study/series/\u00dcbersicht \u00e9t\u00e9.txt"), QByteArray("text\r\n")},
        {QStringLiteral("study/series/IM0002.dcm"), test::imageLikeBytes(9001, 2)},
        {QStringLiteral("study/noise.bin"), noiseBytes(5000)},
    };
}

// The three unpackers the packages meet: Info-ZIP's unzip, Python's zipfile and 7-Zip, each
// extracting the whole archive into its own folder. Empty when every one succeeded.
QString extractWithEveryTool(const QString& archive, const QString& password,
                             const QString& outRoot) {
    // `-qq` keeps unzip quiet, so on failure only its error text reaches the report.
    QStringList unzipArgs = {QStringLiteral("-qq")};
    QStringList sevenArgs = {QStringLiteral("x"), QStringLiteral("-y")};
    if (!password.isEmpty()) {
        unzipArgs << QStringLiteral("-P") << password;
        // 7-Zip takes the password and the output folder attached to the switch, with no space
        // between.
        sevenArgs << QStringLiteral("-p") + password;
    }
    unzipArgs << archive << QStringLiteral("-d") << outRoot + QStringLiteral("/unzip");
    sevenArgs << QStringLiteral("-o") + outRoot + QStringLiteral("/7z") << archive;
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "z.extractall(sys.argv[2], pwd=sys.argv[3].encode() or None)\n"
        "sys.stdout.write(z.comment.decode())\n");
    const std::vector<std::pair<QString, QStringList>> tools = {
        {QStringLiteral("/usr/bin/unzip"), unzipArgs},
        {QStringLiteral("/usr/bin/7z"), sevenArgs},
        {QStringLiteral("/usr/bin/python3"),
         {QStringLiteral("-c"), script, archive, outRoot + QStringLiteral("/python"), password}},
    };
    QDir().mkpath(outRoot);
    QString failures;
    // All three tools run even when one fails. Each failure appends the program path and its
    // merged output.
    for (const auto& [program, arguments] : tools) {
        const test::ToolResult result = runTool(program, arguments);
        if (result.exitCode != 0) {
            failures += program + QStringLiteral(": ") + QString::fromUtf8(result.output);
        }
    }
    return failures;
}

struct WriterCase {
    const char* label;
    clsZip::Packing packing;
    QString password;  // empty: not encrypted
    bool folders;      // folder names and entries, and an archive comment
};

// The default zip64From is 0xFFFFFFFF. The Zip64 cases pass 0 instead.
clsZip::Packing packing(int threads, qint64 wholeEntryBytes, qint64 pieceBytes,
                        quint64 zip64From = 0xFFFFFFFFu) {
    clsZip::Packing p;
    p.threads = threads;
    p.wholeEntryBytes = wholeEntryBytes;
    p.pieceBytes = pieceBytes;
    p.zip64From = zip64From;
    return p;
}

TEST(NewArchive, EveryUnpackerOpensItWithIdenticalBytes) {
    const std::vector<WriterCase> cases = {
        {"whole entries, encrypted", packing(2, 8 << 20, 1 << 20), QStringLiteral("Xk3pQa"), false},
        // Files above 1 KiB go in pieces of 4 KiB with their sizes after the data.
        {"in pieces, encrypted", packing(2, 1024, 4096), QStringLiteral("Xk3pQa"), false},
        {"in pieces, Zip64 records", packing(3, 1024, 4096, 0), QString(), true},
        {"whole, Zip64 records, encrypted, folders", packing(1, 8 << 20, 1 << 20, 0),
         QStringLiteral("pw"), true},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        clsZip zip;
        test::ZipRecorder events(zip);
        // One answer per password request; the trace format in the recorder has both a first and a
        // confirming request. When encryption is off the queue goes unused.
        events.passwords = {c.password, c.password};
        events.comments = {QStringLiteral("Study for Dr. Who")};
        const std::map<QString, QByteArray> expected =
            specifySamples(folder, zip, samples(), c.folders);
        if (c.folders) {
            zip.setAddComment(true);
        }
        zip.setEncrypt(!c.password.isEmpty());
        zip.setPacking(c.packing);
        zip.setZipFile(folder.path(QStringLiteral("pkg.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();
        // The digest and size the writer reports for what it wrote must match the file on disk,
        // read back independently.
        EXPECT_EQ(zip.WrittenMD5(), MD5File(zip.ZipFile()));
        EXPECT_EQ(zip.WrittenSize(), QFileInfo(zip.ZipFile()).size());

        const QString out = folder.path(QStringLiteral("out"));
        const QString failures = extractWithEveryTool(zip.ZipFile(), c.password, out);
        EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
        for (const char* tool : {"unzip", "7z", "python"}) {
            // contentsBelow must equal the expected map exactly, so an extra or missing entry
            // fails as surely as wrong bytes.
            EXPECT_EQ(test::contentsBelow(out + u'/' + QLatin1String(tool)), expected) << tool;
        }
        if (c.folders) {
            const test::ToolResult comment =
                runTool(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-z"), zip.ZipFile()});
            EXPECT_TRUE(comment.output.contains("Study for Dr. Who"));
            // With folders the writer also stores directory entries, so "study/series" must exist
            // as a folder after unzip.
            EXPECT_TRUE(QFileInfo(out + QStringLiteral("/unzip/study/series")).isDir());
        }
    }
}

// An entry deflate would make larger goes in stored, as Info-ZIP does; one it shrinks stays
// deflated. Entries packed whole only: one in pieces announces its method before its data.
TEST(NewArchive, AnEntryDeflateCannotShrinkIsStored) {
    struct Case {
        const char* label;
        QByteArray bytes;
        QString password;
        // The numbers are ZIP method codes.
        int method;       // 0 stored, 8 deflated
        qint64 overhead;  // stored: compressed size minus file size
    };
    // The 12-byte overhead is the traditional PKWARE encryption header, which a stored entry
    // carries on top of its data. The "image" case is deflated, so its overhead field is not used.
    const Case cases[] = {
        {"noise", noiseBytes(64 * 1024), QString(), 0, 0},
        {"noise, encrypted", noiseBytes(64 * 1024), QStringLiteral("Xk3pQa"), 0, 12},
        {"one byte", QByteArray("x"), QString(), 0, 0},
        // Deflate would save a percent or two: not worth a pass over the whole file.
        {"compressed image", nearlyNoiseBytes(256 * 1024), QString(), 0, 0},
        {"compressed image, encrypted", nearlyNoiseBytes(256 * 1024), QStringLiteral("Xk3pQa"), 0,
         12},
        {"image", test::imageLikeBytes(64 * 1024, 3), QString(), 8, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        clsZip zip;
        test::ZipRecorder events(zip);
        events.passwords = {c.password, c.password};
        zip.AddFileSpec(folder.write(QStringLiteral("in/f.bin"), c.bytes));
        zip.setEncrypt(!c.password.isEmpty());
        zip.setZipFile(folder.path(QStringLiteral("pkg.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();

        const test::ToolResult listed =
            runTool(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys, zipfile\n"
                                    "i = zipfile.ZipFile(sys.argv[1]).getinfo('f.bin')\n"
                                    "print(i.compress_type, i.compress_size, i.file_size)\n"),
                     zip.ZipFile()});
        ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
        const QList<QByteArray> fields = listed.output.trimmed().split(' ');
        ASSERT_EQ(fields.size(), 3) << listed.output.toStdString();
        EXPECT_EQ(fields[0].toInt(), c.method);
        EXPECT_EQ(fields[2].toLongLong(), c.bytes.size());
        // Stored: packed size minus file size must equal the expected overhead, exactly 0 or 12.
        // Deflated: it only has to be smaller than the file.
        if (c.method == 0) {
            EXPECT_EQ(fields[1].toLongLong() - c.bytes.size(), c.overhead);
        } else {
            EXPECT_LT(fields[1].toLongLong(), c.bytes.size());
        }
        const QString out = folder.path(QStringLiteral("out"));
        const QString failures = extractWithEveryTool(zip.ZipFile(), c.password, out);
        EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
    }
}

// An entry packed in pieces announces deflate before its data; where its first piece shows
// that deflate gains next to nothing, the stream only copies: the entry comes out a few bytes
// larger than its file instead of compressed a percent or two at full cost. Compressible data
// is still deflated.
TEST(NewArchive, AnEntryInPiecesThatDeflateCannotShrinkIsCopiedIntoItsStream) {
    struct Case {
        const char* label;
        QByteArray bytes;
        bool copied;
    };
    const Case cases[] = {
        {"compressed image", nearlyNoiseBytes(1 << 20), true},
        {"noise", noiseBytes(1 << 20), true},
        {"image", test::imageLikeBytes(1 << 20, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        clsZip zip;
        test::ZipRecorder events(zip);
        zip.AddFileSpec(folder.write(QStringLiteral("in/f.bin"), c.bytes));
        // A 1024-byte whole-entry limit puts each 1 MiB file into four pieces of 256 KiB.
        zip.setPacking(packing(2, 1024, 256 * 1024));
        zip.setZipFile(folder.path(QStringLiteral("pkg.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();
        const test::ToolResult listed =
            runTool(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys, zipfile\n"
                                    "i = zipfile.ZipFile(sys.argv[1]).getinfo('f.bin')\n"
                                    "print(i.compress_type, i.compress_size)\n"),
                     zip.ZipFile()});
        ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
        const QList<QByteArray> fields = listed.output.trimmed().split(' ');
        ASSERT_EQ(fields.size(), 2) << listed.output.toStdString();
        // Method 8 in every case: an entry in pieces names deflate before any data is seen, even
        // when its stream ends up only copying.
        EXPECT_EQ(fields[0].toInt(), 8);
        const qint64 packed = fields[1].toLongLong();
        if (c.copied) {
            // Stored blocks: five bytes of framing per block, nothing saved.
            EXPECT_GE(packed, c.bytes.size());
            // The allowance is 1 MiB / 1000 = 1048 bytes above the file size, room for the framing
            // of stored blocks but not for a real deflate attempt that failed badly.
            EXPECT_LE(packed, c.bytes.size() + c.bytes.size() / 1000);
        } else {
            // Compressible image data must fall below 786432 bytes, three quarters of 1 MiB.
            EXPECT_LT(packed, c.bytes.size() * 3 / 4);
        }
        const QString out = folder.path(QStringLiteral("out"));
        const QString failures = extractWithEveryTool(zip.ZipFile(), QString(), out);
        EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
    }
}

TEST(NewArchive, SameBytesWhateverTheThreadsAndTheMemoryAllowed) {
    ArchiveFolder folder;
    QStringList files;
    // Sizes run from 1000 to 35500 bytes. Against the 16 KiB limit, f00..f10 (up to 16000 bytes)
    // are packed whole and f11..f23 (from 17500 bytes) in pieces.
    for (int i = 0; i < 24; ++i) {
        // Some above the whole-entry limit below, so both kinds of entry take part.
        files << folder.write(QStringLiteral("in/f%1.dcm").arg(i, 2, 10, QChar(u'0')),
                              test::imageLikeBytes(1000 + i * 1500, i));
    }
    struct Run {
        int threads;
        qint64 inFlightBytes;  // 1: no worker may run ahead of the writer
    };
    QByteArray first;
    // The runs are one thread with 32 MiB in flight, four threads held to the writer's pace, and
    // three threads with 20000 bytes in flight.
    for (const Run& run : {Run{1, 32 << 20}, Run{4, 1}, Run{3, 20000}}) {
        SCOPED_TRACE(run.threads);
        clsZip zip;
        test::ZipRecorder events(zip);
        for (const QString& file : files) {
            zip.AddFileSpec(file);
        }
        clsZip::Packing p = packing(run.threads, 16 * 1024, 4096);
        p.inFlightBytes = run.inFlightBytes;
        zip.setPacking(p);
        zip.setZipFile(folder.path(QStringLiteral("t%1.zip").arg(run.threads)));
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();
        QStringList adding;
        for (const QString& file : files) {
            adding << QStringLiteral("  adding: ") + QFileInfo(file).fileName();
        }
        // The progress lines must come in the order the files were added, whatever order the
        // workers finish in.
        EXPECT_EQ(events.progress, adding);
        const QByteArray bytes = folder.read(QFileInfo(zip.ZipFile()).fileName());
        if (first.isEmpty()) {
            first = bytes;
        } else {
            // Bytes are compared to the first run's archive, so every run must produce the
            // identical file.
            EXPECT_TRUE(bytes == first) << "the archive differs from the first run's";
        }
    }
    // Only the first archive is tested with unzip; the others are byte-equal to it.
    EXPECT_EQ(runTool(QStringLiteral("/usr/bin/unzip"),
                      {QStringLiteral("-tqq"), folder.path(QStringLiteral("t1.zip"))})
                  .exitCode,
              0);
}

TEST(NewArchive, AFileThatCannotBeReadFailsTheRunAndLeavesNothing) {
    struct Case {
        const char* label;
        bool vanishes;  // removed while the run packs an earlier entry; else unreadable
    };
    for (const Case& c : {Case{"vanished", true}, Case{"unreadable", false}}) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        clsZip zip;
        test::ZipRecorder events(zip);
        zip.AddFileSpec(folder.write(QStringLiteral("a.dcm"), test::imageLikeBytes(4096, 1)));
        zip.AddFileSpec(folder.write(QStringLiteral("b.dcm"), "b"));
        QString bad = folder.path(QStringLiteral("c.dcm"));
        if (c.vanishes) {
            folder.write(QStringLiteral("c.dcm"), "c");
            // This handler replaces the recorder's Progress handler for this run. It still records
            // the text, and removes c.dcm once a.dcm is reported.
            zip.events.Progress = [&](qint32, const QString& sMsg) {
                events.progress << sMsg;
                if (sMsg.endsWith(QStringLiteral("a.dcm"))) {
                    QFile::remove(bad);
                }
            };
        } else {
            // Reading this file at its start fails with an I/O error, even for root.
            QFile::link(QStringLiteral("/proc/self/mem"), bad);
        }
        zip.AddFileSpec(bad);
        clsZip::Packing p = packing(1, 8 << 20, 1 << 20);
        p.inFlightBytes = 1;  // the worker packs each entry only once the writer waits for it
        zip.setPacking(p);
        zip.setZipFile(folder.path(QStringLiteral("out.zip")));
        zip.Zip();
        EXPECT_FALSE(zip.Success());
        // The run fails with the read code, and its last progress line names c.dcm.
        EXPECT_EQ(zip.Result(), zipcodes::kRead);
        EXPECT_TRUE(events.progress.last().contains(QStringLiteral("c.dcm")))
            << events.progress.last().toStdString();
        EXPECT_TRUE(zip.WrittenMD5().isEmpty());
        // QDir::Hidden also lists dot-files, so a hidden temporary file would show up here too.
        // Only the inputs may remain.
        EXPECT_EQ(QDir(folder.path(QString())).entryList(QDir::Files | QDir::Hidden),
                  c.vanishes ? QStringList({QStringLiteral("a.dcm"), QStringLiteral("b.dcm")})
                             : QStringList({QStringLiteral("a.dcm"), QStringLiteral("b.dcm"),
                                            QStringLiteral("c.dcm")}))
            << "no archive and no temporary file may be left";
    }
}

}  // namespace
}  // namespace quillbox
