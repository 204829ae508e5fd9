#include "DemoStudies.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace quillbox::demo {
namespace {

constexpr int kSize = 256;

enum class Shape { Chest, Abdomen, Head, Knee, Spine };

struct DemoStudy {
    const char* modality;
    const char* description;
    const char* date;
    const char* time;
    Shape shape;
    int images;
};

struct DemoPatient {
    const char* name;
    const char* id;
    const char* birthDate;
    const char* sex;
    DemoStudy studies[2];
};

// Invented people: the names say they are examples, and the IDs carry the demo's prefix.
const DemoPatient kPatients[] = {
    {"Demo^Alma",
     "QBDEMO-001",
     "19560312",
     "F",
     {{"CT", "CT Thorax", "20240311", "091500", Shape::Chest, 4},
      {"CT", "CT Abdomen", "20240902", "143000", Shape::Abdomen, 3}}},
    {"Sample^Bruno",
     "QBDEMO-002",
     "19710725",
     "M",
     {{"MR", "MR Head", "20231120", "081000", Shape::Head, 4},
      {"MR", "MR Knee left", "20240415", "110500", Shape::Knee, 3}}},
    {"Example^Clara",
     "QBDEMO-003",
     "19880118",
     "F",
     {{"CT", "CT Chest low dose", "20240105", "160000", Shape::Chest, 3},
      {"MR", "MR Lumbar spine", "20240618", "073000", Shape::Spine, 3}}},
};

QString newUid(const char* root) {
    char uid[100];
    dcmGenerateUniqueIdentifier(uid, root);
    return QString::fromLatin1(uid);
}

// An ellipse test: inside when (dx/rx)^2 + (dy/ry)^2 < 1.
bool inside(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy < 1.0;
}

// Stored values (12 bits) of a slice: air about 0, soft tissue about 1060, bone about 1900
// with a rescale intercept of -1024, so that a CT window shows it as a CT would. `slice`
// moves the shapes a little, so that the images of a study differ.
std::vector<Uint16> drawSlice(Shape shape, int slice) {
    std::vector<Uint16> pixels(size_t(kSize) * size_t(kSize));
    const double c = kSize / 2.0;
    const double shift = slice * 3.0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            int value = 0;
            switch (shape) {
                case Shape::Chest:
                    if (inside(x, y, c, c, 112, 80)) {
                        value = 1060;
                        if (inside(x, y, c - 48, c - 4, 34 - shift / 2, 52 - shift) ||
                            inside(x, y, c + 48, c - 4, 34 - shift / 2, 52 - shift)) {
                            value = 180;  // lungs
                        }
                        if (inside(x, y, c, c + 56, 12, 12)) {
                            value = 1900;  // vertebra
                        }
                    }
                    break;
                case Shape::Abdomen:
                    if (inside(x, y, c, c, 104, 84)) {
                        value = 1060;
                        if (inside(x, y, c - 40, c - 10, 36 - shift, 28)) {
                            value = 1110;  // liver
                        }
                        if (inside(x, y, c, c + 50, 14, 13)) {
                            value = 1900;
                        }
                    }
                    break;
                case Shape::Head:
                    if (inside(x, y, c, c, 88 - shift, 104 - shift)) {
                        value = 1900;  // skull
                        if (inside(x, y, c, c, 80 - shift, 96 - shift)) {
                            value = 1040;
                            if (inside(x, y, c, c - 4, 10, 22)) {
                                value = 1010;  // ventricles
                            }
                        }
                    }
                    break;
                case Shape::Knee:
                    if (inside(x, y, c, c, 70, 90)) {
                        value = 1060;
                        if (inside(x, y, c, c - 40 + shift, 34, 30) ||
                            inside(x, y, c, c + 44 - shift, 30, 28)) {
                            value = 1700;  // femur and tibia
                        }
                    }
                    break;
                case Shape::Spine:
                    if (inside(x, y, c, c, 60, 118)) {
                        value = 1060;
                        for (int level = -2; level <= 2; ++level) {
                            if (inside(x, y, c + shift, c + level * 44, 26, 17)) {
                                value = 1750;  // vertebral bodies
                            }
                        }
                    }
                    break;
            }
            // A little texture, the same on every run.
            const int texture = value > 0 ? int((x * 7 + y * 13 + slice * 5) % 17) - 8 : 0;
            pixels[size_t(y) * kSize + size_t(x)] = Uint16(std::clamp(value + texture, 0, 4095));
        }
    }
    return pixels;
}

void put(DcmDataset& data, const DcmTagKey& tag, const QString& value) {
    const OFCondition status = data.putAndInsertString(tag, value.toLatin1().constData());
    if (status.bad()) {
        throw std::runtime_error(std::string("demo image: cannot set ") + DcmTag(tag).getTagName() +
                                 ": " + status.text());
    }
}

}  // namespace

