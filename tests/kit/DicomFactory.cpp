/*
 * Builds synthetic DICOM test files with DCMTK and reads back what tests need to check.
 * writeCtImage assembles a CT image from CtImageOptions in a fixed order: identity and dates,
 * optional staff names, study and series UIDs, geometry, private blocks at three nesting levels,
 * extra patient IDs, generated pixel data, then the caller's extend hook, and saves it. The other
 * writers start from a small CT image or a plain text report and add edge cases, some by editing
 * the saved bytes directly. identitiesIn and dcmFilesIn let tests compare the identities found in
 * output folders.
 */
#include "kit/DicomFactory.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrobow.h>

#include <QDir>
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
    // toLatin1 turns characters outside Latin-1 into '?', so only UTF-8 images keep such
    // characters exactly.
    const QByteArray bytes = utf8 ? text.toUtf8() : text.toLatin1();
    return OFString(bytes.constData(), size_t(bytes.size()));
}

// Unlike putPrivateBlock, a rejected value stops the whole image with an exception that names the
// tag.
void putText(DcmItem& item, const DcmTagKey& tag, const QString& value, bool utf8) {
    const OFCondition status = item.putAndInsertString(tag, encoded(value, utf8).c_str());
    if (status.bad()) {
        throw std::runtime_error(std::string("test image: cannot set ") + DcmTag(tag).getTagName() +
                                 ": " + status.text());
    }
}

// A private block: creator at (g,0010), two values in (g,10xx).
void putPrivateBlock(DcmItem& item, Uint16 group, const char* secret) {
    // The creator element (g,0010) reserves block 10 of the group, which is why the two values sit
    // at (g,1001) and (g,1002).
    item.putAndInsertString(DcmTag(group, 0x0010, EVR_LO), "QUILLBOX TEST");
    item.putAndInsertString(DcmTag(group, 0x1001, EVR_LO), secret);
    item.putAndInsertString(DcmTag(group, 0x1002, EVR_SH), "PRIV");
}

// An empty string means the caller left the UID open, so a fresh random one is made.
QString uidOr(const QString& given) {
    return given.isEmpty() ? newTestUid() : given;
}

// A body-like disk of soft tissue with a bone ring on air, plus noise in the low bits: the
// data compresses roughly as a real CT slice does.
std::vector<Uint16> ctPixels(int rows, int columns, quint32 seed) {
    // Rows and columns are widened before multiplying so the product cannot overflow int.
    std::vector<Uint16> pixels(size_t(rows) * size_t(columns));
    // The seed is scrambled once before the generator starts; the same seed, rows and columns
    // always give the same pixels.
    quint32 state = seed * 2654435761u + 12345u;
    const double cy = rows / 2.0;
    const double cx = columns / 2.0;
    const double radius = 0.42 * std::min(rows, columns);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // One linear congruential step per pixel; only the top bits are used below, since
            // those vary more than the low ones.
            state = state * 1664525u + 1013904223u;
            // Bits 24 to 28 give 0..31, so noise runs from -16 to 15.
            const int noise = int((state >> 24) & 0x1f) - 16;
            const double dy = y - cy;
            // Scaling x by 0.8 stretches the disk sideways: a pixel 10 columns from the centre
            // counts as 8.
            const double dx = (x - cx) * 0.8;
            const double r = std::sqrt(dx * dx + dy * dy);
            // With integer division noise/8 is -2..1, so air is 22..25; with the -1024 rescale
            // intercept that is about -1000.
            int value = 24 + (noise / 8);  // air
            // Soft tissue lands in 1048..1079 and bone in 1836..1960, all below 4096, so every
            // value fits the 12 stored bits.
            if (r < radius) {
                value = 1064 + noise;  // soft tissue
                // The outer 12-pixel band of the disk is bone; for the 8x8 image of
                // smallPlainImage the radius is 3.36, so every pixel inside the disk is bone.
                if (r > radius - 12) {
                    value = 1900 + 4 * noise;  // bone
                }
            }
            // The value is clamped at 0 before the cast to Uint16.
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
    // The first digit is 1..9 so the number has no leading zero; with the 37 digits after it the
    // UID has 38 digits and 43 characters, under the 64 a UID may hold.
    uid += QChar(u'1' + char16_t(QRandomGenerator::global()->bounded(9)));
    for (int i = 0; i < 37; ++i) {
        uid += QChar(u'0' + char16_t(QRandomGenerator::global()->bounded(10)));
    }
    return uid;
}

