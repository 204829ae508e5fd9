// Burned-in text blacked out by the rules of a black-out file (BurnedInAnnotation=Clean).
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <gtest/gtest.h>

#include <QDir>
#include <mutex>

#include "AnonymizerTestKit.h"
#include "kit/DecodedPixels.h"
#include "upload/BlackoutRules.h"

namespace quillbox {
namespace {

using namespace anonymizer_test;

constexpr int kRows = 48;
constexpr int kColumns = 64;

// Two boxes: one inside the image, one reaching past its lower right corner.
constexpr const char* kRules =
    "# station rules\r\n"
    "[Acme Sono 5]\r\n"
    "Modality = US\r\n"
    "Manufacturer = ACME\r\n"
    "ManufacturerModelName = Sono 5\r\n"
    "Rows = 48\r\n"
    "Columns = 64\r\n"
    "Box = 4, 2, 20, 6\r\n"
    "Box = 60 40 10 10\r\n";

bool inBox(int x, int y) {
    return (x >= 4 && x < 24 && y >= 2 && y < 8) || (x >= 60 && y >= 40);
}

// What a copy's decoded samples show against its source's.
struct BoxCount {
    int dark = 0;            // inside the boxes, the darkest value
    int lightInside = 0;     // inside the boxes, any other
    int changedOutside = 0;  // outside, different from the source
    int lightBefore = 0;     // inside, not dark in the source: a dark box would prove nothing
};

BoxCount countSamples(const QByteArray& before, const QByteArray& after,
                      const std::vector<int>& darkest, bool planar) {
    BoxCount count;
    const int samples = int(darkest.size());
    if (before.size() != after.size() || before.size() < kRows * kColumns * samples) {
        ADD_FAILURE() << "pixel data of " << after.size() << " bytes, source " << before.size();
        return count;
    }
    const auto sampleAt = [&](const QByteArray& bytes, int x, int y, int s) {
        const int pixel = y * kColumns + x;
        const int index = planar ? s * kRows * kColumns + pixel : pixel * samples + s;
        if (samples == 3) {
            return int(quint8(bytes.at(index)));
        }
        return int(quint8(bytes.at(2 * index))) | int(quint8(bytes.at(2 * index + 1))) << 8;
    };
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            for (int s = 0; s < samples; ++s) {
                const int value = sampleAt(after, x, y, s);
                if (!inBox(x, y)) {
                    count.changedOutside += value != sampleAt(before, x, y, s) ? 1 : 0;
                    continue;
                }
                count.lightBefore += sampleAt(before, x, y, s) != darkest[size_t(s)] ? 1 : 0;
                ++(value == darkest[size_t(s)] ? count.dark : count.lightInside);
            }
        }
    }
    return count;
}

enum class Pixels { Mono16, Mono1_16, Rgb8, RgbPlanar8 };

// An ultrasound image of the rules' layout with noise in every pixel; `manufacturer` lets a
// test make one no rule fits.
test::CtImageOptions ultrasound(Pixels kind, const char* manufacturer = "Acme") {
    test::CtImageOptions options;
    options.rows = kRows;
    options.columns = kColumns;
    options.extend = [kind, manufacturer](DcmItem& data) {
        data.putAndInsertString(DCM_SOPClassUID, UID_UltrasoundImageStorage);
        data.putAndInsertString(DCM_Modality, "US");
        data.putAndInsertString(DCM_Manufacturer, manufacturer);
        data.putAndInsertString(DCM_ManufacturerModelName, "Sono 5");
        if (kind == Pixels::Mono1_16) {
            data.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME1");
        }
        if (kind != Pixels::Rgb8 && kind != Pixels::RgbPlanar8) {
            return;
        }
        std::vector<Uint8> rgb(size_t(kRows * kColumns * 3));
        for (size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = Uint8(37 + (i * 7919) % 211);  // never 0: a blacked pixel stands out
        }
        data.putAndInsertUint8Array(DCM_PixelData, rgb.data(), unsigned(rgb.size()));
        data.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
        data.putAndInsertUint16(DCM_SamplesPerPixel, 3);
        data.putAndInsertUint16(DCM_PlanarConfiguration, kind == Pixels::RgbPlanar8 ? 1 : 0);
        data.putAndInsertUint16(DCM_BitsAllocated, 8);
        data.putAndInsertUint16(DCM_BitsStored, 8);
        data.putAndInsertUint16(DCM_HighBit, 7);
        data.putAndInsertUint16(DCM_PixelRepresentation, 0);
        for (const DcmTagKey& tag : {DCM_RescaleIntercept, DCM_RescaleSlope, DCM_RescaleType,
                                     DCM_WindowCenter, DCM_WindowWidth}) {
            data.findAndDeleteElement(tag);
        }
    };
    return options;
}