QStringList writeDemoStudies(const QString& folder) {
    QStringList written;
    int accession = 4711;
    for (const DemoPatient& patient : kPatients) {
        int studyNumber = 0;
        for (const DemoStudy& study : patient.studies) {
            ++studyNumber;
            const QString studyUid = newUid(SITE_STUDY_UID_ROOT);
            const QString seriesUid = newUid(SITE_SERIES_UID_ROOT);
            const QString where = QDir(folder).filePath(QString::fromLatin1(patient.id) + u'/' +
                                                        QString::number(studyNumber));
            if (!QDir().mkpath(where)) {
                throw std::runtime_error("cannot create " + where.toStdString());
            }
            const bool ct = QLatin1String(study.modality) == QLatin1String("CT");
            ++accession;
            for (int image = 1; image <= study.images; ++image) {
                DcmFileFormat file;
                DcmDataset& data = *file.getDataset();
                put(data, DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 100"));
                put(data, DCM_ImageType, QStringLiteral("ORIGINAL\\PRIMARY\\AXIAL"));
                put(data, DCM_SOPClassUID,
                    QString::fromLatin1(ct ? UID_CTImageStorage : UID_MRImageStorage));
                put(data, DCM_SOPInstanceUID, newUid(SITE_INSTANCE_UID_ROOT));
                put(data, DCM_StudyDate, QString::fromLatin1(study.date));
                put(data, DCM_SeriesDate, QString::fromLatin1(study.date));
                put(data, DCM_ContentDate, QString::fromLatin1(study.date));
                put(data, DCM_StudyTime, QString::fromLatin1(study.time));
                put(data, DCM_AccessionNumber, QStringLiteral("DEMO%1").arg(accession));
                put(data, DCM_Modality, QString::fromLatin1(study.modality));
                put(data, DCM_Manufacturer, QStringLiteral("Quillbox demo generator"));
                put(data, DCM_InstitutionName, QStringLiteral("Example Demo Clinic"));
                put(data, DCM_ReferringPhysicianName, QStringLiteral("Example^Referrer"));
                put(data, DCM_StudyDescription, QString::fromLatin1(study.description));
                put(data, DCM_SeriesDescription, QString::fromLatin1(study.description));
                put(data, DCM_PatientName, QString::fromLatin1(patient.name));
                put(data, DCM_PatientID, QString::fromLatin1(patient.id));
                put(data, DCM_PatientBirthDate, QString::fromLatin1(patient.birthDate));
                put(data, DCM_PatientSex, QString::fromLatin1(patient.sex));
                put(data, DCM_StudyInstanceUID, studyUid);
                put(data, DCM_SeriesInstanceUID, seriesUid);
                put(data, DCM_StudyID, QString::number(studyNumber));
                put(data, DCM_SeriesNumber, QStringLiteral("1"));
                put(data, DCM_InstanceNumber, QString::number(image));
                put(data, DCM_SliceThickness, QStringLiteral("5"));
                put(data, DCM_ImagePositionPatient, QStringLiteral("-90\\-90\\%1").arg(image * 5));
                put(data, DCM_ImageOrientationPatient, QStringLiteral("1\\0\\0\\0\\1\\0"));
                put(data, DCM_PixelSpacing, QStringLiteral("0.7\\0.7"));
                put(data, DCM_SamplesPerPixel, QStringLiteral("1"));
                put(data, DCM_PhotometricInterpretation, QStringLiteral("MONOCHROME2"));
                data.putAndInsertUint16(DCM_Rows, kSize);
                data.putAndInsertUint16(DCM_Columns, kSize);
                data.putAndInsertUint16(DCM_BitsAllocated, 16);
                data.putAndInsertUint16(DCM_BitsStored, 12);
                data.putAndInsertUint16(DCM_HighBit, 11);
                data.putAndInsertUint16(DCM_PixelRepresentation, 0);
                if (ct) {
                    put(data, DCM_RescaleIntercept, QStringLiteral("-1024"));
                    put(data, DCM_RescaleSlope, QStringLiteral("1"));
                    put(data, DCM_KVP, QStringLiteral("120"));
                    put(data, DCM_WindowCenter, QStringLiteral("40"));
                    put(data, DCM_WindowWidth, QStringLiteral("400"));
                } else {
                    put(data, DCM_ScanningSequence, QStringLiteral("SE"));
                    put(data, DCM_SequenceVariant, QStringLiteral("NONE"));
                    put(data, DCM_ScanOptions, QStringLiteral(""));
                    put(data, DCM_MRAcquisitionType, QStringLiteral("2D"));
                    put(data, DCM_EchoTime, QStringLiteral("12"));
                    put(data, DCM_RepetitionTime, QStringLiteral("500"));
                    put(data, DCM_MagneticFieldStrength, QStringLiteral("1.5"));
                    put(data, DCM_WindowCenter, QStringLiteral("1100"));
                    put(data, DCM_WindowWidth, QStringLiteral("1400"));
                }
                const std::vector<Uint16> pixels = drawSlice(study.shape, image);
                const OFCondition pixelStatus = data.putAndInsertUint16Array(
                    DCM_PixelData, pixels.data(), unsigned(pixels.size()));
                if (pixelStatus.bad()) {
                    throw std::runtime_error(std::string("demo image: pixel data: ") +
                                             pixelStatus.text());
                }
                const QString path = QDir(where).filePath(QStringLiteral("IM%1.dcm").arg(image));
                const OFCondition status = file.saveFile(
                    OFFilename(QFile::encodeName(path).constData()), EXS_LittleEndianExplicit);
                if (status.bad()) {
                    throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                             status.text());
                }
                written << path;
            }
        }
    }
    return written;
}

}  // namespace quillbox::demo
