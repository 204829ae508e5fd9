// The unzip reader against what a hostile sender or a small disk can do: links left in the
// extraction folder, link entries made by other archivers, packages larger than the disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ArchiveFixture.h"
#include "kit/SmallDisk.h"

namespace quillbox {
namespace {

using test::ArchiveFolder;
using test::runTool;

QString joinedLines(const QStringList& lines) {
    return lines.join(u'\n');
}

// Names as the reader's message lines show them.
QString shown(const QString& entry) {
    return QString(entry).replace(u'/', u'\\');
}

// Every entry below a folder, relative to it and sorted, without entering linked folders.
QStringList entriesBelow(const QString& root) {
    QStringList found;
    for (const QFileInfo& info : QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot)) {
        found << info.fileName();
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : entriesBelow(info.filePath())) {
                found << info.fileName() + u'/' + inner;
            }
        }
    }
    found.sort();
    return found;
}

// A zip of files made with Python's zipfile: `entries` as name → size in zero bytes, deflated;
// `declaredSize` >= 0 rewrites every entry's recorded size to that value afterwards.
void makeZeroArchive(const QString& archive, const std::vector<std::pair<QString, qint64>>& entries,
                     qint64 declaredSize = -1) {
    QString script = QStringLiteral(
        "import sys, zipfile, struct\n"
        "path = sys.argv[1]\n"
        "with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n");
    for (const auto& [name, size] : entries) {
        script += QStringLiteral("    z.writestr('%1', bytes(%2))\n").arg(name).arg(size);
    }
    if (declaredSize >= 0) {
        // The uncompressed size stands at offset 22 of a local header and 24 of a central one.
        script += QStringLiteral(
                      "data = bytearray(open(path, 'rb').read())\n"
                      "for sig, at in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
                      "    i = data.find(sig)\n"
                      "    while i >= 0:\n"
                      "        struct.pack_into('<I', data, i + at, %1)\n"
                      "        i = data.find(sig, i + 4)\n"
                      "open(path, 'wb').write(data)\n")
                      .arg(declaredSize);
    }
    ASSERT_EQ(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive})
                  .exitCode,
              0);
}

struct PlantedLink {
    const char* label;
    QString link;     // planted in the extraction folder
    QString pointTo;  // what it points to
    QString entry;    // the package's entry
    bool refused;     // else the entry replaces the link with a plain file
};

std::vector<PlantedLink> plantedLinks(const QString& outside) {
    return {
        {"a link to an outside folder", QStringLiteral("lnk"), outside,
         QStringLiteral("lnk/through.txt"), true},
        {"a relative link up and out", QStringLiteral("prog"), QStringLiteral("../.."),
         QStringLiteral("prog/unzip"), true},
        {"a link further down", QStringLiteral("deep/inner"), outside,
         QStringLiteral("deep/inner/y.txt"), true},
        {"a link in the entry's own place", QStringLiteral("x.dcm"),
         outside + QStringLiteral("/secret.txt"), QStringLiteral("x.dcm"), false},
        {"a dangling link in the entry's own place", QStringLiteral("new.dcm"),
         outside + QStringLiteral("/new.dcm"), QStringLiteral("new.dcm"), false},
    };
}

// Plants the links in `out` and packs, with Info-ZIP from plain folders and files of the
// same names, a package of every link's entry and "good.txt". Returns the package ("" when
// it could not be made).
QString packOverPlantedLinks(const ArchiveFolder& folder, const std::vector<PlantedLink>& links,
                             const QString& out) {
    const QString stage = folder.path(QStringLiteral("stage"));
    QStringList names;
    for (const PlantedLink& c : links) {
        folder.write(QStringLiteral("stage/") + c.entry, "from the package: " + c.entry.toUtf8());
        names << c.entry;
        if (!QFile::link(c.pointTo, out + u'/' + c.link)) {
            ADD_FAILURE() << "cannot plant " << c.label;
            return {};
        }
    }
    folder.write(QStringLiteral("stage/good.txt"), "good");
    names << QStringLiteral("good.txt");
    const QString archive = folder.path(QStringLiteral("second.zip"));
    const int exitCode =
        runTool(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), archive} + names, stage)
            .exitCode;
    EXPECT_EQ(exitCode, 0);
    return exitCode == 0 ? archive : QString();
}