// Writes the file again with its pixels compressed in `syntax`.
void compress(const QString& path, E_TransferSyntax syntax) {
    static std::once_flag once;
    std::call_once(once, [] {
        DcmRLEEncoderRegistration::registerCodecs();
        DJLSEncoderRegistration::registerCodecs();
    });
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(OFFilename(QFile::encodeName(path).constData())).good());
    ASSERT_TRUE(file.getDataset()->chooseRepresentation(syntax, nullptr).good());
    ASSERT_TRUE(file.saveFile(OFFilename(QFile::encodeName(path).constData()), syntax).good());
}

class PixelCleaning : public Anonymizer {
  protected:
    void SetUp() override {
        Anonymizer::SetUp();
        kit.settings.BurnedInAnnotation = QStringLiteral("Clean");
        kit.home.writeFile(QStringLiteral("Blackout.txt"), kRules);
    }
    AnonymizeOutcome copyOf(const QString& input) {
        return anonymizeDicomFile(input, anonymizeOptions(kit.context()));
    }
};

// Every kind of pixel the rules meet, stored plain and compressed: the boxes hold the
// darkest value in every sample, every other sample is as it was, and a lossless source
// stays in its own compression.
TEST_F(PixelCleaning, BoxesAreDarkAndEveryOtherPixelIsUntouched) {
    struct Case {
        const char* name;
        Pixels kind;
        E_TransferSyntax syntax;
        std::vector<int> darkest;  // per sample, as decoded
    };
    const Case cases[] = {
        {"16-bit grey", Pixels::Mono16, EXS_LittleEndianExplicit, {0}},
        {"16-bit grey, white is zero", Pixels::Mono1_16, EXS_LittleEndianExplicit, {4095}},
        {"RGB interleaved", Pixels::Rgb8, EXS_LittleEndianExplicit, {0, 0, 0}},
        {"RGB planes", Pixels::RgbPlanar8, EXS_LittleEndianExplicit, {0, 0, 0}},
        {"16-bit grey RLE", Pixels::Mono16, EXS_RLELossless, {0}},
        {"RGB RLE", Pixels::Rgb8, EXS_RLELossless, {0, 0, 0}},
        {"16-bit grey JPEG-LS", Pixels::Mono16, EXS_JPEGLSLossless, {0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = source(QStringLiteral("us%1.dcm").arg(++n), ultrasound(c.kind));
        if (c.syntax != EXS_LittleEndianExplicit) {
            compress(input, c.syntax);
        }
        const AnonymizeOutcome outcome = copyOf(input);
        ASSERT_FALSE(outcome.error) << outcome.error->description.toStdString();
        ASSERT_TRUE(outcome.cleaned);
        EXPECT_EQ(outcome.cleaned->rule, QStringLiteral("Acme Sono 5"));
        EXPECT_EQ(test::transferSyntaxOf(outcome.path),
                  QString::fromLatin1(DcmXfer(c.syntax).getXferID()));

        const BoxCount count =
            countSamples(test::decodedPixels(input), test::decodedPixels(outcome.path), c.darkest,
                         c.kind == Pixels::RgbPlanar8);
        const int boxed = (20 * 6 + 4 * 8) * int(c.darkest.size());
        EXPECT_EQ(count.changedOutside, 0);
        EXPECT_EQ(count.lightInside, 0);
        EXPECT_EQ(count.dark, boxed);
        EXPECT_GT(count.lightBefore, boxed / 2);

        DicomFile copy(outcome.path);
        ASSERT_TRUE(copy.loaded());
        EXPECT_EQ(copy.text(DCM_BurnedInAnnotation), "NO");
        DcmItem* code = nullptr;
        bool recorded = false;
        for (long i = 0;
             copy.data()
                 .findAndGetSequenceItem(DCM_DeidentificationMethodCodeSequence, code, i)
                 .good();
             ++i) {
            recorded = recorded || DicomFile::textIn(*code, DCM_CodeValue) == "113101";
        }
        EXPECT_TRUE(recorded);
        EXPECT_NE(copy.text(DCM_DeidentificationMethod).find("Clean Pixel Data Option"),
                  std::string::npos);
    }
}

// Under Clean an image that may show the patient's identity is copied only through a rule:
// one no rule fits, or any under a file that cannot be used, is refused and named with the
// reason, and no copy is left behind. An image that shows none passes unchanged.
TEST_F(PixelCleaning, ImagesNoRuleFitsAreRefusedWithTheReason) {
    const QString stranger =
        source(QStringLiteral("other.dcm"), ultrasound(Pixels::Mono16, "Other Maker"));
    const QString fitting = source(QStringLiteral("acme.dcm"), ultrasound(Pixels::Mono16));
    struct Case {
        const char* name;
        QByteArray rules;  // empty: the file is missing
        QString input;
        const char* reason;
    };
    const Case cases[] = {
        {"no rule fits", kRules, stranger,
         "no black-out rule fits it (Modality US, Manufacturer "
         "Other Maker, ManufacturerModelName Sono 5, Rows 48, "
         "Columns 64"},
        {"no file", {}, fitting, "no black-out rule fits it"},
        {"unknown key", QByteArray(kRules) + "Colour = red\r\n", fitting,
         "Blackout.txt line 10: unknown key \"Colour\""},
        {"short box", "[a]\r\nBox = 1, 2, 3\r\n", fitting,
         "Blackout.txt line 2: Box needs x, y, width and height"},
        {"empty box", "[a]\r\nBox = 1, 2, 0, 4\r\n", fitting,
         "Blackout.txt line 2: \"0\" is not a positive whole number"},
        {"rule without box", "[a]\r\nModality = US\r\n[b]\r\nBox = 0 0 1 1\r\n", fitting,
         "Blackout.txt line 1: rule [a] has no Box"},
        {"key before rule", "Modality = US\r\n", fitting,
         "Blackout.txt line 1: a key before the first [rule]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(kit.paths.file(QStringLiteral("Blackout.txt")));
        if (!c.rules.isEmpty()) {
            kit.home.writeFile(QStringLiteral("Blackout.txt"), c.rules);
        }
        const AnonymizeOutcome outcome = copyOf(c.input);
        EXPECT_EQ(outcome.refusal, CopyRefusal::NoBlackoutRule);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->description.startsWith(
            QStringLiteral("may show the patient's identity in the image")));
        EXPECT_TRUE(outcome.error->description.contains(QString::fromLatin1(c.reason)))
            << outcome.error->description.toStdString();
        EXPECT_TRUE(outcome.path.isEmpty());
        EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
    }

    // A CT that states no burned-in text needs no rule, and keeps its pixels.
    const QString ct = source(QStringLiteral("ct.dcm"), smallImage());
    const AnonymizeOutcome plain = copyOf(ct);
    ASSERT_FALSE(plain.error);
    EXPECT_FALSE(plain.cleaned);
    EXPECT_EQ(test::decodedPixels(plain.path), test::decodedPixels(ct));
}

}  // namespace
}  // namespace quillbox
