#include "kit/DicomFactory.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QFile>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quillbox::test {
namespace {

// The text bytes of the image's character set: Latin-1 (ISO_IR 100) or UTF-8 (ISO_IR 192).
OFString encoded(const QString& text, bool utf8) {
    const QByteArray bytes = utf8 ? text.toUtf8() : text.toLatin1();
    return OFString(bytes.constData(), size_t(bytes.size()));
}

void putText(DcmItem& item, const DcmTagKey& tag, const QString& value, bool utf8) {
    const OFCondition status = item.putAndInsertString(tag, encoded(value, utf8).c_str());
    if (status.bad()) {
        throw std::runtime_error(std::string("test image: cannot set ") + DcmTag(tag).getTagName() +
                                 ": " + status.text());
    }
}

// A private block: creator at (g,0010), two values in (g,10xx).
void putPrivateBlock(DcmItem& item, Uint16 group, const char* secret) {
    item.putAndInsertString(DcmTag(group, 0x0010, EVR_LO), "QUILLBOX TEST");
    item.putAndInsertString(DcmTag(group, 0x1001, EVR_LO), secret);
    item.putAndInsertString(DcmTag(group, 0x1002, EVR_SH), "PRIV");
}

QString uidOr(const QString& given) {
    return given.isEmpty() ? newTestUid() : given;
}

// A body-like disk of soft tissue with a bone ring on air, plus noise in the low bits: the
// data compresses roughly as a real CT slice does.
std::vector<Uint16> ctPixels(int rows, int columns, quint32 seed) {
    std::vector<Uint16> pixels(size_t(rows) * size_t(columns));
    quint32 state = seed * 2654435761u + 12345u;
    const double cy = rows / 2.0;
    const double cx = columns / 2.0;
    const double radius = 0.42 * std::min(rows, columns);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int((state >> 24) & 0x1f) - 16;
            const double dy = y - cy;
            const double dx = (x - cx) * 0.8;
            const double r = std::sqrt(dx * dx + dy * dy);
            int value = 24 + (noise / 8);  // air
            if (r < radius) {
                value = 1064 + noise;  // soft tissue
                if (r > radius - 12) {
                    value = 1900 + 4 * noise;  // bone
                }
            }
            pixels[size_t(y) * size_t(columns) + size_t(x)] = Uint16(std::max(0, value));
        }
    }
    return pixels;
}

}  // namespace

QString newTestUid() {
    // A random UUID-derived UID ("2.25." and up to 39 digits), shaped like the ones stations
    // make, from the factory's own generator rather than the code under test.
    QString uid = QStringLiteral("2.25.");
    uid += QChar(u'1' + char16_t(QRandomGenerator::global()->bounded(9)));
    for (int i = 0; i < 37; ++i) {
        uid += QChar(u'0' + char16_t(QRandomGenerator::global()->bounded(10)));
    }
    return uid;
}