// The run refused exactly the entries through a link and wrote the others, in order.
void expectRefusedAndWritten(const clsUnzip::RunReport& run, const std::vector<PlantedLink>& links,
                             const QString& out) {
    QStringList refused;
    QStringList written;
    for (const PlantedLink& c : links) {
        (c.refused ? refused : written) << c.entry;
    }
    written << QStringLiteral("good.txt");
    EXPECT_EQ(run.refused, refused);
    QStringList writtenPaths;
    for (const QString& name : written) {
        writtenPaths << out + u'/' + name;
    }
    EXPECT_EQ(run.written, writtenPaths);
}

// Links planted in the extraction folder (by an earlier package, another program or a person)
// are never followed: an entry whose path runs through one is refused by name, and an entry
// that lands on one replaces the link itself.
TEST(UnzipLinks, LinksAlreadyInTheFolderAreNeverWrittenThrough) {
    ArchiveFolder folder;
    const QString outside = folder.path(QStringLiteral("outside"));
    folder.write(QStringLiteral("outside/secret.txt"), "secret");
    const QString out = folder.path(QStringLiteral("work/Unpacked"));
    QDir().mkpath(out + QStringLiteral("/deep"));
    const std::vector<PlantedLink> cases = plantedLinks(outside);
    const QString archive = packOverPlantedLinks(folder, cases, out);
    ASSERT_FALSE(archive.isEmpty());

    clsUnzip unzip;
    test::UnzipRecorder events(unzip);
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(out);
    unzip.setUseFolderNames(true);
    unzip.setOverwriteExisting(true);
    EXPECT_FALSE(unzip.Unzip());

    expectRefusedAndWritten(unzip.lastRun(), cases, out);
    const QString lines = joinedLines(events.progress);
    EXPECT_EQ(entriesBelow(outside), QStringList{QStringLiteral("secret.txt")});
    EXPECT_EQ(folder.read(QStringLiteral("outside/secret.txt")), "secret");
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("unzip"))));
    EXPECT_EQ(folder.read(QStringLiteral("work/Unpacked/good.txt")), "good");
    for (const PlantedLink& c : cases) {
        SCOPED_TRACE(c.label);
        const QFileInfo placed(out + u'/' + c.entry);
        if (c.refused) {
            EXPECT_TRUE(lines.contains(QStringLiteral("refused entry \"%1\"").arg(shown(c.entry))))
                << lines.toStdString();
            EXPECT_TRUE(QFileInfo(out + u'/' + c.link).isSymLink());
        } else {
            EXPECT_FALSE(placed.isSymLink());
            EXPECT_EQ(folder.read(QStringLiteral("work/Unpacked/") + c.entry),
                      "from the package: " + c.entry.toUtf8());
        }
    }
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/new.dcm")));
}

struct Peer {
    const char* label;
    QString program;
    QStringList options;
};

// Three links (out of the folder, up and out, to a system file) and an image, packed by
// `peer` as link entries. Returns the package ("" when it could not be made).
QString packLinks(const ArchiveFolder& folder, const Peer& peer) {
    const QString stage = folder.path(QStringLiteral("stage"));
    folder.write(QStringLiteral("stage/image.dcm"), "image");
    const bool linked =
        QFile::link(folder.path(QStringLiteral("outside")), stage + QStringLiteral("/lnk")) &&
        QFile::link(QStringLiteral("../../.."), stage + QStringLiteral("/prog")) &&
        QFile::link(QStringLiteral("/etc/hostname"), stage + QStringLiteral("/x.dcm"));
    EXPECT_TRUE(linked);
    const QString archive = folder.path(QStringLiteral("links.zip"));
    const int exitCode =
        runTool(peer.program,
                peer.options + QStringList{archive, QStringLiteral("lnk"), QStringLiteral("prog"),
                                           QStringLiteral("x.dcm"), QStringLiteral("image.dcm")},
                stage)
            .exitCode;
    EXPECT_EQ(exitCode, 0);
    return linked && exitCode == 0 ? archive : QString();
}

