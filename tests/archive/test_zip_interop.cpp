#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ArchiveFixture.h"

namespace quillbox {
namespace {

using test::ArchiveFolder;
using test::runTool;

const QString kZip = QStringLiteral("/usr/bin/zip");
const QString kUnzip = QStringLiteral("/usr/bin/unzip");

struct SampleFile {
    QString name;
    QByteArray bytes;
};

std::vector<SampleFile> samples() {
    return {
        {QStringLiteral("IM0001.dcm"), test::imageLikeBytes(6 * 1024, 1)},
        {QStringLiteral("IM0001.cae"), QByteArray("STATION_AE\r\n")},
        {QStringLiteral("empty.dcm"), QByteArray()},
        {QStringLiteral("IM0002 with space.dcm"), test::imageLikeBytes(3 * 1024 + 1, 2)},
    };
}

// Python's zipfile reads the classic encryption as well (as Windows Explorer does).
void expectPythonReadsEveryEntry(const QString& archive) {
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "z.setpassword(b'Xk3pQa')\n"
        "for n in z.namelist():\n"
        "    sys.stdout.write('%s %d\\n' % (n, len(z.read(n))))\n");
    const test::ToolResult python =
        runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive});
    EXPECT_EQ(python.exitCode, 0) << python.output.toStdString();
    QStringList sizes;
    for (const SampleFile& file : samples()) {
        sizes << QStringLiteral("%1 %2").arg(file.name).arg(file.bytes.size());
    }
    EXPECT_EQ(QString::fromUtf8(python.output).split(u'\n', Qt::SkipEmptyParts), sizes);
}

// A password that fails every entry's header check (exit 82); the rare one that passes a
// check fails later, at the CRC, with another exit code.
void expectAWrongPasswordOpensNoEntry(const ArchiveFolder& folder, const QString& archive) {
    const QString wrongPassword = test::refusedPassword(archive, QStringLiteral("Xk3pQb"));
    const test::ToolResult wrong =
        runTool(kUnzip, {QStringLiteral("-P"), wrongPassword, QStringLiteral("-d"),
                         folder.path(QStringLiteral("wrong")), archive});
    // Classic encryption checks one byte per entry, so about one entry in 256 passes that
    // check with a wrong password and fails only on its CRC: unzip then says "bad data"
    // (exit 1 or 2) instead of 82. Either way no entry comes out with the packed bytes.
    EXPECT_TRUE(wrong.exitCode == 82 || wrong.exitCode == 1 || wrong.exitCode == 2)
        << wrong.exitCode << wrong.output.toStdString();
    for (const SampleFile& file : samples()) {
        EXPECT_NE(folder.read(QStringLiteral("wrong/") + file.name), file.bytes)
            << file.name.toStdString();
    }
}

TEST(ZipInterop, EncryptedPackageOpensWithInfoZipUnzipAndRefusesAWrongPassword) {
    ArchiveFolder folder;
    clsZip zip;
    test::ZipRecorder events(zip);
    events.passwords = {QStringLiteral("Xk3pQa"), QStringLiteral("Xk3pQa")};
    for (const SampleFile& file : samples()) {
        // Full paths in a nested folder: the package holds bare names all the same.
        zip.AddFileSpec(folder.write(QStringLiteral("Temp/") + file.name, file.bytes));
    }
    zip.setEncrypt(true);
    zip.setBasePath(folder.path(QString()));
    zip.setZipFile(folder.path(QStringLiteral("tmp.zip")));
    zip.Zip();
    ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();

    QStringList expectedTrace = {QStringLiteral("password:0"), QStringLiteral("password:1")};
    for (const SampleFile& file : samples()) {
        expectedTrace << QStringLiteral("progress:adding: ") + file.name
                      << QStringLiteral("cancel:") + file.name;
    }
    EXPECT_EQ(events.trace, expectedTrace);

    const test::ToolResult listing = runTool(kUnzip, {QStringLiteral("-Z1"), zip.ZipFile()});
    EXPECT_EQ(listing.exitCode, 0);
    QStringList names;
    for (const SampleFile& file : samples()) {
        names << file.name;
    }
    EXPECT_EQ(QString::fromUtf8(listing.output).split(u'\n', Qt::SkipEmptyParts), names);

    const test::ToolResult good =
        runTool(kUnzip, {QStringLiteral("-P"), QStringLiteral("Xk3pQa"), QStringLiteral("-d"),
                         folder.path(QStringLiteral("out")), zip.ZipFile()});
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
    for (const SampleFile& file : samples()) {
        EXPECT_EQ(folder.read(QStringLiteral("out/") + file.name), file.bytes)
            << file.name.toStdString();
    }

    expectPythonReadsEveryEntry(zip.ZipFile());
    expectAWrongPasswordOpensNoEntry(folder, zip.ZipFile());
}

