/*
 * Tests the lossless JPEG-LS recompression of DICOM images and how upload packages carry
 * compressed images. Small CT images come from the test factory with their pixel description and
 * values replaced, a working copy is compressed in place with compressToJpegLs, and the copy's
 * transfer syntax, decoded pixels and identity are compared with the untouched source. The cases
 * cover bit depths, signed values, bits set above Bits Stored that must keep the file byte for
 * byte, images the codec refuses, named faults, cancelling compressAllToJpegLs, and packages built
 * by PackageBuilder and opened with unzip. Each fixture owns a SessionKit whose scratch folder
 * holds every file written.
 */
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <stdexcept>

#include "archive/clsZip.h"
#include "kit/DecodedPixels.h"
#include "kit/DicomFactory.h"
#include "kit/ScanImages.h"
#include "kit/SessionKit.h"
#include "kit/SmallDisk.h"
#include "upload/ImageCompression.h"
#include "upload/PackageBuilder.h"

namespace quillbox {
namespace {

// The two transfer syntax UIDs the tests check for: JPEG-LS lossless on a compressed file, and
// explicit VR little endian on an uncompressed file left as it is.
const QString kJpegLsLossless = QStringLiteral("1.2.840.10008.1.2.4.80");
const QString kExplicitLittle = QStringLiteral("1.2.840.10008.1.2.1");

// The whole file, used to prove that a kept file is unchanged byte for byte; a file that cannot be
// opened gives an empty array.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small image of the test factory with its pixel description and data replaced.
void describePixels(DcmItem& data, Uint16 samples, Uint16 allocated, Uint16 stored,
                    Uint16 representation) {
    data.putAndInsertUint16(DCM_SamplesPerPixel, samples);
    data.putAndInsertUint16(DCM_BitsAllocated, allocated);
    data.putAndInsertUint16(DCM_BitsStored, stored);
    // High Bit is always Bits Stored minus one, so 12 stored bits give a high bit of 11, as for
    // values stored in the low bits.
    data.putAndInsertUint16(DCM_HighBit, Uint16(stored - 1));
    data.putAndInsertUint16(DCM_PixelRepresentation, representation);
    // Three samples are described as RGB with planar configuration 0, meaning the three samples of
    // each pixel lie next to each other; one sample keeps the factory's photometric
    // interpretation.
    if (samples == 3) {
        data.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
        data.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    }
}

// Values with some structure and some noise, as `count` samples of `bits` bits.
std::vector<Uint16> ramp(size_t count, unsigned bits) {
    std::vector<Uint16> values(count);
    for (size_t i = 0; i < count; ++i) {
        // The mask keeps every value within `bits` bits, e.g. 0..4095 for 12. For i = 1 with a
        // 64-bit size_t: 37 + 0 + (2654435761 >> 28 = 9) = 46, unchanged by any mask of 6 bits or
        // more.
        values[i] =
            Uint16(((i % 61) * 37 + (i / 61) * 3 + (i * 2654435761u >> 28)) & ((1u << bits) - 1));
    }
    return values;
}

// One image to compress: `extend` rewrites the factory dataset before it is written, and
// `implicitVr` has the factory write it in implicit VR.
struct ImageCase {
    const char* name;
    std::function<void(DcmItem&)> extend;  // empty: the factory's CT image as it is
    bool implicitVr = false;
};

// Writes 48 x 40 factory images into the kit's scratch folder and compresses working copies of
// them, so the source stays as the reference for pixels, bytes and identity.
class JpegLsCopy : public ::testing::Test {
  protected:
    QString smallImage(const QString& name, const std::function<void(DcmItem&)>& extend,
                       bool implicitVr = false) {
        test::CtImageOptions options;
        options.rows = 48;
        options.columns = 40;
        options.extend = extend;
        options.implicitVr = implicitVr;
        return test::writeCtImage(QDir(kit.home.scratch()).filePath(name), options).path;
    }
    QString copyOf(const QString& source) {
        const QString copy = source + QStringLiteral(".work.dcm");
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier case is
        // removed first or the copy would fail.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(source, copy));
        return copy;
    }