// Other archivers store links as entries of their own; the reader refuses each by name and
// creates no link.
TEST(UnzipLinks, LinkEntriesOfOtherArchiversAreRefusedByName) {
    const std::vector<Peer> peers = {
        {"Info-ZIP zip -y", QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-y")}},
        {"7-Zip -snl",
         QStringLiteral("7z"),
         {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-snl"),
          QStringLiteral("-bd")}},
    };
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.label);
        ArchiveFolder folder;
        const QString archive = packLinks(folder, peer);
        ASSERT_FALSE(archive.isEmpty());

        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        unzip.setZipFile(archive);
        const QString out = folder.path(QStringLiteral("out"));
        unzip.setUnzipFolder(out);
        unzip.setUseFolderNames(true);
        EXPECT_FALSE(unzip.Unzip());
        EXPECT_EQ(entriesBelow(out), QStringList{QStringLiteral("image.dcm")});
        const QString lines = joinedLines(events.progress);
        for (const char* name : {"lnk", "prog", "x.dcm"}) {
            EXPECT_TRUE(lines.contains(
                QStringLiteral("refused entry \"%1\"").arg(QString::fromLatin1(name))))
                << name << '\n'
                << lines.toStdString();
        }
    }
}

struct DiskCase {
    const char* label;
    std::vector<std::pair<QString, qint64>> entries;
    qint64 declaredSize;      // -1: as written
    qint64 fillBeforeSecond;  // > 0: the disk is filled up to this many free bytes then
    QStringList written;      // what the run leaves in the folder
    const char* reason;       // in the failure line
    bool outOfSpace;
};

std::vector<DiskCase> diskCases() {
    return {
        {"a zip bomb larger than the disk",
         {{QStringLiteral("small.dcm"), 1000}, {QStringLiteral("bomb.dcm"), qint64(64) << 20}},
         -1,
         0,
         {},
         "not enough disk space",
         true},
        {"the disk fills up during the second file",
         {{QStringLiteral("a.dcm"), 3 << 20},
          {QStringLiteral("b.dcm"), 3 << 20},
          {QStringLiteral("c.dcm"), 1000}},
         -1,
         1 << 20,
         {QStringLiteral("a.dcm")},
         "No space left on device",
         true},
        {"an entry larger than the archive says",
         {{QStringLiteral("liar.dcm"), qint64(64) << 20}},
         1000,
         0,
         {},
         "more data than the archive says",
         false},
    };
}

// A package that does not fit is refused before anything is written; a disk that fills up
// while a package is written stops the run and leaves no part of a file behind; an entry that
// holds more than the archive says is damaged, and is not written on and on.
TEST(UnzipDiskSpace, NoPackageFillsTheDiskAndNoHalfFileStays) {
    constexpr qint64 kDisk = 8 << 20;
    for (const DiskCase& c : diskCases()) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        const QString archive = folder.path(QStringLiteral("package.zip"));
        makeZeroArchive(archive, c.entries, c.declaredSize);
        const QString out = folder.path(QStringLiteral("disk"));
        QDir().mkpath(out);
        test::SmallDisk disk(out, kDisk);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.reason().toStdString();
        }

        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        int entry = 0;
        if (c.fillBeforeSecond > 0) {
            unzip.events.Cancel = [&](const QString&, bool&) {
                if (++entry == 2) {
                    disk.fillLeaving(QStringLiteral("filler"), c.fillBeforeSecond);
                }
            };
        }
        unzip.setZipFile(archive);
        unzip.setUnzipFolder(out + QStringLiteral("/Unpacked"));
        unzip.setOverwriteExisting(true);
        EXPECT_FALSE(unzip.Unzip());
        EXPECT_EQ(entriesBelow(out + QStringLiteral("/Unpacked")), c.written);
        const QString lines = joinedLines(events.progress);
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.reason))) << lines.toStdString();
        EXPECT_EQ(unzip.lastRun().outOfSpace, c.outOfSpace);
        EXPECT_GT(disk.freeBytes(), 0);
        if (c.fillBeforeSecond == 0) {
            // Nothing was written and thrown away: the disk is as empty as it was.
            EXPECT_GE(disk.freeBytes(), kDisk - (64 << 10));
        }
    }
}