namespace {

// Sets text attributes in the image's character set.
struct TextWriter {
    // Chosen once per image from the utf8 option, so every text attribute uses the same encoding
    // as the declared character set.
    bool utf8;
    void operator()(DcmItem& item, const DcmTagKey& tag, const QString& value) const {
        putText(item, tag, value, utf8);
    }
};

void putStudyDate(DcmDataset& data, const CtImageOptions& options, const TextWriter& put) {
    // With studyDateAsUn the date goes in as raw Latin-1 bytes under VR UN, and OFTrue replaces
    // any StudyDate already present; with no studyDate at all the attribute is left out.
    if (options.studyDate && options.studyDateAsUn) {
        const QByteArray bytes = options.studyDate->toLatin1();
        auto* unknown = new DcmOtherByteOtherWord(DcmTag(DCM_StudyDate, EVR_UN));
        unknown->putUint8Array(reinterpret_cast<const Uint8*>(bytes.constData()),
                               unsigned(bytes.size()));
        data.insert(unknown, OFTrue);
    } else if (options.studyDate) {
        put(data, DCM_StudyDate, *options.studyDate);
    }
}

// Character set, SOP identity, dates, study and patient: what the anonymizer works on.
void putPatientAndStudy(DcmDataset& data, const CtImageOptions& options,
                        const WrittenImage& written, const TextWriter& put) {
    put(data, DCM_SpecificCharacterSet,
        options.utf8 ? QStringLiteral("ISO_IR 192") : QStringLiteral("ISO_IR 100"));
    put(data, DCM_ImageType, QStringLiteral("ORIGINAL\\PRIMARY\\AXIAL"));
    put(data, DCM_SOPClassUID, QString::fromLatin1(UID_CTImageStorage));
    // The SOP instance UID comes from written, which writeCtImage fills before calling here, so
    // the file and the returned WrittenImage agree.
    put(data, DCM_SOPInstanceUID, written.sopInstanceUid);
    putStudyDate(data, options, put);
    // Each of these dates is distinct, so a test can tell which attribute an output value came
    // from.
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
    // Without birthDate the attribute is left out rather than written empty.
    if (options.birthDate) {
        put(data, DCM_PatientBirthDate, *options.birthDate);
    }
    put(data, DCM_PatientSex, QStringLiteral("M"));
    put(data, DCM_PatientAge, QStringLiteral("058Y"));
}

void putStaff(DcmDataset& data, const TextWriter& put) {
    // The names contain ö and ß, so Latin-1 and UTF-8 images encode them differently.
    put(data, DCM_InstitutionName, QStringLiteral("St. J\u00f6rgen Klinik"));
    put(data, DCM_ReferringPhysicianName, QStringLiteral("Dr. Wei\u00df"));
    put(data, DCM_InstitutionalDepartmentName, QStringLiteral("Radiologie"));
    put(data, DCM_NameOfPhysiciansReadingStudy, QStringLiteral("Dr. Reader"));
    put(data, DCM_OperatorsName, QStringLiteral("Op^Erator"));
    put(data, DCM_PatientComments, QStringLiteral("claustrophobic"));
    put(data, DCM_RequestingPhysician, QStringLiteral("Dr. Request"));
    put(data, DCM_RequestingService, QStringLiteral("Ambulanz"));
}

// Series and instance numbering, geometry and the pixel description of a 12-bit CT.
void putImageDescription(DcmDataset& data, const CtImageOptions& options, const TextWriter& put) {
    put(data, DCM_StudyID, QStringLiteral("1"));
    put(data, DCM_SeriesNumber, QStringLiteral("2"));
    // InstanceNumber and the z of ImagePositionPatient both follow pixelSeed, so images written
    // with seeds 1, 2 and 3 form an ordered stack one unit apart, matching SliceThickness 1.
    put(data, DCM_InstanceNumber, QString::number(options.pixelSeed));
    put(data, DCM_SliceThickness, QStringLiteral("1"));
    put(data, DCM_ImagePositionPatient,
        QStringLiteral("0\\0\\") + QString::number(options.pixelSeed));
    put(data, DCM_ImageOrientationPatient, QStringLiteral("1\\0\\0\\0\\1\\0"));
    put(data, DCM_SamplesPerPixel, QStringLiteral("1"));
    put(data, DCM_PhotometricInterpretation, QStringLiteral("MONOCHROME2"));
    // Rows and Columns are cast to 16 bits, so the options must stay within 65535 to match the
    // pixel count ctPixels produces.
    data.putAndInsertUint16(DCM_Rows, Uint16(options.rows));
    data.putAndInsertUint16(DCM_Columns, Uint16(options.columns));
    put(data, DCM_PixelSpacing, QStringLiteral("0.7\\0.7"));
    // 16 bits allocated with 12 stored and high bit 11 describe the value range ctPixels produces;
    // PixelRepresentation 0 marks the samples as unsigned.
    data.putAndInsertUint16(DCM_BitsAllocated, 16);
    data.putAndInsertUint16(DCM_BitsStored, 12);
    data.putAndInsertUint16(DCM_HighBit, 11);
    data.putAndInsertUint16(DCM_PixelRepresentation, 0);
    put(data, DCM_WindowCenter, QStringLiteral("40"));
    put(data, DCM_WindowWidth, QStringLiteral("400"));
    put(data, DCM_RescaleIntercept, QStringLiteral("-1024"));
    put(data, DCM_RescaleSlope, QStringLiteral("1"));
}

// Private blocks at the top and inside sequence items one and two levels down.
void putPrivateAttributes(DcmDataset& data) {
    // Three groups at the top level, then groups 9 and 19 in the study reference and 29 two levels
    // down, each with its own secret text, so a test can see exactly which blocks survived.
    putPrivateBlock(data, 0x0009, "top secret 9");
    putPrivateBlock(data, 0x0019, "top secret 19");
    putPrivateBlock(data, 0x0029, "top secret 29");
    DcmItem* study = nullptr;
    // -2 appends a new item to the sequence; if that fails, the nested blocks are skipped and only
    // the top-level ones remain.
    if (data.findOrCreateSequenceItem(DCM_ReferencedStudySequence, study, -2).bad()) {
        return;
    }
    study->putAndInsertString(DCM_ReferencedSOPClassUID, UID_CTImageStorage);
    study->putAndInsertString(DCM_ReferencedSOPInstanceUID, encoded(newTestUid(), false).c_str());
    putPrivateBlock(*study, 0x0009, "nested secret 9");
    putPrivateBlock(*study, 0x0019, "nested secret 19");
    DcmItem* deeper = nullptr;
    if (study->findOrCreateSequenceItem(DCM_PurposeOfReferenceCodeSequence, deeper, -2).good()) {
        deeper->putAndInsertString(DCM_CodeValue, "121311");
        deeper->putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
        deeper->putAndInsertString(DCM_CodeMeaning, "Localizer");
        putPrivateBlock(*deeper, 0x0029, "deep secret 29");
    }
}

// Two further patient IDs, at the top or inside a referenced patient's item.
void putOtherPatientIds(DcmDataset& data, const CtImageOptions& options, const TextWriter& put) {
    // The IDs go at the top level unless otherPatientIdsNested is set and the
    // ReferencedPatientSequence item can be created; if creating it fails, they fall back to the
    // top level.
    DcmItem* holder = &data;
    if (options.otherPatientIdsNested &&
        data.findOrCreateSequenceItem(DCM_ReferencedPatientSequence, holder, -2).good()) {
        holder->putAndInsertString(DCM_ReferencedSOPClassUID,
                                   UID_RETIRED_DetachedPatientManagementSOPClass);
        holder->putAndInsertString(DCM_ReferencedSOPInstanceUID,
                                   encoded(newTestUid(), false).c_str());
    }
    // Each pass appends a new item, so the sequence holds two; for patientId "P1" they carry
    // "P1-ALT1" and "P1-ALT2".
    for (int i = 0; i < 2; ++i) {
        DcmItem* other = nullptr;
        if (holder->findOrCreateSequenceItem(DCM_OtherPatientIDsSequence, other, -2).good()) {
            put(*other, DCM_PatientID,
                options.patientId + QStringLiteral("-ALT") + QString::number(i + 1));
            put(*other, DCM_IssuerOfPatientID, QStringLiteral("Klinik"));
            put(*other, DCM_TypeOfPatientID, QStringLiteral("TEXT"));
            // These nested blocks are written only when private attributes are on, so an image
            // without private attributes has no private tags anywhere.
            if (options.privateAttributes) {
                putPrivateBlock(*other, 0x0029, "other id secret");
            }
        }
    }
}

void putPixelData(DcmDataset& data, const CtImageOptions& options) {
    // The generated vector holds rows times columns words, matching the Rows and Columns written
    // earlier.
    const std::vector<Uint16> pixels = ctPixels(options.rows, options.columns, options.pixelSeed);
    const OFCondition status =
        data.putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
    if (status.bad()) {
        throw std::runtime_error(std::string("test image: pixel data: ") + status.text());
    }
}

// implicitVr selects implicit little-endian; otherwise the file is explicit little-endian, which
// also records each element's VR.
void saveImage(DcmFileFormat& file, const QString& path, bool implicitVr) {
    const E_TransferSyntax syntax =
        implicitVr ? EXS_LittleEndianImplicit : EXS_LittleEndianExplicit;
    const OFCondition status =
        file.saveFile(OFFilename(QFile::encodeName(path).constData()), syntax);
    if (status.bad()) {
        throw std::runtime_error(std::string("test image: cannot write ") +
                                 QFile::encodeName(path).toStdString() + ": " + status.text());
    }
}

}  // namespace