    test::SessionKit kit;
};

// Setting names match case-insensitively with surrounding spaces ignored; empty text means None,
// and any other spelling gives no choice at all. The last check round-trips the name written for
// JPEG-LS.
TEST(ImageCompressionSetting, NamesItsTwoChoicesInAnyCase) {
    const std::pair<const char*, std::optional<ImageCompression>> cases[] = {
        {"", ImageCompression::None},
        {"None", ImageCompression::None},
        {"NONE", ImageCompression::None},
        {"JPEG-LS", ImageCompression::JpegLsLossless},
        {" jpeg-ls ", ImageCompression::JpegLsLossless},
        {"JPEGLS", std::nullopt},
        {"JPEG", std::nullopt},
        {"lossless", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(imageCompressionNamed(QString::fromLatin1(text)), expected) << text;
    }
    EXPECT_EQ(imageCompressionNamed(imageCompressionSetting(ImageCompression::JpegLsLossless)),
              ImageCompression::JpegLsLossless);
}

TEST_F(JpegLsCopy, WritesUncompressedImagesInJpegLsWithTheSamePixelValues) {
    // 1920 samples per frame, matching the rows and columns smallImage sets.
    const size_t samples = 48 * 40;
    const ImageCase cases[] = {
        {"ct-12-bit", {}},
        {"ct-implicit-vr", {}, true},
        {"signed-16-bit",
         [=](DcmItem& data) {
             describePixels(data, 1, 16, 16, 1);
             std::vector<Uint16> values = ramp(samples, 16);
             // Read as signed 16-bit values, 0x8000 is -32768 and 0xFFFF is -1, the two ends a
             // signed codec path must keep.
             values[0] = 0x8000;  // the most negative value
             values[1] = 0xFFFF;  // -1
             data.putAndInsertUint16Array(DCM_PixelData, values.data(), unsigned(samples));
         }},
        {"8-bit",
         [=](DcmItem& data) {
             describePixels(data, 1, 8, 8, 0);
             const std::vector<Uint16> source = ramp(samples, 8);
             // Narrowing to 8 bits loses nothing, since ramp already masked each value to 8 bits.
             std::vector<Uint8> values(source.begin(), source.end());
             data.putAndInsertUint8Array(DCM_PixelData, values.data(), unsigned(samples));
         }},
        {"rgb",
         [=](DcmItem& data) {
             describePixels(data, 3, 8, 8, 0);
             // Three samples per pixel: 5760 bytes for the 1920 pixels.
             const std::vector<Uint16> source = ramp(samples * 3, 8);
             std::vector<Uint8> values(source.begin(), source.end());
             data.putAndInsertUint8Array(DCM_PixelData, values.data(), unsigned(values.size()));
         }},
        {"three-frames",
         [=](DcmItem& data) {
             // Keeps the factory's pixel description; the data is three frames of 1920 samples,
             // each masked to 12 bits.
             data.putAndInsertString(DCM_NumberOfFrames, "3");
             const std::vector<Uint16> values = ramp(samples * 3, 12);
             data.putAndInsertUint16Array(DCM_PixelData, values.data(), unsigned(values.size()));
         }},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file under its name, so sources from earlier cases are not
        // overwritten.
        const QString source = smallImage(QString::fromLatin1(c.name) + QStringLiteral(".dcm"),
                                          c.extend, c.implicitVr);
        const QString copy = copyOf(source);
        const CompressionOutcome outcome = compressToJpegLs(copy);
        ASSERT_FALSE(outcome.error) << outcome.error->description.toStdString();
        EXPECT_TRUE(outcome.compressed) << outcome.keptBecause.toStdString();
        EXPECT_EQ(test::transferSyntaxOf(copy), kJpegLsLossless);
        EXPECT_EQ(test::decodedPixels(copy), test::decodedPixels(source));
        const auto copied = test::identitiesIn({copy});
        const auto original = test::identitiesIn({source});
        ASSERT_EQ(copied.size(), 1u);
        EXPECT_EQ(copied.begin()->first, original.begin()->first);  // the same SOP Instance
        EXPECT_EQ(copied.begin()->second.patientName, original.begin()->second.patientName);
    }
}

// `count` values across the whole range `stored` bits hold, written in 16 bits as a scanner
// writes them: unsigned ones with zeros above, signed ones sign-extended.
std::vector<Uint16> valuesInStoredBits(size_t count, unsigned stored, bool signedValues) {
    // Worked for 12 stored bits: top is 4095 and half is 2048, so the first six values become 0,
    // 4095, 2047, 2048, 2049 and 1.
    std::vector<Uint16> values = ramp(count, stored);
    // Both ends of the range, and the values either side of the sign's change.
    const unsigned top = (1u << stored) - 1;
    const unsigned half = 1u << (stored - 1);
    const unsigned ends[] = {0, top, half - 1, half, half + 1, 1};
    std::copy(std::begin(ends), std::end(ends), values.begin());
    if (signedValues) {
        for (Uint16& value : values) {
            // From 0..2^stored-1 to -2^(stored-1)..2^(stored-1)-1, sign-extended to 16 bits.
            const int centred = int(value) - int(half);
            // Centring maps 0 to -2048 and 4095 to 2047 for 12 bits; Sint16(-2048) stored as
            // Uint16 is 0xF800, the sign carried up through bit 15.
            value = Uint16(Sint16(centred));
        }
    }
    return values;
}

// `compressed` says whether the case should come out in JPEG-LS; false means the file must stay
// byte for byte.
struct BitsCase {
    const char* name;
    Uint16 stored;
    bool signedValues;
    // Planted into the values after they were made; empty for none.
    std::function<void(std::vector<Uint16>&)> plant;
    bool compressed;
};

std::vector<BitsCase> bitsCases() {
    // Sets bit 15 of the eighth value, which for 12 unsigned stored bits lies above Bits Stored.
    const auto overlayBit = [](std::vector<Uint16>& values) { values[7] |= 0x8000; };
    return {
        {"unsigned 12", 12, false, {}, true},
        {"unsigned 13", 13, false, {}, true},
        {"unsigned 14", 14, false, {}, true},
        {"unsigned 16", 16, false, {}, true},
        {"signed 12", 12, true, {}, true},
        {"signed 13", 13, true, {}, true},
        {"signed 14", 14, true, {}, true},
        {"signed 16", 16, true, {}, true},
        // An overlay plane in bit 15 of one pixel: the codec would drop it.
        {"unsigned 12 with an overlay bit", 12, false, overlayBit, false},
        // A positive value with the top bit set is no sign extension.
        {"signed 13 with an overlay bit", 13, true,
         [](std::vector<Uint16>& values) { values[7] = Uint16(0x8000 | 0x0123); }, false},
        // A negative value with one bit of its extension cleared: the same.
        {"signed 14 with a broken sign extension", 14, true,
         [](std::vector<Uint16>& values) { values[7] = Uint16(Sint16(-5)) & 0xBFFF; }, false},
        // High bits that are all zero under a set sign bit are not the value's sign either.
        {"signed 12 stored without its sign extension", 12, true,
         [](std::vector<Uint16>& values) { values[7] = 0x0800; }, false},
    };
}

// How many of `values` the decoded pixels of `path` do not give back, compared in the 16 bits
// the source held them: a sign extension lost counts.
size_t valuesNotGivenBack(const QString& path, const std::vector<Uint16>& values) {
    const QByteArray decoded = test::decodedPixels(path);
    // The decoded bytes are read as 16-bit samples, so they must be exactly twice the value count;
    // any other size counts every value as not given back.
    if (decoded.size() != qsizetype(values.size() * 2)) {
        return values.size();
    }
    const auto* back = reinterpret_cast<const Uint16*>(decoded.constData());
    size_t differing = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        differing += back[i] != values[i] ? 1 : 0;
    }
    return differing;
}

TEST_F(JpegLsCopy, EveryValueOfSignedAndUnsignedImagesComesBackOrTheImageStays) {
    const size_t samples = 48 * 40;
    for (const BitsCase& c : bitsCases()) {
        SCOPED_TRACE(c.name);
        // Planting happens after the values are made, so the six range ends stay at the front and
        // only value 7 is spoiled.
        std::vector<Uint16> values = valuesInStoredBits(samples, c.stored, c.signedValues);
        if (c.plant) {
            c.plant(values);
        }
        const QString source = smallImage(
            QString::fromLatin1(c.name).replace(u' ', u'-') + QStringLiteral(".dcm"),
            [&](DcmItem& data) {
                describePixels(data, 1, 16, c.stored, c.signedValues ? 1 : 0);
                data.putAndInsertUint16Array(DCM_PixelData, values.data(), unsigned(values.size()));
            });
        // The copy is a byte copy of the source, so comparing it later with these bytes shows
        // whether compression left it untouched.
        const QByteArray before = readAll(source);
        const QString copy = copyOf(source);
        const CompressionOutcome outcome = compressToJpegLs(copy);
        ASSERT_FALSE(outcome.error) << outcome.error->description.toStdString();
        EXPECT_EQ(outcome.compressed, c.compressed) << outcome.keptBecause.toStdString();
        if (c.compressed) {
            EXPECT_EQ(test::transferSyntaxOf(copy), kJpegLsLossless);
            EXPECT_EQ(valuesNotGivenBack(copy, values), 0u);
        } else {
            // A kept image must say why, and the reason names Bits Stored for every planted case
            // here.
            EXPECT_TRUE(outcome.keptBecause.contains(QLatin1String("beyond Bits Stored")))
                << outcome.keptBecause.toStdString();
            EXPECT_EQ(readAll(copy), before);
        }
    }
}

// One image of each scan kind, compressed in place; its pixels must decode the same and the file
// must shrink below half its size.
TEST_F(JpegLsCopy, RealisticScansComeOutSmallerWithTheSamePixelValues) {
    const std::pair<test::ScanKind, const char*> kinds[] = {{test::ScanKind::Ct, "ct"},
                                                            {test::ScanKind::CtSigned, "ct-signed"},
                                                            {test::ScanKind::Mr, "mr"}};
    for (const auto& [kind, prefix] : kinds) {
        const QString source =
            test::writeScanSeries(kit.home.scratch(), kind, 1, QString::fromLatin1(prefix)).front();
        const QString copy = copyOf(source);
        const CompressionOutcome outcome = compressToJpegLs(copy);
        ASSERT_TRUE(outcome.compressed) << outcome.keptBecause.toStdString();
        EXPECT_EQ(test::decodedPixels(copy), test::decodedPixels(source));
        // Lossless JPEG-LS takes real scans to well under half their size.
        EXPECT_LT(QFile(copy).size(), QFile(source).size() / 2) << source.toStdString();
    }
}

// Pixels of kinds JPEG-LS cannot carry losslessly, for the small image's 48 x 40.
void floatingPointPixels(DcmItem& data) {
    // DcmItem::remove hands the removed element to the caller, so it is deleted here; the image
    // then carries 1920 floats in Float Pixel Data with 32 bits allocated.
    delete data.remove(DCM_PixelData);
    const std::vector<Float32> values(48 * 40, 0.25f);
    data.putAndInsertFloat32Array(DCM_FloatPixelData, values.data(), unsigned(values.size()));
    data.putAndInsertUint16(DCM_BitsAllocated, 32);
}
void thirtyTwoBitPixels(DcmItem& data) {
    describePixels(data, 1, 32, 32, 0);
    // At 32 bits allocated each pixel takes two 16-bit words, so 3840 words fill the 1920 pixels.
    const std::vector<Uint16> values = ramp(48 * 40 * 2, 16);
    data.putAndInsertUint16Array(DCM_PixelData, values.data(), unsigned(values.size()));
}
void bitsAboveBitsStored(DcmItem& data) {
    std::vector<Uint16> values = ramp(48 * 40, 12);
    // Sets the top four bits of one value whose ramp value fits in 12 bits.
    values[100] |= 0xF000;  // an overlay bit plane in the unused high bits
    data.putAndInsertUint16Array(DCM_PixelData, values.data(), unsigned(values.size()));
}

// Each kept case must report no error, give a reason containing the expected words, and leave the
// file's bytes as they were.
TEST_F(JpegLsCopy, LeavesImagesItCannotTakeAsTheyAre) {
    struct Kept {
        const char* name;
        std::function<QString()> make;
        const char* reason;
    };
    const Kept cases[] = {
        {"already compressed",
         [&] {
             // Compresses the image once here, so the call under test meets a file already in
             // JPEG-LS.
             const QString image = smallImage(QStringLiteral("jpegls.dcm"), {});
             EXPECT_TRUE(compressToJpegLs(image).compressed);
             return image;
         },
         "already compressed"},
        {"floating point",
         [&] { return smallImage(QStringLiteral("float.dcm"), floatingPointPixels); },
         "floating-point"},
        {"32 bits", [&] { return smallImage(QStringLiteral("wide.dcm"), thirtyTwoBitPixels); },
         "more than 16 bits"},
        {"values above Bits Stored",
         [&] { return smallImage(QStringLiteral("overlay.dcm"), bitsAboveBitsStored); },
         "beyond Bits Stored"},
        {"no pixel data",
         [&] {
             // A structured report, which has no pixel data element to compress.
             return test::writeStructuredReport(
                        QDir(kit.home.scratch()).filePath(QStringLiteral("sr.dcm")))
                 .path;
         },
         "no pixel data"},
    };
    for (const Kept& c : cases) {
        SCOPED_TRACE(c.name);
        const QString image = c.make();
        const QByteArray before = readAll(image);
        const CompressionOutcome outcome = compressToJpegLs(image);
        EXPECT_FALSE(outcome.compressed);
        EXPECT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.keptBecause.contains(QLatin1String(c.reason)))
            << outcome.keptBecause.toStdString();
        EXPECT_EQ(readAll(image), before);
    }
}

TEST_F(JpegLsCopy, FaultsAreNamedAndLeaveTheFileWhole) {
    // Not DICOM at all.
    const QString text = QDir(kit.home.scratch()).filePath(QStringLiteral("note.dcm"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("just a note\n");
    }
    // A file that is not DICOM gives an error naming its path, and its text is left as written.
    CompressionOutcome outcome = compressToJpegLs(text);
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->description.contains(text))
        << outcome.error->description.toStdString();
    EXPECT_EQ(readAll(text), QByteArray("just a note\n"));

    // A disk too full for the new file: the old one stays as it was.
    const QString diskFolder = QDir(kit.home.scratch()).filePath(QStringLiteral("disk"));
    QDir().mkpath(diskFolder);
    // A 4 MiB (4 << 20 bytes) disk of its own; where it cannot be mounted the disk-full half of
    // the test is skipped.
    test::SmallDisk disk(diskFolder, 4 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason().toStdString();
    }
    const QString image = test::writeScanSeries(diskFolder, test::ScanKind::Ct, 1).front();
    const QByteArray before = readAll(image);
    // Leaves 16 KiB free, which the test expects to be too little for the compressed file.
    disk.fillLeaving(QStringLiteral("filler"), 16 * 1024);
    outcome = compressToJpegLs(image);
    ASSERT_TRUE(outcome.error);
    // The out-of-space condition is reported under the disk-full error number with the system's
    // message in the description.
    EXPECT_EQ(outcome.error->number, errors::kDiskFull);
    EXPECT_TRUE(outcome.error->description.contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(readAll(image), before);
    // Only the image and the filler remain, so no partly written output file was left beside the
    // image.
    EXPECT_EQ(QDir(diskFolder).entryList(QDir::Files).size(), 2);  // no part file left
}

TEST_F(JpegLsCopy, StoppingTheWaitLeavesEveryFileWhole) {
    const QStringList sources =
        test::writeScanSeries(kit.home.scratch(), test::ScanKind::Ct, 8, QStringLiteral("src"));
    QStringList copies;
    for (const QString& source : sources) {
        copies << copyOf(source);
    }
    int waits = 0;
    // The wait callback throws on its first call, and compressAllToJpegLs must let
    // OperationCancelled reach the caller.
    EXPECT_THROW(compressAllToJpegLs(copies,
                                     [&] {
                                         if (++waits == 1) {
                                             throw OperationCancelled();
                                         }
                                     }),
                 OperationCancelled);
    int untouched = 0;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies.at(i).toStdString());
        // Every copy, compressed or not, must decode to its source's pixels, so no file was left
        // half rewritten.
        EXPECT_EQ(test::decodedPixels(copies.at(i)), test::decodedPixels(sources.at(i)));
        // A copy still in explicit VR little endian was never compressed.
        untouched += test::transferSyntaxOf(copies.at(i)) == kExplicitLittle ? 1 : 0;
    }
    // Asked before the first wait: beyond the slices the workers had taken, none was started.
    if (QThread::idealThreadCount() < copies.size()) {
        EXPECT_GT(untouched, 0);
    }
}

