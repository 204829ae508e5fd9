/*
 * Builds AES-256 encrypted packages with clsZip and checks them against outside readers and
 * against its own clsUnzip. Each run sets encryption, cipher, packing and target file before
 * Zip(), and a ZipRecorder answers the password requests and collects the progress lines printed
 * when an assertion fails. 7-Zip and bsdtar must extract byte-identical trees, list every file
 * entry as AES-256 and reject a near-miss password, while clsUnzip must refuse a wrong password
 * without writing anything. The last test drives AesCipher directly to show per-entry salts and a
 * key stream that does not depend on how the input is split.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "ArchiveFixture.h"
#include "archive/AesCipher.h"
#include "support/Digest.h"

namespace quillbox {
namespace {

using test::ArchiveFolder;
using test::runTool;
using test::SampleFile;
using test::specifySamples;

// The password every recorder answers with; the wrong passwords below differ from it in one
// character or only in case.
const QString kPassword = QStringLiteral("Xk3pQa");
const QString kSevenZip = QStringLiteral("/usr/bin/7z");
const QString kBsdtar = QStringLiteral("/usr/bin/bsdtar");

// Five files: a multi-block image, an empty file, a 12-byte file, a non-ASCII name and a
// 70001-byte image, which with pieceBytes 4000 makes 17 pieces of 4000 bytes (68000) plus one of
// 2001. The five bare names are distinct, which the flat extraction in the clsUnzip test relies
// on.
std::vector<SampleFile> samples() {
    return {
        {QStringLiteral("study/IM0001.dcm"), test::imageLikeBytes(40 * 1024, 1)},
        {QStringLiteral("study/empty.dcm"), QByteArray()},
        // Not a whole number of AES blocks, and smaller than one.
        {QStringLiteral("study/IM0001.cae"), QByteArray("STATION_AE\r\n")},
        {QStringLiteral("study/series/\u00dcbersicht.txt"), QByteArray("text\r\n")},
        {QStringLiteral("study/series/IM0002.dcm"), test::imageLikeBytes(70001, 2)},
    };
}

// zip64From defaults to 0xFFFFFFFF, the largest 32-bit value; the case labelled Zip64 records
// passes 0 instead.
clsZip::Packing packing(int threads, qint64 wholeEntryBytes, qint64 pieceBytes,
                        quint64 zip64From = 0xFFFFFFFFu) {
    clsZip::Packing p;
    p.threads = threads;
    p.wholeEntryBytes = wholeEntryBytes;
    p.pieceBytes = pieceBytes;
    p.zip64From = zip64From;
    return p;
}

// Extracts `archive` with 7-Zip and with bsdtar, each into its own folder below `out`.
QString extractWithPeers(const QString& archive, const QString& password, const QString& out) {
    // Only the bsdtar folder is made beforehand, since -C changes into an existing directory,
    // while 7-Zip creates its -o folder itself.
    QDir().mkpath(out + QStringLiteral("/bsdtar"));
    const test::ToolResult seven = runTool(
        kSevenZip, {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p") + password,
                    QStringLiteral("-o") + out + QStringLiteral("/7z"), archive});
    const test::ToolResult bsdtar =
        runTool(kBsdtar, {QStringLiteral("-x"), QStringLiteral("--passphrase"), password,
                          QStringLiteral("-f"), archive, QStringLiteral("-C"),
                          out + QStringLiteral("/bsdtar")});
    // Both tools always run even if the first fails, so one call reports each peer's output; an
    // empty result means both exited with 0.
    QString failures;
    if (seven.exitCode != 0) {
        failures += QStringLiteral("7z: ") + QString::fromUtf8(seven.output);
    }
    if (bsdtar.exitCode != 0) {
        failures += QStringLiteral("bsdtar: ") + QString::fromUtf8(bsdtar.output);
    }
    return failures;
}

// One package layout per case; folders is handed to specifySamples, which decides from it whether
// folder names and folder entries go into the package.
struct AesCase {
    const char* label;
    clsZip::Packing packing;
    bool folders;  // folder names and folder entries
};

// Every file entry is AES-256 with no CRC of the plain data (AE-2), and neither peer opens
// it with a wrong password.
void expectAesEntriesThatRefuseAWrongPassword(const QString& archive) {
    const test::ToolResult listing = runTool(
        kSevenZip,
        {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + kPassword, archive});
    const QString text = QString::fromUtf8(listing.output);
    // Comparing with the number of samples means the folder entries of the folders case must not
    // count as encrypted, while every file, the empty one included, must.
    EXPECT_EQ(text.count(QStringLiteral("Encrypted = +")), qsizetype(samples().size()));
    // AES can sit on top of either Deflate or Store, so the two method counts are summed and only
    // their total is checked.
    EXPECT_EQ(text.count(QStringLiteral("Method = AES-256 Deflate")) +
                  text.count(QStringLiteral("Method = AES-256 Store")),
              qsizetype(samples().size()))
        << text.toStdString();

    // A password one character off: 7-Zip must name it as wrong rather than report damaged data.
    const test::ToolResult wrong7z =
        runTool(kSevenZip, {QStringLiteral("t"), QStringLiteral("-pXk3pQb"), archive});
    EXPECT_NE(wrong7z.exitCode, 0);
    EXPECT_TRUE(wrong7z.output.contains("Wrong password")) << wrong7z.output.toStdString();
    const test::ToolResult wrongTar = runTool(
        kBsdtar, {QStringLiteral("-x"), QStringLiteral("-O"), QStringLiteral("--passphrase"),
                  QStringLiteral("Xk3pQb"), QStringLiteral("-f"), archive});
    EXPECT_NE(wrongTar.exitCode, 0);
}

TEST(AesArchive, SevenZipAndBsdtarOpenItWithIdenticalBytesAndRefuseAWrongPassword) {
    const std::vector<AesCase> cases = {
        {"whole entries", packing(2, 8 << 20, 1 << 20), false},
        // Files above 1 KiB in pieces of 4000 bytes: the key stream runs across pieces that
        // end inside an AES block, and the code follows the last piece.
        {"in pieces", packing(2, 1024, 4000), false},
        {"in pieces, Zip64 records, folders", packing(3, 1024, 4096, 0), true},
    };
    // Each case gets a fresh folder and a fresh clsZip, so no archive or setting carries over
    // between cases.
    for (const AesCase& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFolder folder;
        clsZip zip;
        test::ZipRecorder events(zip);
        // Two answers, one for each of the two password requests a run makes.
        events.passwords = {kPassword, kPassword};
        const std::map<QString, QByteArray> expected =
            specifySamples(folder, zip, samples(), c.folders);
        zip.setEncrypt(true);
        zip.setCipher(ZipCipher::Aes256);
        zip.setPacking(c.packing);
        zip.setZipFile(folder.path(QStringLiteral("pkg.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();
        // The digest clsZip reports for what it wrote must equal a digest of the file read back
        // from disk.
        EXPECT_EQ(zip.WrittenMD5(), MD5File(zip.ZipFile()));

        const QString out = folder.path(QStringLiteral("out"));
        const QString failures = extractWithPeers(zip.ZipFile(), kPassword, out);
        EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
        // Both peers must reproduce exactly the map that specifySamples returned, so a missing,
        // extra or altered file fails the case.
        EXPECT_EQ(test::contentsBelow(out + QStringLiteral("/7z")), expected);
        EXPECT_EQ(test::contentsBelow(out + QStringLiteral("/bsdtar")), expected);

        expectAesEntriesThatRefuseAWrongPassword(zip.ZipFile());
    }
}

TEST(AesArchive, AddingToAnExistingArchiveKeepsTheCipher) {
    ArchiveFolder folder;
    const QByteArray first = test::imageLikeBytes(5000, 3);
    const QByteArray second = test::imageLikeBytes(7000, 4);
    // Two separate runs on the same pkg.zip: the first creates it with a.dcm, the second opens it
    // and adds b.dcm, so the entry for a.dcm passes through the second run.
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("a.dcm"), first}, std::pair{QStringLiteral("b.dcm"), second}}) {
        clsZip zip;
        test::ZipRecorder events(zip);
        events.passwords = {kPassword, kPassword};
        zip.AddFileSpec(folder.write(QStringLiteral("in/") + name, bytes));
        zip.setEncrypt(true);
        zip.setCipher(ZipCipher::Aes256);
        zip.setZipFile(folder.path(QStringLiteral("pkg.zip")));
        zip.Zip();
        ASSERT_TRUE(zip.Success()) << events.progress.join(u'\n').toStdString();
    }
    const QString out = folder.path(QStringLiteral("out"));
    const QString failures =
        extractWithPeers(folder.path(QStringLiteral("pkg.zip")), kPassword, out);
    EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
    const std::map<QString, QByteArray> expected = {{QStringLiteral("a.dcm"), first},
                                                    {QStringLiteral("b.dcm"), second}};
    EXPECT_EQ(test::contentsBelow(out + QStringLiteral("/7z")), expected);
    const test::ToolResult listing = runTool(
        kSevenZip, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + kPassword,
                    folder.path(QStringLiteral("pkg.zip"))});
    // Two AES-256 methods in the listing show that the carried-over a.dcm entry kept its
    // encryption next to the new one.
    EXPECT_EQ(QString::fromUtf8(listing.output).count(QStringLiteral("Method = AES-256")), 2)
        << listing.output.toStdString();
}

TEST(AesArchive, OurOwnUnzipReadsItAndRefusesAWrongPasswordWritingNothing) {
    ArchiveFolder folder;
    clsZip zip;
    test::ZipRecorder zipEvents(zip);
    zipEvents.passwords = {kPassword, kPassword};
    std::map<QString, QByteArray> expected;
    // Full paths go in through AddFileSpec, but expected is keyed by bare file name because the
    // files come out flat; since the five names are distinct, no key is lost.
    for (const SampleFile& file : samples()) {
        zip.AddFileSpec(folder.write(QStringLiteral("in/") + file.path, file.bytes));
        expected[QFileInfo(file.path).fileName()] = file.bytes;
    }
    zip.setEncrypt(true);
    zip.setCipher(ZipCipher::Aes256);
    zip.setPacking(packing(2, 1024, 4000));  // whole and streamed entries
    zip.setZipFile(folder.path(QStringLiteral("pkg.zip")));
    zip.Zip();
    ASSERT_TRUE(zip.Success()) << zipEvents.progress.join(u'\n').toStdString();

    struct Case {
        const char* label;
        QStringList passwords;  // the first answer, and the one to the second request
        bool opens;
    };
    // The right-password case gives a single answer, so a second password request would find none;
    // the wrong case gives two different wrong answers.
    const Case cases[] = {
        {"right password", {kPassword}, true},
        {"wrong password twice", {QStringLiteral("Xk3pQb"), QStringLiteral("xk3pqa")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case extracts into its own folder, so the emptiness check of the refused case
        // cannot be fooled by files from the accepted one.
        const QString out = folder.path(QStringLiteral("out-") + QLatin1String(c.label));
        clsUnzip unzip;
        test::UnzipRecorder events(unzip);
        events.passwords = c.passwords;
        unzip.setZipFile(zip.ZipFile());
        unzip.setUnzipFolder(out);
        const bool opened = unzip.Unzip();
        if (c.opens) {
            EXPECT_TRUE(opened) << events.progress.join(u'\n').toStdString();
            EXPECT_EQ(test::contentsBelow(out), expected);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(events.progress.filter(QStringLiteral("incorrect password")).isEmpty())
                << events.progress.join(u'\n').toStdString();
            EXPECT_TRUE(test::contentsBelow(out).empty()) << "nothing may be written";
        }
    }
}

// Two entries under one password must never share a key stream: the same plain bytes give
// different salts and different encrypted bytes.
TEST(AesArchive, EveryEntryHasItsOwnSaltAndKeyStream) {
    using archive_detail::AesCipher;
    // Without a given salt each cipher picks its own, so two ciphers with the same password still
    // produce different headers.
    AesCipher one(QByteArrayLiteral("pw"));
    AesCipher two(QByteArrayLiteral("pw"));
    EXPECT_NE(one.header(), two.header());
    // The buffers are zero-filled and equal, so any difference after encrypt comes from the key
    // stream alone.
    std::array<std::uint8_t, 64> a{};
    std::array<std::uint8_t, 64> b{};
    one.encrypt(a.data(), a.size());
    two.encrypt(b.data(), b.size());
    EXPECT_NE(a, b);
    // The trailers are computed over the encrypted bytes, so they must differ as well.
    EXPECT_NE(one.trailer(), two.trailer());

    // The same salt and password give the same key stream, whatever the pieces' sizes.
    const std::array<std::uint8_t, AesCipher::kSaltSize> salt{1, 2, 3};
    AesCipher whole(QByteArrayLiteral("pw"), salt);
    AesCipher pieces(QByteArrayLiteral("pw"), salt);
    std::vector<std::uint8_t> x(10000, 0x5a);
    std::vector<std::uint8_t> y = x;
    whole.encrypt(x.data(), x.size());
    std::size_t done = 0;
    // Uneven steps: 1 + 15 ends exactly on the first 16-byte block; 17 ends one byte into the
    // third (offset 33); 4096 keeps that one-byte offset (4129); 3000 ends nine bytes into a block
    // (7129); the final call covers the remaining 2871 bytes.
    for (std::size_t step : {1u, 15u, 17u, 4096u, 3000u}) {
        pieces.encrypt(y.data() + done, step);
        done += step;
    }
    pieces.encrypt(y.data() + done, y.size() - done);
    EXPECT_EQ(x, y);
    EXPECT_EQ(whole.trailer(), pieces.trailer());
}

}  // namespace
}  // namespace quillbox
