/*
 * Generates demo DICOM studies with invented patients. The table holds three patients with two
 * studies each, and each study has 3 or 4 images, 20 files in all. writeDemoStudies walks the
 * table and gives each study new study and series UIDs and the next accession number. For each
 * image, writeImage fills a dataset through putPatientAndStudy, putSlice and putAcquisition. It
 * saves the dataset in explicit little endian as "<folder>/<patient ID>/<study number>/IM<n>.dcm".
 * Pixels come from drawSlice, which asks one shape function per body part for each point. Every
 * shape is a set of ellipses whose inner parts move with the slice number.
 */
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

// Width and height of every slice, which puts the centre c at 128.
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
    // Each patient has exactly two studies, and writeDemoStudies numbers them 1 and 2.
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
    // The buffer leaves room beyond the 64 characters a UID may have.
    char uid[100];
    dcmGenerateUniqueIdentifier(uid, root);
    return QString::fromLatin1(uid);
}

// An ellipse test: inside when (dx/rx)^2 + (dy/ry)^2 < 1.
bool inside(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    // The test is strict: the centre (0) is inside, while a point exactly rx to the side (1.0) is
    // outside.
    return dx * dx + dy * dy < 1.0;
}

// The stored value of a body part at (x, y) around the centre c; `shift` moves its inner
// shapes from slice to slice. 0 outside the body.
int chestAt(double x, double y, double c, double shift) {
    if (!inside(x, y, c, c, 112, 80)) {
        return 0;
    }
    // The vertebra is tested before the lungs, so where shapes overlap the earlier test wins.
    if (inside(x, y, c, c + 56, 12, 12)) {
        return 1900;  // vertebra
    }
    // Both lungs shrink with shift: at slice 2, shift 6 gives radii 31 by 46 instead of 34 by 52.
    if (inside(x, y, c - 48, c - 4, 34 - shift / 2, 52 - shift) ||
        inside(x, y, c + 48, c - 4, 34 - shift / 2, 52 - shift)) {
        return 180;  // lungs
    }
    return 1060;
}

int abdomenAt(double x, double y, double c, double shift) {
    if (!inside(x, y, c, c, 104, 84)) {
        return 0;
    }
    if (inside(x, y, c, c + 50, 14, 13)) {
        return 1900;
    }
    // The liver narrows from slice to slice: image 1 (shift 3) gives rx 33, image 3 (shift 9)
    // gives 27.
    return inside(x, y, c - 40, c - 10, 36 - shift, 28) ? 1110 : 1060;  // liver
}

int headAt(double x, double y, double c, double shift) {
    // The skull is the 8-pixel ring between this ellipse and the one below; both shrink by shift,
    // so at slice 4 they are 76 by 92 and 68 by 84.
    if (!inside(x, y, c, c, 88 - shift, 104 - shift)) {
        return 0;
    }
    if (!inside(x, y, c, c, 80 - shift, 96 - shift)) {
        return 1900;  // skull
    }
    return inside(x, y, c, c - 4, 10, 22) ? 1010 : 1040;  // ventricles
}

int kneeAt(double x, double y, double c, double shift) {
    if (!inside(x, y, c, c, 70, 90)) {
        return 0;
    }
    // Femur and tibia move towards each other by shift as the slice number grows.
    const bool bone =
        inside(x, y, c, c - 40 + shift, 34, 30) || inside(x, y, c, c + 44 - shift, 30, 28);
    return bone ? 1700 : 1060;  // femur and tibia
}

int spineAt(double x, double y, double c, double shift) {
    if (!inside(x, y, c, c, 60, 118)) {
        return 0;
    }
    // Five vertebral bodies sit 44 pixels apart, from c-88 to c+88, and shift moves all of them
    // sideways.
    for (int level = -2; level <= 2; ++level) {
        if (inside(x, y, c + shift, c + level * 44, 26, 17)) {
            return 1750;  // vertebral bodies
        }
    }
    return 1060;
}

int tissueAt(Shape shape, double x, double y, double c, double shift) {
    switch (shape) {
        case Shape::Chest:
            return chestAt(x, y, c, shift);
        case Shape::Abdomen:
            return abdomenAt(x, y, c, shift);
        case Shape::Head:
            return headAt(x, y, c, shift);
        case Shape::Knee:
            return kneeAt(x, y, c, shift);
        case Shape::Spine:
            return spineAt(x, y, c, shift);
    }
    // Reached only by a Shape value outside the listed ones, which then counts as air.
    return 0;
}