// Packages built as the session builds them, opened with Info-ZIP's unzip as a receiving
// station opens them.
class CompressedPackage : public ::testing::Test {
  protected:
    // The zip reports through the kit's UI; a generated password is turned on, and the password
    // request answers with the session's generated password, the one unzip is given below.
    CompressedPackage() : zip(&kit.ui) {
        kit.settings.UserID = QStringLiteral("sender@example.org");
        kit.settings.ShowDownloadInfo = true;
        kit.settings.GeneratePassword = 1;
        zip.events.PasswordRequest = [this](QString& password, qint32, bool, bool&) {
            password = kit.values.ZipFilePassword;
        };
    }

    // The entries of the package, unpacked into a folder of their own.
    QStringList build(const QStringList& files) {
        PackageBuilder builder(kit.context(), zip);
        // Empties the builder's file list before the files of this package are added.
        builder.ClearFileSpecs();  // the list of the last package, as the upload empties it
        for (const QString& file : files) {
            builder.AddFileToZip(file);
        }
        EXPECT_TRUE(builder.PrepareFile());
        const QString package = kit.home.path(kit.values.FileNameToSend + QStringLiteral(".zip"));
        const QString folder = QDir(kit.home.scratch()).filePath(kit.values.FileNameToSend);
        QProcess unzip;
        // Quiet unzip with the package password into a folder named after the package, waiting up
        // to 60 seconds.
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-qq"), QStringLiteral("-P"), kit.values.ZipFilePassword,
                     package, QStringLiteral("-d"), folder});
        EXPECT_TRUE(unzip.waitForFinished(60000));
        EXPECT_EQ(unzip.exitCode(), 0);
        // The DICOM files unpacked, compared by the callers with the sources.
        return test::dcmFilesIn(folder);
    }

    // The digests of the files' decoded pixel values, sorted: equal lists mean the same
    // images whatever the files are called.
    static QStringList pixelDigests(const QStringList& files) {
        QStringList digests;
        for (const QString& file : files) {
            // MD5 of the decoded pixels, so a compressed and an uncompressed file with the same
            // values give the same digest.
            digests << QString::fromLatin1(
                QCryptographicHash::hash(test::decodedPixels(file), QCryptographicHash::Md5)
                    .toHex());
        }
        // Sorting makes the comparison independent of file names and unpack order.
        digests.sort();
        return digests;
    }

    test::SessionKit kit;
    clsZip zip;
};