WrittenImage writeCtImage(const QString& path, const CtImageOptions& options) {
    // All three UIDs are settled before any attribute is written, because putPatientAndStudy needs
    // the SOP instance UID.
    WrittenImage written;
    written.path = path;
    written.studyInstanceUid = uidOr(options.studyInstanceUid);
    written.seriesInstanceUid = uidOr(options.seriesInstanceUid);
    written.sopInstanceUid = uidOr(options.sopInstanceUid);

    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    const TextWriter put{options.utf8};
    putPatientAndStudy(data, options, written, put);
    if (options.staffAttributes) {
        putStaff(data, put);
    }
    // When the study and series UIDs are left out of the file, they are cleared in the result too,
    // so callers do not look for values the file lacks.
    if (options.studyAndSeriesUids) {
        put(data, DCM_StudyInstanceUID, written.studyInstanceUid);
        put(data, DCM_SeriesInstanceUID, written.seriesInstanceUid);
    } else {
        written.studyInstanceUid.clear();
        written.seriesInstanceUid.clear();
    }
    putImageDescription(data, options, put);
    if (options.privateAttributes) {
        putPrivateAttributes(data);
    }
    if (options.otherPatientIds) {
        putOtherPatientIds(data, options, put);
    }
    putPixelData(data, options);
    // extend runs last before saving, so it can add, replace or remove anything the steps above
    // wrote, including the pixel data.
    if (options.extend) {
        options.extend(data);
    }
    saveImage(file, path, options.implicitVr);
    return written;
}