struct InfoZipCase {
    const char* label;
    QStringList arguments;  // before the archive name; files follow
    bool folders;           // whether the archive keeps folder names
    QString password;
};

TEST(ZipInterop, ArchivesMadeByInfoZipAreListedAndExtractedIdentically) {
    const std::vector<InfoZipCase> cases = {
        {"junked, encrypted",
         {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"), QStringLiteral("pw")},
         false,
         QStringLiteral("pw")},
        {"recursive", {QStringLiteral("-q"), QStringLiteral("-r")}, true, QString()},
    };
    for (const InfoZipCase& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        QStringList relative;
        const std::vector<SampleFile> files = samples();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const QString name =
                (i % 2 == 0 ? QStringLiteral("study/") : QStringLiteral("study/series/")) +
                files[i].name;
            folder.write(name, files[i].bytes);
            relative << name;
        }
        const QString archive = folder.path(QStringLiteral("peer.zip"));
        QStringList arguments = c.arguments;
        arguments << archive << (c.folders ? QStringList{QStringLiteral("study")} : relative);
        const test::ToolResult made = runTool(kZip, arguments, folder.path(QString()));
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        events.passwords = {c.password};
        unzip.setZipFile(archive);
        unzip.Directory();
        ASSERT_EQ(unzip.FileCount(), static_cast<qint32>(files.size()));
        // Info-ZIP lists folders in its own order: compare by name.
        for (qint32 i = 1; i <= unzip.FileCount(); ++i) {
            const QString shown = unzip.FileDirectory(i).isEmpty()
                                      ? unzip.FileName(i)
                                      : unzip.FileDirectory(i) + u'\\' + unzip.FileName(i);
            qsizetype k = 0;
            while (k < relative.size() &&
                   (c.folders ? QString(relative[k]).replace(u'/', u'\\')
                              : QFileInfo(relative[k]).fileName()) != shown) {
                ++k;
            }
            ASSERT_LT(k, relative.size()) << shown.toStdString();
            EXPECT_EQ(unzip.FileUncompressedSize(i),
                      files[static_cast<std::size_t>(k)].bytes.size());
            EXPECT_EQ(unzip.FileEncrypted(i), !c.password.isEmpty());
        }
        unzip.setUnzipFolder(folder.path(QStringLiteral("out")));
        unzip.setUseFolderNames(c.folders);
        EXPECT_TRUE(unzip.Unzip()) << events.progress.join(u'\n').toStdString();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const QString written = c.folders ? relative[static_cast<qsizetype>(i)] : files[i].name;
            EXPECT_EQ(folder.read(QStringLiteral("out/") + written), files[i].bytes)
                << written.toStdString();
        }
        EXPECT_EQ(events.trace.count(QStringLiteral("password")), c.password.isEmpty() ? 0 : 1);
    }
}