// Stored values (12 bits) of a slice: air about 0, soft tissue about 1060, bone about 1900
// with a rescale intercept of -1024, so that a CT window shows it as a CT would. `slice`
// moves the shapes a little, so that the images of a study differ.
std::vector<Uint16> drawSlice(Shape shape, int slice) {
    std::vector<Uint16> pixels(size_t(kSize) * size_t(kSize));
    const double c = kSize / 2.0;
    // Slices are image numbers starting at 1, so the shift is 3 for the first image and 12 for the
    // fourth.
    const double shift = slice * 3.0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int value = tissueAt(shape, x, y, c, shift);
            // A little texture, the same on every run.
            const int texture = value > 0 ? int((x * 7 + y * 13 + slice * 5) % 17) - 8 : 0;
            // Clamping keeps values in the 12 stored bits (0 to 4095) that putSlice declares.
            pixels[size_t(y) * kSize + size_t(x)] = Uint16(std::clamp(value + texture, 0, 4095));
        }
    }
    return pixels;
}

void put(DcmDataset& data, const DcmTagKey& tag, const QString& value) {
    // Latin-1 bytes match the ISO_IR 100 character set that putPatientAndStudy declares.
    const OFCondition status = data.putAndInsertString(tag, value.toLatin1().constData());
    if (status.bad()) {
        throw std::runtime_error(std::string("demo image: cannot set ") + DcmTag(tag).getTagName() +
                                 ": " + status.text());
    }
}

// One study's place in the demo: what every image of it shares.
struct StudyPlace {
    // References into kPatients, which lives as long as the program, so a StudyPlace never
    // outlives what it names.
    const DemoPatient& patient;
    const DemoStudy& study;
    int studyNumber;
    int accession;
    QString studyUid;
    QString seriesUid;
};

