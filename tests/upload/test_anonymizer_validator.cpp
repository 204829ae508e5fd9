// dciodvfy (dicom3tools) as a second opinion on anonymized copies, under both profiles.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <set>
#include <string>

#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "upload/DicomAnonymizer.h"

namespace quillbox {
namespace {

std::set<std::string> validatorErrors(const QString& path) {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("dciodvfy"), {path});
    if (!validator.waitForFinished(60000)) {
        ADD_FAILURE() << "dciodvfy did not run: " << validator.errorString().toStdString();
        return {};
    }
    std::set<std::string> errors;
    for (const QByteArray& line : validator.readAll().split('\n')) {
        if (line.startsWith("Error")) {
            errors.insert(line.trimmed().toStdString());
        }
    }
    return errors;
}

// The Accession Number carries the user ID, which may exceed the 16 characters of SH; the
// validator then also sums up invalid values in one more line.
bool isAccessionLength(const std::string& error, bool accessionTooLong) {
    const bool length = error.find("Accession Number") != std::string::npos &&
                        error.find("Length invalid") != std::string::npos;
    return length || (accessionTooLong && error.find("invalid data values") != std::string::npos);
}

test::CtImageOptions smallImage() {
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    return options;
}

// A secondary capture image without the General Equipment module, as scanners of paper and
// screen grabbers write them.
test::CtImageOptions secondaryCapture() {
    test::CtImageOptions options = smallImage();
    options.staffAttributes = false;
    options.extend = [](DcmItem& data) {
        data.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
        data.putAndInsertString(DCM_Modality, "OT");
        data.putAndInsertString(DCM_ConversionType, "WSD");
        data.putAndInsertString(DCM_BurnedInAnnotation, "NO");
        for (const DcmTagKey& tag :
             {DCM_Manufacturer, DCM_KVP, DCM_SliceThickness, DCM_RescaleIntercept, DCM_RescaleSlope,
              DCM_RescaleType, DCM_ImageType}) {
            data.findAndDeleteElement(tag);
        }
    };
    return options;
}

// A 12-lead ECG: its Acquisition Context Sequence is Type 2, so a copy must keep it present
// (emptied) where the Basic profile takes its content. The waveform itself is a token one;
// the validator's findings on it are the source's and must merely not grow.
test::CtImageOptions ecgWaveform() {
    test::CtImageOptions options = smallImage();
    options.privateAttributes = false;
    options.extend = [](DcmItem& data) {
        for (const DcmTagKey& tag : {DCM_PixelData,
                                     DCM_Rows,
                                     DCM_Columns,
                                     DCM_BitsAllocated,
                                     DCM_BitsStored,
                                     DCM_HighBit,
                                     DCM_PixelRepresentation,
                                     DCM_SamplesPerPixel,
                                     DCM_PhotometricInterpretation,
                                     DCM_RescaleIntercept,
                                     DCM_RescaleSlope,
                                     DCM_RescaleType,
                                     DCM_KVP,
                                     DCM_SliceThickness,
                                     DCM_ImageType,
                                     DCM_WindowCenter,
                                     DCM_WindowWidth,
                                     DCM_ImagePositionPatient,
                                     DCM_ImageOrientationPatient,
                                     DCM_PixelSpacing,
                                     DCM_FrameOfReferenceUID,
                                     DCM_PositionReferenceIndicator}) {
            data.findAndDeleteElement(tag);
        }
        data.putAndInsertString(DCM_SOPClassUID, UID_TwelveLeadECGWaveformStorage);
        data.putAndInsertString(DCM_Modality, "ECG");
        data.putAndInsertString(DCM_AcquisitionDateTime, "20240115101530");
        DcmItem* context = nullptr;
        data.findOrCreateSequenceItem(DCM_AcquisitionContextSequence, context, -2);
        context->putAndInsertString(DCM_ValueType, "TEXT");
        context->putAndInsertString(DCM_TextValue, "resting");
        DcmItem* waveform = nullptr;
        data.findOrCreateSequenceItem(DCM_WaveformSequence, waveform, -2);
        waveform->putAndInsertString(DCM_MultiplexGroupTimeOffset, "0");
        waveform->putAndInsertString(DCM_WaveformOriginality, "ORIGINAL");
        waveform->putAndInsertUint16(DCM_NumberOfWaveformChannels, 1);
        waveform->putAndInsertUint32(DCM_NumberOfWaveformSamples, 2);
        waveform->putAndInsertString(DCM_SamplingFrequency, "500");
        waveform->putAndInsertUint16(DCM_WaveformBitsAllocated, 16);
        waveform->putAndInsertString(DCM_WaveformSampleInterpretation, "SS");
        const Uint16 samples[2] = {1, 2};
        waveform->putAndInsertUint16Array(DCM_WaveformData, samples, 2);
    };
    return options;
}

// An ultrasound image with its text burned in, of the layout kBlackoutRule fits: refused
// unless BurnedInAnnotation=Clean, then cleaned.
test::CtImageOptions ultrasound() {
    test::CtImageOptions options = smallImage();
    options.extend = [](DcmItem& data) {
        data.putAndInsertString(DCM_SOPClassUID, UID_UltrasoundImageStorage);
        data.putAndInsertString(DCM_Modality, "US");
        data.putAndInsertString(DCM_Manufacturer, "Acme");
        data.putAndInsertString(DCM_BurnedInAnnotation, "YES");
    };
    return options;
}

constexpr const char* kBlackoutRule = "[Acme]\r\nManufacturer = Acme\r\nBox = 0, 0, 8, 2\r\n";

// The images the validator judges: every shape of the factory's CT, a secondary capture,
// an ECG, an ultrasound image and a structured report.
QStringList writeFixtures(const QString& scratch) {
    const auto source = [&scratch](const char* name, const test::CtImageOptions& options) {
        return test::writeCtImage(QDir(scratch).filePath(QString::fromLatin1(name)), options).path;
    };
    test::CtImageOptions implicit = smallImage();
    implicit.implicitVr = true;
    test::CtImageOptions unDate = smallImage();
    unDate.studyDateAsUn = true;
    test::CtImageOptions invalidDate = smallImage();
    invalidDate.studyDate = QStringLiteral("1997.04.24");
    test::CtImageOptions noUids = smallImage();
    noUids.studyAndSeriesUids = false;
    test::CtImageOptions nestedIds = smallImage();
    nestedIds.otherPatientIdsNested = true;
    test::CtImageOptions unicode = smallImage();
    unicode.utf8 = true;
    return {
        source("plain.dcm", smallImage()),
        source("implicit.dcm", implicit),
        source("undate.dcm", unDate),
        source("invalid.dcm", invalidDate),
        source("nouids.dcm", noUids),
        source("nested.dcm", nestedIds),
        source("unicode.dcm", unicode),
        source("sc.dcm", secondaryCapture()),
        source("ecg.dcm", ecgWaveform()),
        source("us.dcm", ultrasound()),
        test::writeStructuredReport(QDir(scratch).filePath(QStringLiteral("sr.dcm"))).path,
    };
}

// Under either profile, and with burned-in text blacked out under either.
TEST(AnonymizerValidator, CopiesGainNoErrorUnderEitherProfile) {
    test::SessionKit kit;
    kit.values.UserName = QStringLiteral("a.rather.long.user.id@example.org");
    const QStringList inputs = writeFixtures(kit.home.scratch());
    int errorsBefore = 0;
    int errorsAfter = 0;  // apart from the Accession Number's length
    int cleaned = 0;      // copies with burned-in text blacked out
    kit.home.writeFile(QStringLiteral("Blackout.txt"), kBlackoutRule);
    // PROFILE:OPTIONS+BURNED-IN
    for (const char* profile :
         {"", "Basic", "Basic:RetainLongitudinalFullDates", "+Clean", "Basic+Clean"}) {
        const QString setting = QString::fromLatin1(profile).section(u'+', 0, 0);
        kit.settings.DeidentificationProfile = setting.section(u':', 0, 0);
        kit.settings.DeidentificationOptions = setting.section(u':', 1);
        kit.settings.BurnedInAnnotation = QString::fromLatin1(profile).section(u'+', 1);
        for (const QString& input : inputs) {
            const std::string where = profile + (" " + QFileInfo(input).fileName().toStdString());
            const AnonymizeOutcome outcome =
                anonymizeDicomFile(input, anonymizeOptions(kit.context()));
            if (outcome.refusal != CopyRefusal::None) {
                continue;  // left out with its reason: nothing to validate
            }
            ASSERT_FALSE(outcome.path.isEmpty())
                << where << ": " << (outcome.error ? outcome.error->description.toStdString() : "");
            cleaned += outcome.cleaned ? 1 : 0;
            const std::set<std::string> before = validatorErrors(input);
            const std::set<std::string> after = validatorErrors(outcome.path);
            errorsBefore += int(before.size());
            const bool accessionTooLong = std::any_of(
                after.begin(), after.end(),
                [](const std::string& error) { return isAccessionLength(error, false); });
            for (const std::string& error : after) {
                const bool accessionLength = isAccessionLength(error, accessionTooLong);
                EXPECT_TRUE(before.count(error) || accessionLength)
                    << where << ": new error " << error;
                errorsAfter += before.count(error) || !accessionLength ? 1 : 0;
            }
        }
    }
    // The fixtures are not all clean (UN dates, an invalid date, missing UIDs): the copies
    // mend some of that and must add nothing.
    EXPECT_GT(errorsBefore, errorsAfter);
    EXPECT_EQ(cleaned, 2);  // the ultrasound image, once under each profile
    RecordProperty("validator_errors_before", errorsBefore);
    RecordProperty("validator_errors_after", errorsAfter);
}

}  // namespace
}  // namespace quillbox