WrittenImage writeCtImage(const QString& path, const CtImageOptions& options) {
    WrittenImage written;
    written.path = path;
    written.studyInstanceUid = uidOr(options.studyInstanceUid);
    written.seriesInstanceUid = uidOr(options.seriesInstanceUid);
    written.sopInstanceUid = uidOr(options.sopInstanceUid);

    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    const auto put = [&options](DcmItem& item, const DcmTagKey& tag, const QString& value) {
        putText(item, tag, value, options.utf8);
    };
    put(data, DCM_SpecificCharacterSet,
        options.utf8 ? QStringLiteral("ISO_IR 192") : QStringLiteral("ISO_IR 100"));
    put(data, DCM_ImageType, QStringLiteral("ORIGINAL\\PRIMARY\\AXIAL"));
    put(data, DCM_SOPClassUID, QString::fromLatin1(UID_CTImageStorage));
    put(data, DCM_SOPInstanceUID, written.sopInstanceUid);
    put(data, DCM_StudyDate, options.studyDate);
    put(data, DCM_SeriesDate, QStringLiteral("20240116"));
    put(data, DCM_AcquisitionDate, QStringLiteral("20240117"));
    put(data, DCM_ContentDate, QStringLiteral("20240118"));
    put(data, DCM_InstanceCreationDate, QStringLiteral("20240119"));
    put(data, DCM_StudyTime, options.studyTime);
    put(data, DCM_AccessionNumber, options.accessionNumber);
    put(data, DCM_Modality, QStringLiteral("CT"));
    put(data, DCM_Manufacturer, QStringLiteral("Test Factory"));
    put(data, DCM_StudyDescription, QStringLiteral("Thorax"));
    put(data, DCM_SeriesDescription, QStringLiteral("Axial 1mm"));
    put(data, DCM_PatientName, options.patientName);
    put(data, DCM_PatientID, options.patientId);
    if (options.birthDate) {
        put(data, DCM_PatientBirthDate, *options.birthDate);
    }
    put(data, DCM_PatientSex, QStringLiteral("M"));
    put(data, DCM_PatientAge, QStringLiteral("058Y"));
    if (options.staffAttributes) {
        put(data, DCM_InstitutionName, QStringLiteral("St. J\u00f6rgen Klinik"));
        put(data, DCM_ReferringPhysicianName, QStringLiteral("Dr. Wei\u00df"));
        put(data, DCM_InstitutionalDepartmentName, QStringLiteral("Radiologie"));
        put(data, DCM_NameOfPhysiciansReadingStudy, QStringLiteral("Dr. Reader"));
        put(data, DCM_OperatorsName, QStringLiteral("Op^Erator"));
        put(data, DCM_PatientComments, QStringLiteral("claustrophobic"));
        put(data, DCM_RequestingPhysician, QStringLiteral("Dr. Request"));
        put(data, DCM_RequestingService, QStringLiteral("Ambulanz"));
    }
    put(data, DCM_StudyInstanceUID, written.studyInstanceUid);
    put(data, DCM_SeriesInstanceUID, written.seriesInstanceUid);
    put(data, DCM_StudyID, QStringLiteral("1"));
    put(data, DCM_SeriesNumber, QStringLiteral("2"));
    put(data, DCM_InstanceNumber, QString::number(options.pixelSeed));
    put(data, DCM_SliceThickness, QStringLiteral("1"));
    put(data, DCM_ImagePositionPatient,
        QStringLiteral("0\\0\\") + QString::number(options.pixelSeed));
    put(data, DCM_ImageOrientationPatient, QStringLiteral("1\\0\\0\\0\\1\\0"));
    put(data, DCM_SamplesPerPixel, QStringLiteral("1"));
    put(data, DCM_PhotometricInterpretation, QStringLiteral("MONOCHROME2"));
    data.putAndInsertUint16(DCM_Rows, Uint16(options.rows));
    data.putAndInsertUint16(DCM_Columns, Uint16(options.columns));
    put(data, DCM_PixelSpacing, QStringLiteral("0.7\\0.7"));
    data.putAndInsertUint16(DCM_BitsAllocated, 16);
    data.putAndInsertUint16(DCM_BitsStored, 12);
    data.putAndInsertUint16(DCM_HighBit, 11);
    data.putAndInsertUint16(DCM_PixelRepresentation, 0);
    put(data, DCM_WindowCenter, QStringLiteral("40"));
    put(data, DCM_WindowWidth, QStringLiteral("400"));
    put(data, DCM_RescaleIntercept, QStringLiteral("-1024"));
    put(data, DCM_RescaleSlope, QStringLiteral("1"));

    if (options.privateAttributes) {
        putPrivateBlock(data, 0x0009, "top secret 9");
        putPrivateBlock(data, 0x0019, "top secret 19");
        putPrivateBlock(data, 0x0029, "top secret 29");
        // Private groups inside a sequence item, one level down and two levels down.
        DcmItem* study = nullptr;
        if (data.findOrCreateSequenceItem(DCM_ReferencedStudySequence, study, -2).good()) {
            study->putAndInsertString(DCM_ReferencedSOPClassUID, UID_CTImageStorage);
            study->putAndInsertString(DCM_ReferencedSOPInstanceUID,
                                      encoded(newTestUid(), false).c_str());
            putPrivateBlock(*study, 0x0009, "nested secret 9");
            putPrivateBlock(*study, 0x0019, "nested secret 19");
            DcmItem* deeper = nullptr;
            if (study->findOrCreateSequenceItem(DCM_PurposeOfReferenceCodeSequence, deeper, -2)
                    .good()) {
                deeper->putAndInsertString(DCM_CodeValue, "121311");
                deeper->putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
                deeper->putAndInsertString(DCM_CodeMeaning, "Localizer");
                putPrivateBlock(*deeper, 0x0029, "deep secret 29");
            }
        }
    }
    if (options.otherPatientIds) {
        for (int i = 0; i < 2; ++i) {
            DcmItem* other = nullptr;
            if (data.findOrCreateSequenceItem(DCM_OtherPatientIDsSequence, other, -2).good()) {
                put(*other, DCM_PatientID,
                    options.patientId + QStringLiteral("-ALT") + QString::number(i + 1));
                put(*other, DCM_IssuerOfPatientID, QStringLiteral("Klinik"));
                put(*other, DCM_TypeOfPatientID, QStringLiteral("TEXT"));
                if (options.privateAttributes) {
                    putPrivateBlock(*other, 0x0029, "other id secret");
                }
            }
        }
    }

    const std::vector<Uint16> pixels = ctPixels(options.rows, options.columns, options.pixelSeed);
    const OFCondition pixelStatus =
        data.putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
    if (pixelStatus.bad()) {
        throw std::runtime_error(std::string("test image: pixel data: ") + pixelStatus.text());
    }

    const E_TransferSyntax syntax =
        options.implicitVr ? EXS_LittleEndianImplicit : EXS_LittleEndianExplicit;
    const OFCondition status =
        file.saveFile(OFFilename(QFile::encodeName(path).constData()), syntax);
    if (status.bad()) {
        throw std::runtime_error(std::string("test image: cannot write ") +
                                 QFile::encodeName(path).toStdString() + ": " + status.text());
    }
    return written;
}

}  // namespace quillbox::test