void putPatientAndStudy(DcmDataset& data, const StudyPlace& place, bool ct) {
    const DemoStudy& study = place.study;
    put(data, DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 100"));
    put(data, DCM_ImageType, QStringLiteral("ORIGINAL\\PRIMARY\\AXIAL"));
    put(data, DCM_SOPClassUID, QString::fromLatin1(ct ? UID_CTImageStorage : UID_MRImageStorage));
    // This is called once per image, so each image gets its own SOP Instance UID, while study and
    // series UIDs come from place.
    put(data, DCM_SOPInstanceUID, newUid(SITE_INSTANCE_UID_ROOT));
    put(data, DCM_StudyDate, QString::fromLatin1(study.date));
    put(data, DCM_SeriesDate, QString::fromLatin1(study.date));
    put(data, DCM_ContentDate, QString::fromLatin1(study.date));
    put(data, DCM_StudyTime, QString::fromLatin1(study.time));
    // With the counter in writeDemoStudies, the six studies get DEMO4712 to DEMO4717.
    put(data, DCM_AccessionNumber, QStringLiteral("DEMO%1").arg(place.accession));
    put(data, DCM_Modality, QString::fromLatin1(study.modality));
    put(data, DCM_Manufacturer, QStringLiteral("Quillbox demo generator"));
    put(data, DCM_InstitutionName, QStringLiteral("Example Demo Clinic"));
    put(data, DCM_ReferringPhysicianName, QStringLiteral("Example^Referrer"));
    put(data, DCM_StudyDescription, QString::fromLatin1(study.description));
    put(data, DCM_SeriesDescription, QString::fromLatin1(study.description));
    put(data, DCM_PatientName, QString::fromLatin1(place.patient.name));
    put(data, DCM_PatientID, QString::fromLatin1(place.patient.id));
    put(data, DCM_PatientBirthDate, QString::fromLatin1(place.patient.birthDate));
    put(data, DCM_PatientSex, QString::fromLatin1(place.patient.sex));
    put(data, DCM_StudyInstanceUID, place.studyUid);
    put(data, DCM_SeriesInstanceUID, place.seriesUid);
    put(data, DCM_StudyID, QString::number(place.studyNumber));
    // Every study has a single series, hence series number 1 throughout.
    put(data, DCM_SeriesNumber, QStringLiteral("1"));
}

// The acquisition's values: a CT's rescale and window, an MR's sequence.
void putAcquisition(DcmDataset& data, bool ct) {
    if (ct) {
        // With slope 1, stored 0 reads as -1024, soft tissue at 1060 as 36, and bone at 1900 as
        // 876.
        put(data, DCM_RescaleIntercept, QStringLiteral("-1024"));
        put(data, DCM_RescaleSlope, QStringLiteral("1"));
        put(data, DCM_KVP, QStringLiteral("120"));
        put(data, DCM_WindowCenter, QStringLiteral("40"));
        put(data, DCM_WindowWidth, QStringLiteral("400"));
        return;
    }
    put(data, DCM_ScanningSequence, QStringLiteral("SE"));
    put(data, DCM_SequenceVariant, QStringLiteral("NONE"));
    // An empty value still puts the tag into the dataset.
    put(data, DCM_ScanOptions, QStringLiteral(""));
    put(data, DCM_MRAcquisitionType, QStringLiteral("2D"));
    put(data, DCM_EchoTime, QStringLiteral("12"));
    put(data, DCM_RepetitionTime, QStringLiteral("500"));
    put(data, DCM_MagneticFieldStrength, QStringLiteral("1.5"));
    put(data, DCM_WindowCenter, QStringLiteral("1100"));
    put(data, DCM_WindowWidth, QStringLiteral("1400"));
}

void putSlice(DcmDataset& data, Shape shape, int image) {
    put(data, DCM_InstanceNumber, QString::number(image));
    put(data, DCM_SliceThickness, QStringLiteral("5"));
    // The z position steps by the 5 of SliceThickness: image 3 sits at 15.
    put(data, DCM_ImagePositionPatient, QStringLiteral("-90\\-90\\%1").arg(image * 5));
    put(data, DCM_ImageOrientationPatient, QStringLiteral("1\\0\\0\\0\\1\\0"));
    put(data, DCM_PixelSpacing, QStringLiteral("0.7\\0.7"));
    put(data, DCM_SamplesPerPixel, QStringLiteral("1"));
    put(data, DCM_PhotometricInterpretation, QStringLiteral("MONOCHROME2"));
    data.putAndInsertUint16(DCM_Rows, kSize);
    data.putAndInsertUint16(DCM_Columns, kSize);
    data.putAndInsertUint16(DCM_BitsAllocated, 16);
    // Bits stored and high bit match the 0 to 4095 range drawSlice clamps to.
    data.putAndInsertUint16(DCM_BitsStored, 12);
    data.putAndInsertUint16(DCM_HighBit, 11);
    data.putAndInsertUint16(DCM_PixelRepresentation, 0);
    const std::vector<Uint16> pixels = drawSlice(shape, image);
    const OFCondition status =
        data.putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
    if (status.bad()) {
        throw std::runtime_error(std::string("demo image: pixel data: ") + status.text());
    }
}

// Writes image `image` of a study into `where`; returns its path.
QString writeImage(const StudyPlace& place, int image, const QString& where) {
    // The modality string alone decides between the CT and MR values.
    const bool ct = QLatin1String(place.study.modality) == QLatin1String("CT");
    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    putPatientAndStudy(data, place, ct);
    putSlice(data, place.study.shape, image);
    putAcquisition(data, ct);
    const QString path = QDir(where).filePath(QStringLiteral("IM%1.dcm").arg(image));
    const OFCondition status =
        file.saveFile(OFFilename(QFile::encodeName(path).constData()), EXS_LittleEndianExplicit);
    if (status.bad()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + status.text());
    }
    return path;
}

}  // namespace

QStringList writeDemoStudies(const QString& folder) {
    QStringList written;
    // It is incremented before use, so the first study gets 4712.
    int accession = 4711;
    for (const DemoPatient& patient : kPatients) {
        // Study numbers restart at 1 for each patient and name the study's subfolder.
        int studyNumber = 0;
        for (const DemoStudy& study : patient.studies) {
            ++studyNumber;
            const StudyPlace place{patient,
                                   study,
                                   studyNumber,
                                   ++accession,
                                   newUid(SITE_STUDY_UID_ROOT),
                                   newUid(SITE_SERIES_UID_ROOT)};
            const QString where = QDir(folder).filePath(QString::fromLatin1(patient.id) + u'/' +
                                                        QString::number(studyNumber));
            if (!QDir().mkpath(where)) {
                throw std::runtime_error("cannot create " + where.toStdString());
            }
            // Image numbers start at 1; they set the instance number, the slice position and the
            // drawn slice.
            for (int image = 1; image <= study.images; ++image) {
                written << writeImage(place, image, where);
            }
        }
    }
    return written;
}

}  // namespace quillbox::demo
