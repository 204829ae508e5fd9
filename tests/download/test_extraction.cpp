#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <string_view>

#include "archive/clsZip.h"
#include "download/DownloadList.h"
#include "download/Extraction.h"
#include "kit/SessionKit.h"
#include "kit/SmallDisk.h"

namespace quillbox {
namespace {

using Kind = test::ScriptedInteraction::Kind;
using test::writeFile;

// Runs a peer archiver in `workFolder`; its output on failure.
void runPeer(const QString& program, const QStringList& args, const QString& workFolder) {
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.setWorkingDirectory(workFolder);
    peer.start(program, args);
    ASSERT_TRUE(peer.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(peer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAll().toStdString();
}

// Packs `files` (name → bytes) flat into `archive` with Info-ZIP zip, encrypted when a
// password is given.
void makeZip(const QString& archive, const std::vector<std::pair<QString, QByteArray>>& files,
             const QString& password, const QString& workFolder) {
    QDir().mkpath(workFolder);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QStringList args{QStringLiteral("-q"), QStringLiteral("-j")};
    if (!password.isEmpty()) {
        args << QStringLiteral("-P") << password;
    }
    args << archive;
    for (const auto& [name, bytes] : files) {
        QFile file(workFolder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        args << file.fileName();
    }
    runPeer(QStringLiteral("zip"), args, workFolder);
}

// The two peers that make packages from a staged folder: Info-ZIP zip and 7-Zip, each storing
// symbolic links as links and recursing into folders.
struct Packer {
    const char* label;
    QString program;
    QStringList options;  // before the archive; the password option is added
    QString passwordOption;
};

const std::vector<Packer>& packers() {
    static const std::vector<Packer> list = {
        {"Info-ZIP",
         QStringLiteral("zip"),
         {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y")},
         QStringLiteral("-P")},
        {"7-Zip",
         QStringLiteral("7z"),
         {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-snl"),
          QStringLiteral("-bd")},
         QStringLiteral("-p")},
    };
    return list;
}

void pack(const Packer& packer, const QString& archive, const QString& stage,
          const QStringList& names, const QString& password) {
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QStringList args = packer.options;
    if (packer.passwordOption == QLatin1String("-P")) {
        args << QStringLiteral("-P") << password;
    } else {
        args << packer.passwordOption + password;
    }
    runPeer(packer.program, args + QStringList{archive} + names, stage);
}

// Every entry below a folder, relative to it and sorted, with "@" after a symbolic link;
// linked folders are not entered.
QStringList entriesBelow(const QString& root) {
    QStringList found;
    for (const QFileInfo& info : QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot)) {
        found << info.fileName() + (info.isSymLink() ? QStringLiteral("@") : QString());
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : entriesBelow(info.filePath())) {
                found << info.fileName() + u'/' + inner;
            }
        }
    }
    found.sort();
    return found;
}

// A program folder whose path holds spaces: the arguments are passed one by one.
struct ExtractionKit {
    ExtractionKit() : kit(QStringLiteral("program folder")) {}

    QString downloads(const QString& relative) const {
        return kit.paths.downloads() + u'/' + relative;
    }
    // The choice, as fetched in this run (the fetch itself has its own tests).
    void choose(const QString& filesToGet) {
        assignFilesToGet(kit.context(), state.list, filesToGet);
        for (DownloadRecord& record : state.list.records) {
            record.fetched = true;
        }
    }
    void choosePaths(const QStringList& paths) {
        QStringList items;
        for (const QString& path : paths) {
            items << path + QStringLiteral("$2026-12-01$1");
        }
        choose(items.join(u'|'));
    }
    qint32 extract() { return Extraction(kit.context(), state).ExtractFiles(); }
    qint32 extractSilent(const QString& folder) {
        return Extraction(kit.context(), state).ExtractFilesSilent(folder);
    }

    test::SessionKit kit;
    DownloadState state;
};

TEST(Extraction, CommonPasswordUnpacksRecordsOfOneFolderIntoOneUnpackFolder) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    makeZip(s.downloads(QStringLiteral("my study/a.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/a"));
    makeZip(s.downloads(QStringLiteral("my study/b.zip")), {{QStringLiteral("2.dcm"), "two"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/b"));
    makeZip(s.downloads(QStringLiteral("other/c.zip")), {{QStringLiteral("3.dcm"), "three"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/c"));
    s.choose(QStringLiteral(
        "my study/a.zip$2026-12-01$1|my study/b.zip$2026-12-01$1|other/c.zip$2026-12-01$1"));

    EXPECT_EQ(s.extract(), 1) << s.kit.errorLog().toStdString();

    const QString first =
        QDir::toNativeSeparators(s.downloads(QStringLiteral("my study/Unpacked")));
    const QString second = QDir::toNativeSeparators(s.downloads(QStringLiteral("other/Unpacked")));
    EXPECT_EQ(s.state.unpackedFolders, (QStringList{first, second}));
    EXPECT_EQ(test::readAll(first + QStringLiteral("/1.dcm")), "one");
    EXPECT_EQ(test::readAll(first + QStringLiteral("/2.dcm")), "two");
    EXPECT_EQ(test::readAll(second + QStringLiteral("/3.dcm")), "three");
    EXPECT_EQ(s.kit.zipProgress, (std::vector<std::pair<qint32, QString>>{
                                     {1, QStringLiteral("Unzipping file 1 of 3")},
                                     {2, QStringLiteral("Unzipping file 2 of 3")},
                                     {3, QStringLiteral("Unzipping file 3 of 3")}}));
    EXPECT_EQ(s.kit.traces, (QStringList{QStringLiteral("Exctracted file my study/a.zip"),
                                         QStringLiteral("Exctracted file my study/b.zip"),
                                         QStringLiteral("Exctracted file other/c.zip")}));
    EXPECT_TRUE(s.kit.ui.callsOf(Kind::Input).empty());
    EXPECT_EQ(s.kit.values.ReceivePassword, QStringLiteral("mervoxal"));
}

TEST(Extraction, WithoutCommonPasswordTheReceivePasswordIsAskedOncePerRun) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 0;
    makeZip(s.downloads(QStringLiteral("s/a.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("Xy7pQ2"), s.kit.home.scratch() + QStringLiteral("/a"));
    makeZip(s.downloads(QStringLiteral("s/b.zip")), {{QStringLiteral("2.dcm"), "two"}},
            QStringLiteral("Xy7pQ2"), s.kit.home.scratch() + QStringLiteral("/b"));
    s.choose(QStringLiteral("s/a.zip$2026-12-01$1|s/b.zip$2026-12-01$1"));
    s.kit.ui.inputAnswers.push_back(QStringLiteral("Xy7pQ2"));
    EXPECT_EQ(s.extract(), 1);
    const auto asked = s.kit.ui.callsOf(Kind::Input);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Enter password for zipped file(s)"));
    EXPECT_EQ(test::readAll(s.downloads(QStringLiteral("s/Unpacked/2.dcm"))), "two");

    // Cancelled: the empty password opens nothing, and the run says so.
    QFile::remove(s.downloads(QStringLiteral("s/Unpacked/1.dcm")));
    QFile::remove(s.downloads(QStringLiteral("s/Unpacked/2.dcm")));
    s.kit.ui.inputAnswers.push_back(std::nullopt);
    EXPECT_EQ(s.extract(), 0);
    EXPECT_FALSE(QFile::exists(s.downloads(QStringLiteral("s/Unpacked/1.dcm"))));

    // A password no package can carry is refused as typed, not tried as "??????".
    makeZip(s.downloads(QStringLiteral("s/c.zip")), {{QStringLiteral("3.dcm"), "three"}},
            QStringLiteral("??????"), s.kit.home.scratch() + QStringLiteral("/c"));
    s.choose(QStringLiteral("s/c.zip$2026-12-01$1"));
    s.kit.ui.inputAnswers.push_back(QStringLiteral("\u041f\u0430\u0440\u043e\u043b\u044c"));
    EXPECT_EQ(s.extract(), 0);
    EXPECT_FALSE(QFile::exists(s.downloads(QStringLiteral("s/Unpacked/3.dcm"))));
    EXPECT_TRUE(s.kit.errorLog().contains(
        QStringLiteral("The package password was not used: it holds the character U+041F")))
        << s.kit.errorLog().toStdString();
}

// Our own packages are encrypted with the password's Windows-1252 bytes; unpacking uses the
// same bytes, whether the password is the common one or typed for the run.
TEST(Extraction, OwnPackagesWithNonAsciiPasswordsOpen) {
    struct Case {
        const char* label;
        QString password;
        bool common;
    };
    const std::vector<Case> cases = {
        {"common Grüße", QStringLiteral("Grüße"), true},
        {"common mervöxal", QStringLiteral("mervöxal"), true},
        {"typed Ærø½", QStringLiteral("Ærø½"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExtractionKit s;
        const QString source = s.kit.home.scratch() + QStringLiteral("/1.dcm");
        writeFile(source, "our image");
        clsZip zip;
        zip.events.PasswordRequest = [&c](QString& password, qint32, bool, bool&) {
            password = c.password;
        };
        zip.AddFileSpec(source);
        zip.setEncrypt(true);
        QDir().mkpath(s.downloads(QStringLiteral("s")));
        zip.setZipFile(s.downloads(QStringLiteral("s/ours.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success());
        s.kit.settings.AutoGeneratePass = c.common ? 1 : 0;
        s.kit.settings.CommonPassword = c.common ? c.password : QStringLiteral("mervoxal");
        if (!c.common) {
            s.kit.ui.inputAnswers.push_back(c.password);
        }
        s.choosePaths({QStringLiteral("s/ours.zip")});

        EXPECT_EQ(s.extract(), 1) << s.kit.errorLog().toStdString();
        EXPECT_EQ(test::readAll(s.downloads(QStringLiteral("s/Unpacked/1.dcm"))), "our image");
    }
}

TEST(Extraction, WrongPasswordAndDamagedArchiveGiveZeroAndAnErrorLineWithTheCause) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    makeZip(s.downloads(QStringLiteral("s/locked.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("another-password"), s.kit.home.scratch() + QStringLiteral("/a"));
    QFile damaged(s.downloads(QStringLiteral("s/damaged.zip")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("PK\x03\x04 this is not really a zip archive");
    damaged.close();
    // Sound, in a method no reader here has: the cause names the method, not damage.
    const QString stage = s.kit.home.scratch() + QStringLiteral("/d64");
    writeFile(stage + QStringLiteral("/1.dcm"), QByteArray("image bytes ").repeated(2000));
    runPeer(QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"),
             QStringLiteral("-mm=Deflate64"), s.downloads(QStringLiteral("s/deflate64.zip")),
             QStringLiteral("1.dcm")},
            stage);
    struct Case {
        const char* name;
        const char* cause;
    };
    for (const Case& c :
         {Case{"locked.zip", "incorrect password"}, Case{"damaged.zip", "damaged archive"},
          Case{"deflate64.zip",
               "packed with a method this program does not support (ask the sender to pack it "
               "with Deflate or Stored) (error: entry \"1.dcm\" is packed with Deflate64"}}) {
        SCOPED_TRACE(c.name);
        s.choosePaths({QStringLiteral("s/") + QString::fromLatin1(c.name)});
        EXPECT_EQ(s.extract(), 0);
        const QStringList lines = s.kit.errorLog().split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        const QString line = lines.last();
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.name))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.cause))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("\tExtractFiles"))) << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("damaged archive")),
                  c.name == std::string_view("damaged.zip"))
            << line.toStdString();
    }
    EXPECT_FALSE(s.kit.errorLog().contains(QStringLiteral("mervoxal")));
    EXPECT_FALSE(QFile::exists(s.downloads(QStringLiteral("s/Unpacked/1.dcm"))));
}

// Entries that would leave the unpack folder are not written elsewhere: each is named in the
// error log, the rest of the package is unpacked, and the run is not a full success.
TEST(Extraction, RefusedEntriesAreNamedAndTheRunIsNotAllExtracted) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    // Info-ZIP zip will not store such names; Python's zipfile will.
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import zipfile,sys\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('../../escaped.txt', 'x')\n"
                        "    z.writestr('/tmp/absolute.txt', 'x')\n"
                        "    z.writestr('forged\\n2026-12-01 10:00:00\\t0\\tok\\tX.dcm', 'x')\n"
                        "    z.writestr('cr\\r\\n.dcm', 'x')\n"
                        "    z.writestr('inside.txt', 'y')\n"),
         s.downloads(QStringLiteral("top.zip"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    s.choosePaths({QStringLiteral("top.zip")});

    EXPECT_EQ(s.extract(), 0);

    const QString unpacked = s.downloads(QStringLiteral("Unpacked"));
    EXPECT_EQ(s.state.unpackedFolders, QStringList{QDir::toNativeSeparators(unpacked)});
    EXPECT_EQ(entriesBelow(unpacked), QStringList{QStringLiteral("inside.txt")});
    EXPECT_FALSE(QFile::exists(s.downloads(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFile::exists(s.kit.home.home() + QStringLiteral("/program folder/escaped.txt")));
    const QString log = s.kit.errorLog();
    // Names with line breaks or tabs are refused, and shown escaped: the log keeps one line
    // for the one package, with no field or line forged by a name.
    for (const char* name : {"../../escaped.txt", "/tmp/absolute.txt",
                             "forged\\n2026-12-01 10:00:00\\t0\\tok\\tX.dcm", "cr\\r\\n.dcm"}) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(name))) << name << '\n' << log.toStdString();
    }
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << log.toStdString();
    EXPECT_EQ(lines.front().count(u'\t'), 3) << log.toStdString();
}

// A hostile sender's first package holds links (one to a folder outside, one up into the
// program folder, one named like an image); its second package, unpacked into the same folder,
// holds files below those names. Nothing lands outside the unpack folder, no link is created,
// and no program is ever run from a folder downloads write into.
TEST(Extraction, HostilePackagesNeitherReachOutsideNorRunAProgram) {
    for (const Packer& packer : packers()) {
        SCOPED_TRACE(packer.label);
        ExtractionKit s;
        s.kit.settings.AutoGeneratePass = 1;
        const QString outside = s.kit.home.scratch() + QStringLiteral("/outside");
        QDir().mkpath(outside);
        const QString first = s.kit.home.scratch() + QStringLiteral("/first");
        QDir().mkpath(first);
        ASSERT_TRUE(QFile::link(outside, first + QStringLiteral("/lnk")));
        ASSERT_TRUE(QFile::link(QStringLiteral("../../.."), first + QStringLiteral("/prog")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), first + QStringLiteral("/x.dcm")));
        pack(packer, s.downloads(QStringLiteral("s/first.zip")), first,
             {QStringLiteral("lnk"), QStringLiteral("prog"), QStringLiteral("x.dcm")},
             QStringLiteral("mervoxal"));
        const QString second = s.kit.home.scratch() + QStringLiteral("/second");
        writeFile(second + QStringLiteral("/lnk/through.txt"), "through");
        writeFile(second + QStringLiteral("/prog/unzip"), "#!/bin/sh\ntouch \"$0.ran\"\n");
        QFile(second + QStringLiteral("/prog/unzip"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        pack(packer, s.downloads(QStringLiteral("s/second.zip")), second,
             {QStringLiteral("lnk"), QStringLiteral("prog")}, QStringLiteral("mervoxal"));
        s.choosePaths({QStringLiteral("s/first.zip"), QStringLiteral("s/second.zip")});

        EXPECT_EQ(s.extract(), 0);

        const QString unpacked = s.downloads(QStringLiteral("s/Unpacked"));
        EXPECT_EQ(entriesBelow(unpacked),
                  (QStringList{QStringLiteral("lnk"), QStringLiteral("lnk/through.txt"),
                               QStringLiteral("prog"), QStringLiteral("prog/unzip")}));
        EXPECT_TRUE(entriesBelow(outside).isEmpty());
        EXPECT_FALSE(QFile::exists(s.kit.paths.file(QStringLiteral("unzip"))));
        // Whatever mode the package gave it, nothing unpacked can be run.
        EXPECT_FALSE(QFileInfo(unpacked + QStringLiteral("/prog/unzip")).isExecutable());
        const QString log = s.kit.errorLog();
        const DownloadRecord& links = s.state.list.records[0];
        EXPECT_EQ(links.unpack, UnpackState::Failed);
        EXPECT_TRUE(links.unpackedFiles.isEmpty());
        for (const char* name : {"lnk", "prog", "x.dcm"}) {
            const QString quoted = QStringLiteral("\"%1\"").arg(QString::fromLatin1(name));
            EXPECT_TRUE(log.contains(quoted)) << name << '\n' << log.toStdString();
            EXPECT_TRUE(links.unpackFailure.contains(quoted)) << links.unpackFailure.toStdString();
        }
        EXPECT_EQ(s.state.list.records[1].unpackedFiles,
                  (QStringList{unpacked + QStringLiteral("/lnk/through.txt"),
                               unpacked + QStringLiteral("/prog/unzip")}));

        // A program of that name in the program folder (put there by anything) is not run:
        // unpacking needs no program at all.
        const QString planted = s.kit.paths.file(QStringLiteral("unzip"));
        writeFile(planted, "#!/bin/sh\ntouch \"$0.ran\"\nexit 0\n");
        QFile(planted).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
        s.choosePaths({QStringLiteral("s/second.zip")});
        EXPECT_EQ(s.extract(), 1) << s.kit.errorLog().toStdString();
        EXPECT_FALSE(QFile::exists(planted + QStringLiteral(".ran")));
        EXPECT_EQ(test::readAll(unpacked + QStringLiteral("/lnk/through.txt")), "through");
    }
}

// Only packages fetched in this run are unpacked: a failed fetch leaves the older local copy
// alone, and its images are not unpacked again.
TEST(Extraction, OnlyPackagesFetchedInThisRunAreUnpacked) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    makeZip(s.downloads(QStringLiteral("s/old.zip")), {{QStringLiteral("old.dcm"), "old"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/old"));
    makeZip(s.downloads(QStringLiteral("s/new.zip")), {{QStringLiteral("new.dcm"), "new"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/new"));
    s.choosePaths({QStringLiteral("s/old.zip"), QStringLiteral("s/new.zip")});
    s.state.list.records[0].fetched = false;

    EXPECT_EQ(s.extract(), 0);

    EXPECT_EQ(entriesBelow(s.downloads(QStringLiteral("s/Unpacked"))),
              QStringList{QStringLiteral("new.dcm")});
    EXPECT_EQ(s.state.list.records[0].unpack, UnpackState::NotTried);
    EXPECT_TRUE(s.state.list.records[0].unpackedFiles.isEmpty());
    EXPECT_EQ(s.state.list.records[1].unpack, UnpackState::Unpacked);
    EXPECT_EQ(s.state.list.records[1].unpackedFiles,
              QStringList{s.downloads(QStringLiteral("s/Unpacked/new.dcm"))});
}

// Each record lists exactly the files its package wrote in this run, at any depth: packages
// of folders keep them, and files an earlier package left in the same folder are not listed.
TEST(Extraction, EachRecordListsTheFilesItsPackageWrote) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    makeZip(s.downloads(QStringLiteral("s/earlier.zip")),
            {{QStringLiteral("e1.dcm"), "1"}, {QStringLiteral("e2.dcm"), "2"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/earlier"));
    s.choosePaths({QStringLiteral("s/earlier.zip")});
    ASSERT_EQ(s.extract(), 1) << s.kit.errorLog().toStdString();

    QStringList paths;
    QStringList expected;
    for (const Packer& packer : packers()) {
        const QString study = QStringLiteral("Study-") + packer.program;
        const QStringList names = {study + QStringLiteral("/Series 1/1.dcm"),
                                   study + QStringLiteral("/Series 1/2.dcm"),
                                   study + QStringLiteral("/notes.txt")};
        for (const QString& name : names) {
            writeFile(s.kit.home.scratch() + u'/' + name, name.toUtf8());
        }
        const QString path = QStringLiteral("s/") + packer.program + QStringLiteral(".zip");
        pack(packer, s.downloads(path), s.kit.home.scratch(), {study}, QStringLiteral("mervoxal"));
        paths << path;
        QStringList files;
        for (const QString& name : names) {
            files << s.downloads(QStringLiteral("s/Unpacked/") + name);
        }
        expected << files.join(u'|');
    }
    s.choosePaths(paths);

    EXPECT_EQ(s.extract(), 1) << s.kit.errorLog().toStdString();
    ASSERT_EQ(s.state.list.records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        QStringList files = s.state.list.records[i].unpackedFiles;
        files.sort();
        EXPECT_EQ(files.join(u'|'), expected[qsizetype(i)]);
    }
}

// A package larger than the free space is not unpacked at all, and the person is told, even
// when the disk is so full that the error log cannot be written.
TEST(Extraction, APackageLargerThanTheDiskIsRefusedAndThePersonIsTold) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    const QString packageFolder = s.kit.home.scratch() + QStringLiteral("/package");
    makeZip(packageFolder + QStringLiteral("/bomb.zip"),
            {{QStringLiteral("bomb.dcm"), QByteArray(32 << 20, '\0')}}, QStringLiteral("mervoxal"),
            packageFolder);
    test::SmallDisk disk(s.kit.paths.root(), 4 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason().toStdString();
    }
    QDir(s.kit.paths.root()).mkpath(QStringLiteral("Logs"));
    QDir(s.kit.paths.root()).mkpath(QStringLiteral("Downloads/s"));
    ASSERT_TRUE(QFile::copy(packageFolder + QStringLiteral("/bomb.zip"),
                            s.downloads(QStringLiteral("s/bomb.zip"))));
    disk.fillLeaving(QStringLiteral("filler"), 0);
    s.choosePaths({QStringLiteral("s/bomb.zip")});

    EXPECT_EQ(s.extract(), 0);

    EXPECT_TRUE(entriesBelow(s.downloads(QStringLiteral("s/Unpacked"))).isEmpty());
    const std::vector<QString> told = s.kit.ui.messageTexts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QStringLiteral("bomb.zip"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("disk space"))) << told[0].toStdString();
    // The log line could not be written: the box was the only way to tell.
    EXPECT_TRUE(s.kit.errorLog().isEmpty()) << s.kit.errorLog().toStdString();
}

TEST(Extraction, EmptyOrUnfilledListStartsNothingAndSilentRunUnpacksIntoOneFolder) {
    ExtractionKit s;
    EXPECT_EQ(s.extract(), 0);
    EXPECT_TRUE(s.kit.zipProgress.empty());

    s.kit.settings.AutoGeneratePass = 0;  // the silent run then uses the common one
    makeZip(s.downloads(QStringLiteral("s/a.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/a"));
    s.choose(QStringLiteral("s/a.zip$2026-12-01$1"));
    const QString target = s.kit.home.scratch() + QStringLiteral("/silent target");
    EXPECT_EQ(s.extractSilent(target), 1) << s.kit.errorLog().toStdString();
    EXPECT_EQ(test::readAll(target + QStringLiteral("/1.dcm")), "one");
    EXPECT_TRUE(s.kit.zipProgress.empty());
    EXPECT_TRUE(s.kit.traces.isEmpty());
    EXPECT_TRUE(s.state.unpackedFolders.isEmpty());
}

}  // namespace
}  // namespace quillbox