namespace {

void putBytes(DcmItem& item, const DcmTagKey& key, QByteArray bytes, size_t multiple) {
    // Zero bytes are appended until the length divides by multiple; for "ABC" and 8 that gives 8
    // bytes.
    while (bytes.size() % qsizetype(multiple) != 0) {
        bytes.append('\0');
    }
    // The element is stored as UN whatever the tag's dictionary type is; insert with OFTrue
    // replaces an element with the same tag.
    auto* element = new DcmOtherByteOtherWord(DcmTag(key, EVR_UN));
    element->putUint8Array(reinterpret_cast<const Uint8*>(bytes.constData()),
                           unsigned(bytes.size()));
    item.insert(element, OFTrue);
}

// Low byte first, as explicit little-endian DICOM stores numbers.
void appendLittle16(QByteArray& bytes, quint16 value) {
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

void appendLittle32(QByteArray& bytes, quint32 value) {
    appendLittle16(bytes, quint16(value & 0xffff));
    appendLittle16(bytes, quint16(value >> 16));
}

// Writes an explicit-VR sequence header with two reserved bytes and undefined length, then opens
// its first item, also of undefined length, so whatever follows lies inside that item until
// delimiters close it.
void appendSequenceStart(QByteArray& bytes, quint16 group, quint16 element) {
    appendLittle16(bytes, group);
    appendLittle16(bytes, element);
    bytes.append("SQ\0\0", 4);
    appendLittle32(bytes, 0xffffffff);
    appendLittle16(bytes, 0xfffe);
    appendLittle16(bytes, 0xe000);
    appendLittle32(bytes, 0xffffffff);
}

// Only for VRs with a 2-byte length field, such as LO and PN; values must already have even
// length, as "HIDDEN" with 6 bytes does.
void appendShortElement(QByteArray& bytes, quint16 group, quint16 element, const char* vr,
                        const QByteArray& value) {
    appendLittle16(bytes, group);
    appendLittle16(bytes, element);
    bytes.append(vr, 2);
    appendLittle16(bytes, quint16(value.size()));
    bytes.append(value);
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("test file: cannot read " + path.toStdString());
    }
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("test file: cannot write " + path.toStdString());
    }
}