// Packs a.dcm and b.txt of `stage` with 7-Zip into `archive`; the password is given with an
// encryption method option ("-mem=...").
void sevenZip(const QString& stage, const QString& archive, const QStringList& options,
              const QString& password) {
    QStringList arguments{QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd")};
    arguments << options;
    if (options.first().startsWith(QStringLiteral("-mem"))) {
        arguments << QStringLiteral("-p") + password;
    }
    arguments << archive << QStringLiteral("a.dcm") << QStringLiteral("b.txt");
    ASSERT_EQ(runTool(QStringLiteral("7z"), arguments, stage).exitCode, 0);
}

// The first entry's stored bytes end where the second entry's local header begins; with WinZip
// AES their last ten bytes are the authentication code.
void flipLastCodeBitOfFirstEntry(const QString& archive) {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype second = bytes.indexOf(QByteArrayLiteral("PK\x03\x04"), 4);
    ASSERT_GT(second, 10);
    bytes[second - 3] = char(bytes[second - 3] ^ 0x01);
    file.seek(0);
    file.write(bytes);
}

// Packages from 7-Zip in what it offers beyond Info-ZIP. WinZip AES entries (7-Zip writes
// them as AE-2: no CRC, an authentication code instead) open with the right password, stored
// or deflated, and a changed byte of the code fails the entry; methods that cannot be read
// refuse the whole package before anything is written, naming the method.
TEST(ZipInterop, SevenZipAesOpensAndUnreadableMethodsRefuseThePackageWhole) {
    const QString password = QStringLiteral("Str0ng pass");
    struct Case {
        const char* label;
        QStringList options;  // for 7z a -tzip
        bool tamperCode;      // flip a bit of the first entry's authentication code
        QStringList written;  // what the folder holds afterwards
        const char* reason;   // in the failure lines; empty when all went well
    };
    const QStringList both = {QStringLiteral("a.dcm"), QStringLiteral("b.txt")};
    const Case cases[] = {
        {"AES-256, deflated", {QStringLiteral("-mem=AES256")}, false, both, ""},
        {"AES-256, stored",
         {QStringLiteral("-mem=AES256"), QStringLiteral("-mx=0")},
         false,
         both,
         ""},
        {"AES-128, deflated", {QStringLiteral("-mem=AES128")}, false, both, ""},
        {"AES-256, authentication code changed",
         {QStringLiteral("-mem=AES256"), QStringLiteral("-mx=0")},
         true,
         {QStringLiteral("b.txt")},
         "a.dcm  authentication failed"},
        {"Deflate64", {QStringLiteral("-mm=Deflate64")}, false, {}, "is packed with Deflate64"},
        {"LZMA", {QStringLiteral("-mm=LZMA")}, false, {}, "is packed with LZMA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        const QByteArray image = test::imageLikeBytes(200 * 1024, 7);
        const QByteArray text = QByteArray("line of text\n").repeated(4000);
        folder.write(QStringLiteral("stage/a.dcm"), image);
        folder.write(QStringLiteral("stage/b.txt"), text);
        const QString archive = folder.path(QStringLiteral("package.zip"));
        sevenZip(folder.path(QStringLiteral("stage")), archive, c.options, password);
        if (c.tamperCode) {
            flipLastCodeBitOfFirstEntry(archive);
        }

        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        events.passwords = {password};
        unzip.setZipFile(archive);
        const QString out = folder.path(QStringLiteral("out"));
        unzip.setUnzipFolder(out);
        const bool done = unzip.Unzip();
        const QString failures = unzip.lastRun().failures.join(u'\n');
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), c.written);
        if (c.reason[0] == '\0') {
            EXPECT_TRUE(done) << failures.toStdString();
            EXPECT_EQ(folder.read(QStringLiteral("out/a.dcm")), image);
            EXPECT_EQ(folder.read(QStringLiteral("out/b.txt")), text);
        } else {
            EXPECT_FALSE(done);
            EXPECT_TRUE(failures.contains(QString::fromLatin1(c.reason))) << failures.toStdString();
        }
    }
}

}  // namespace
}  // namespace quillbox