TEST_F(CompressedPackage, CarriesTheImagesAsTheSettingsSayWithTheSamePixelValues) {
    struct Case {
        const char* setting;
        bool anonymize;
        QString expectedSyntax;
        bool errorLogged;
    };
    const Case cases[] = {
        {"JPEG-LS", true, kJpegLsLossless, false},
        {"None", true, kExplicitLittle, false},
        // The person's own files are never rewritten, and without anonymization they are
        // what goes into the package.
        {"JPEG-LS", false, kExplicitLittle, false},
        // A value the program does not know packs the images as they are, and says so.
        {"JPEG 2000", true, kExplicitLittle, true},
    };
    const QStringList sources =
        test::writeScanSeries(kit.home.scratch(), test::ScanKind::Mr, 3, QStringLiteral("mr"));
    QList<QByteArray> originals;
    for (const QString& source : sources) {
        originals << readAll(source);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.anonymize ? " anonymized" : " as chosen"));
        // Removes the error log before each case, so the check below sees only that case's
        // messages.
        QFile::remove(kit.home.path(QStringLiteral("Logs/Error.log")));
        kit.settings.CompressImages = QString::fromLatin1(c.setting);
        // The settings are set for each case before building, so each package follows its own
        // case.
        kit.values.NotAnonymize = !c.anonymize;
        const QStringList entries = build(sources);
        ASSERT_EQ(entries.size(), sources.size());
        for (const QString& entry : entries) {
            EXPECT_EQ(test::transferSyntaxOf(entry), c.expectedSyntax) << entry.toStdString();
        }
        // Whatever the syntax, every packed image must decode to the same pixels as its source.
        EXPECT_EQ(pixelDigests(entries), pixelDigests(sources));
        EXPECT_EQ(kit.errorLog().contains(QStringLiteral("CompressImages")), c.errorLogged);
        for (qsizetype i = 0; i < sources.size(); ++i) {
            // Checked after every case: the chosen files keep their original bytes whether or not
            // they were anonymized or compressed.
            EXPECT_EQ(readAll(sources.at(i)), originals.at(i)) << "a chosen file was changed";
        }
    }
}

// The copies are encoded on their way into the package: each is read once, and the copy in
// Temp stays as the anonymizer wrote it.
TEST_F(CompressedPackage, EncodesTheCopiesOnTheirWayInWithoutRewritingThem) {
    // Anonymization is left at the kit's default here; only the compression setting is chosen.
    kit.settings.CompressImages = QStringLiteral("JPEG-LS");
    const QStringList sources = test::writeScanSeries(kit.home.scratch(), test::ScanKind::CtSigned,
                                                      3, QStringLiteral("signed"));
    const QStringList entries = build(sources);
    ASSERT_EQ(entries.size(), 3);
    for (const QString& entry : entries) {
        EXPECT_EQ(test::transferSyntaxOf(entry), kJpegLsLossless) << entry.toStdString();
    }
    EXPECT_EQ(pixelDigests(entries), pixelDigests(sources));
    // The copies in Temp are still explicit VR little endian, so the JPEG-LS encoding happened
    // only as they went into the zip.
    const QStringList copies = test::dcmFilesIn(kit.home.path(QStringLiteral("Temp")));
    ASSERT_EQ(copies.size(), 3);
    for (const QString& copy : copies) {
        EXPECT_EQ(test::transferSyntaxOf(copy), kExplicitLittle) << copy.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