CtImageOptions smallPlainImage() {
    CtImageOptions options;
    // An 8x8 image without private blocks or extra patient IDs keeps the files edited byte by byte
    // below small and predictable.
    options.rows = options.columns = 8;
    options.privateAttributes = false;
    options.otherPatientIds = false;
    return options;
}

}  // namespace

// Returns whether a value was set; the value follows the tag's dictionary VR, so AE, CS and SH get
// at most the first 16 characters of marker, dates and times get fixed valid values, and numbers
// get "1.5" or "7".
bool putSampleValue(DcmItem& item, quint16 group, quint16 element, const QString& marker) {
    const DcmTagKey key(group, element);
    const QByteArray text = marker.toLatin1();
    const auto put = [&](const QByteArray& value) {
        return item.putAndInsertString(key, value.constData()).good();
    };
    switch (DcmTag(key).getEVR()) {
        case EVR_AE:
        case EVR_CS:
        case EVR_SH:
            return put(text.left(16));
        case EVR_LO:
        case EVR_LT:
        case EVR_PN:
        case EVR_ST:
        case EVR_UC:
        case EVR_UT:
            return put(text);
        case EVR_UR:
            return put("http://example.org/" + text);
        case EVR_DA:
            return put("20010203");
        case EVR_TM:
            return put("040506");
        case EVR_DT:
            return put("20010203040506");
        case EVR_AS:
            return put("041Y");
        case EVR_DS:
        case EVR_FL:
        case EVR_FD:
            return put("1.5");
        case EVR_IS:
        case EVR_US:
        case EVR_SS:
        case EVR_UL:
        case EVR_SL:
        case EVR_SV:
        case EVR_UV:
            return put("7");
        case EVR_UI:
            return put(newTestUid().toLatin1());
        // A sequence gets one new item holding PersonName with the marker, so the marker can still
        // be found one level down.
        case EVR_SQ: {
            DcmItem* child = nullptr;
            return item.findOrCreateSequenceItem(key, child, -2).good() &&
                   child->putAndInsertString(DCM_PersonName, text.constData()).good();
        }
        case EVR_AT:
            // AT values are not written; false tells the caller the tag was left out.
            return false;
        default:
            // Binary types, types the dictionary leaves open, and tags it does not know.
            putBytes(item, key, text, 8);
            return true;
    }
}