// The room a package needs is counted as the disk hands it out: whole blocks and one inode per
// file and folder, with room kept for the log lines of the run. A package that does not fit
// is not begun.
TEST(UnzipDiskSpace, BlocksFilesAndRoomForTheLogsAreCounted) {
    constexpr qint64 kDisk = 8 << 20;
    struct Case {
        const char* label;
        int files;
        qint64 size;    // of each file
        qint64 inodes;  // of the disk; 0: as many as tmpfs gives
        bool fits;
    };
    const Case cases[] = {
        {"2,500 one-byte files take 10 MB of blocks", 2500, 1, 0, false},
        {"more files than the disk has inodes", 300, 1, 200, false},
        {"a file that leaves no room for the logs", 1, kDisk - (256 << 10), 0, false},
        {"a hundred small files on a roomy disk", 100, 1, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        const QString archive = folder.path(QStringLiteral("package.zip"));
        const QString script = QStringLiteral(
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for i in range(int(sys.argv[2])):\n"
            "        z.writestr('f%05d.dcm' % i, bytes(int(sys.argv[3])))\n");
        ASSERT_EQ(runTool(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), script, archive, QString::number(c.files),
                           QString::number(c.size)})
                      .exitCode,
                  0);
        const QString out = folder.path(QStringLiteral("disk"));
        QDir().mkpath(out);
        test::SmallDisk disk(out, kDisk, c.inodes);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.reason().toStdString();
        }
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        unzip.setZipFile(archive);
        unzip.setUnzipFolder(out + QStringLiteral("/Unpacked"));
        EXPECT_EQ(unzip.Unzip(), c.fits) << joinedLines(unzip.lastRun().failures).toStdString();
        const qsizetype written = entriesBelow(out + QStringLiteral("/Unpacked")).size();
        EXPECT_EQ(written, c.fits ? c.files : 0);
        EXPECT_EQ(unzip.lastRun().outOfSpace, !c.fits);
        if (!c.fits) {
            EXPECT_TRUE(joinedLines(unzip.lastRun().failures)
                            .contains(QStringLiteral("not enough disk space")));
        }
    }
}

// A zip whose headers are written by hand (Python's struct): one deflated megabyte of zeros
// under a local header, and central directory entries as `layout` says. Layouts:
//   shared      25 central entries with names of their own, all pointing at the one entry
//   disagrees   the local header says stored, the central directory deflated
//   overlong    the central directory claims more compressed bytes than stand before it
void makeCraftedArchive(const QString& archive, const QString& layout) {
    const QString script = QStringLiteral(
        "import sys, struct, zlib\n"
        "path, layout = sys.argv[1], sys.argv[2]\n"
        "plain = bytes(1 << 20)\n"
        "packer = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
        "data = packer.compress(plain) + packer.flush()\n"
        "crc = zlib.crc32(plain)\n"
        "def local(name, method):\n"
        "    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc,\n"
        "                       len(data), len(plain), len(name), 0) + name\n"
        "def central(name, size):\n"
        "    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc,\n"
        "                       size, len(plain), len(name), 0, 0, 0, 0, 0, 0) + name\n"
        "body = local(b'f00.dcm', 0 if layout == 'disagrees' else 8) + data\n"
        "if layout == 'shared':\n"
        "    names = [b'f%02d.dcm' % i for i in range(25)]\n"
        "else:\n"
        "    names = [b'f00.dcm']\n"
        "size = len(data) + (100 if layout == 'overlong' else 0)\n"
        "directory = b''.join(central(n, size) for n in names)\n"
        "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(names), len(names),\n"
        "                  len(directory), len(body), 0)\n"
        "open(path, 'wb').write(body + directory + end)\n");
    ASSERT_EQ(
        runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive, layout})
            .exitCode,
        0);
}