WrittenImage writeStructuredReport(const QString& path) {
    WrittenImage written{path, newTestUid(), newTestUid(), newTestUid()};
    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    const std::pair<DcmTagKey, QByteArray> values[] = {
        {DCM_SpecificCharacterSet, "ISO_IR 100"},
        {DCM_SOPClassUID, UID_BasicTextSRStorage},
        {DCM_SOPInstanceUID, written.sopInstanceUid.toLatin1()},
        {DCM_StudyInstanceUID, written.studyInstanceUid.toLatin1()},
        {DCM_SeriesInstanceUID, written.seriesInstanceUid.toLatin1()},
        {DCM_StudyTime, "101530"},
        {DCM_AccessionNumber, "ACC7"},
        {DCM_Modality, "SR"},
        {DCM_Manufacturer, "Test Factory"},
        {DCM_ReferringPhysicianName, "Dr. Sender"},
        {DCM_PatientName, "Report^Patient"},
        {DCM_PatientID, "PAT-SR"},
        {DCM_PatientBirthDate, "19700101"},
        {DCM_PatientSex, "F"},
        {DCM_StudyID, "1"},
        {DCM_SeriesNumber, "1"},
        {DCM_InstanceNumber, "1"},
        {DCM_ContentDate, "20240201"},
        {DCM_ContentTime, "093000"},
        {DCM_ValueType, "CONTAINER"},
        {DCM_ContinuityOfContent, "SEPARATE"},
        {DCM_CompletionFlag, "COMPLETE"},
        {DCM_VerificationFlag, "UNVERIFIED"},
    };
    // Every value goes through putText as Latin-1, matching ISO_IR 100, so any rejected value
    // throws.
    for (const auto& [tag, value] : values) {
        putText(data, tag, QString::fromLatin1(value), false);
    }
    // These two sequences are present but hold no items.
    data.insertEmptyElement(DCM_ReferencedPerformedProcedureStepSequence);
    data.insertEmptyElement(DCM_PerformedProcedureCodeSequence);
    DcmItem* title = nullptr;
    // -2 creates each code item fresh: the report title sits at the top level, and the single
    // content item carries its own concept name one level down.
    data.findOrCreateSequenceItem(DCM_ConceptNameCodeSequence, title, -2);
    title->putAndInsertString(DCM_CodeValue, "11528-7");
    title->putAndInsertString(DCM_CodingSchemeDesignator, "LN");
    title->putAndInsertString(DCM_CodeMeaning, "Radiology Report");
    DcmItem* content = nullptr;
    data.findOrCreateSequenceItem(DCM_ContentSequence, content, -2);
    content->putAndInsertString(DCM_RelationshipType, "CONTAINS");
    content->putAndInsertString(DCM_ValueType, "TEXT");
    content->putAndInsertString(DCM_TextValue, "No findings.");
    DcmItem* textConcept = nullptr;
    content->findOrCreateSequenceItem(DCM_ConceptNameCodeSequence, textConcept, -2);
    textConcept->putAndInsertString(DCM_CodeValue, "121071");
    textConcept->putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
    textConcept->putAndInsertString(DCM_CodeMeaning, "Finding");
    const OFCondition status =
        file.saveFile(OFFilename(QFile::encodeName(path).constData()), EXS_LittleEndianExplicit);
    if (status.bad()) {
        throw std::runtime_error("test report: cannot write " + path.toStdString());
    }
    return written;
}

// Appends a chain of sequences depth levels deep after the pixel data as raw bytes: one outer
// sequence, then depth-1 (0040,A730) sequences, each inside the item of the one before, then depth
// closing pairs. For depth 3 that is three sequence starts followed by three closing pairs.
void writeNestedSequences(const QString& path, int depth) {
    writeCtImage(path, smallPlainImage());
    QByteArray nested;
    // Digital Signatures Sequence sorts after the pixel data, so the file stays in tag order.
    appendSequenceStart(nested, 0xfffa, 0xfffa);
    for (int level = 1; level < depth; ++level) {
        appendSequenceStart(nested, 0x0040, 0xa730);
    }
    // Each pair closes one item (FFFE,E00D) and then its sequence (FFFE,E0DD), innermost first,
    // both with zero length.
    for (int level = 0; level < depth; ++level) {
        appendLittle16(nested, 0xfffe);
        appendLittle16(nested, 0xe00d);
        appendLittle32(nested, 0);
        appendLittle16(nested, 0xfffe);
        appendLittle16(nested, 0xe0dd);
        appendLittle32(nested, 0);
    }
    // The file is rewritten as its old bytes plus the chain, so DCMTK never parses the chain while
    // writing and any depth can be produced.
    writeBytes(path, readBytes(path) + nested);
}

// Puts a private element and a patient name inside the file meta header and writes a patient name
// into the preamble, both places outside the dataset.
void writeIdentityInMetaHeader(const QString& path) {
    writeCtImage(path, smallPlainImage());
    QByteArray bytes = readBytes(path);
    // The meta header starts at 132 with its group length: tag, "UL", length 4, value.
    const auto groupLength = [&bytes] {
        const auto* value = reinterpret_cast<const uchar*>(bytes.constData() + 140);
        return quint32(value[0]) | quint32(value[1]) << 8 | quint32(value[2]) << 16 |
               quint32(value[3]) << 24;
    };
    // These checks confirm the preamble, the magic and a group-length element in explicit VR
    // before any offset is trusted.
    if (bytes.size() < 144 || bytes.mid(128, 4) != "DICM" ||
        bytes.mid(132, 6) != QByteArray("\x02\0\0\0UL", 6)) {
        throw std::runtime_error("test file: unexpected meta header in " + path.toStdString());
    }
    QByteArray hidden;
    appendShortElement(hidden, 0x0009, 0x1010, "LO", "HIDDEN");
    appendShortElement(hidden, 0x0010, 0x0010, "PN", "Secret^Patient");
    // The group length counts the meta elements after itself, so 144 plus it is where the meta
    // header ends and the dataset begins; the new elements go there, still inside the header.
    const quint32 length = groupLength();
    bytes.insert(144 + qsizetype(length), hidden);
    QByteArray newLength;
    // The two new elements take 8+6 and 8+14 bytes, so the group length grows by 36 and the header
    // boundary stays right.
    appendLittle32(newLength, length + quint32(hidden.size()));
    bytes.replace(140, 4, newLength);
    // The first 23 preamble bytes are overwritten in place, so the file length and every offset
    // stay as they were.
    bytes.replace(0, 23, "PREAMBLE Secret^Patient");
    writeBytes(path, bytes);
}

// Results are keyed by SOP instance UID: when two files share one, only the later file's identity
// is kept, and absent attributes stay empty strings.
std::map<QString, ImageIdentity> identitiesIn(const QStringList& files) {
    std::map<QString, ImageIdentity> result;
    for (const QString& path : files) {
        DcmFileFormat file;
        if (file.loadFile(OFFilename(QFile::encodeName(path).constData())).bad()) {
            throw std::runtime_error("unreadable DICOM file " + path.toStdString());
        }
        DcmDataset& data = *file.getDataset();
        OFString sop, name, id, study;
        data.findAndGetOFString(DCM_SOPInstanceUID, sop);
        data.findAndGetOFString(DCM_PatientName, name);
        data.findAndGetOFString(DCM_PatientID, id);
        data.findAndGetOFString(DCM_StudyInstanceUID, study);
        result[QString::fromLatin1(sop.c_str())] = {QString::fromLatin1(name.c_str()),
                                                    QString::fromLatin1(id.c_str()),
                                                    QString::fromLatin1(study.c_str())};
    }
    return result;
}

QStringList dcmFilesIn(const QString& folder) {
    QStringList files;
    // Only regular files matching *.dcm directly in folder are listed; subfolders are not
    // searched, and each path is built with '/'.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files)) {
        files << folder + u'/' + name;
    }
    return files;
}

}  // namespace quillbox::test