// Entries that share their bytes or whose local header tells another story than the central
// directory: the package is refused whole, naming why, before anything is written.
TEST(UnzipLayout, OverlappingOrInconsistentEntriesRefuseThePackage) {
    struct Case {
        const char* layout;
        const char* reason;
    };
    const Case cases[] = {
        {"shared", "share their data (possible zip bomb)"},
        {"disagrees", "the local header of entry \"f00.dcm\" disagrees with the central"},
        {"overlong", "entry \"f00.dcm\" runs into the central directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ArchiveFolder folder;
        const QString archive = folder.path(QStringLiteral("package.zip"));
        makeCraftedArchive(archive, QString::fromLatin1(c.layout));
        for (const bool testOnly : {false, true}) {
            clsUnzip unzip;
            test::UnzipRecorder events(unzip);
            unzip.setZipFile(archive);
            const QString out = folder.path(QStringLiteral("out"));
            unzip.setUnzipFolder(out);
            unzip.setTestZip(testOnly);
            EXPECT_FALSE(unzip.Unzip());
            EXPECT_TRUE(entriesBelow(out).isEmpty());
            EXPECT_TRUE(unzip.lastRun().written.isEmpty());
            const QString lines = joinedLines(unzip.lastRun().failures);
            EXPECT_TRUE(lines.contains(QString::fromLatin1(c.reason))) << lines.toStdString();
        }
    }
}

// A ZipCrypto entry whose one-byte password check is damaged, in a package whose other entry
// opened with the same password: that entry is damaged, not the password wrong.
TEST(UnzipLayout, ADamagedPasswordCheckAfterTheRightPasswordIsDamage) {
    ArchiveFolder folder;
    folder.write(QStringLiteral("stage/a.dcm"), QByteArray(4000, 'a'));
    folder.write(QStringLiteral("stage/b.dcm"), QByteArray(4000, 'b'));
    const QString archive = folder.path(QStringLiteral("package.zip"));
    ASSERT_EQ(runTool(QStringLiteral("zip"),
                      {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("Right1"),
                       archive, QStringLiteral("a.dcm"), QStringLiteral("b.dcm")},
                      folder.path(QStringLiteral("stage")))
                  .exitCode,
              0);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype second = bytes.indexOf(QByteArrayLiteral("PK\x03\x04"), 4);
    ASSERT_GT(second, 0);
    const auto little16 = [&bytes](qsizetype at) {
        return qsizetype(uchar(bytes[at])) | qsizetype(uchar(bytes[at + 1])) << 8;
    };
    // The last of the twelve bytes of the encryption header is the password check.
    const qsizetype check = second + 30 + little16(second + 26) + little16(second + 28) + 11;
    bytes[check] = char(bytes[check] ^ 0x5A);
    file.seek(0);
    file.write(bytes);
    file.close();

    clsUnzip unzip;
    test::UnzipRecorder events(unzip);
    events.passwords = {QStringLiteral("Right1")};
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
    EXPECT_FALSE(unzip.Unzip());
    EXPECT_EQ(entriesBelow(folder.path(QStringLiteral("out"))),
              QStringList{QStringLiteral("a.dcm")});
    const QString lines = joinedLines(unzip.lastRun().failures);
    EXPECT_TRUE(lines.contains(QStringLiteral("b.dcm  damaged: its password check fails")))
        << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("incorrect password"))) << lines.toStdString();
}

}  // namespace
}  // namespace quillbox
