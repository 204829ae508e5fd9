/*
 * Builds small DICOM files with DCMTK for tests: a Comprehensive SR that points at a given image,
 * and an RT Plan that points at a structure set. Both share fixed patient, study and institution
 * values. The helpers put strings, append sequence items and save as explicit little endian, and
 * each throws std::runtime_error when DCMTK reports a failure, so a document stopped midway is
 * never saved. Each writer returns a WrittenImage holding the path and the UIDs given to the file.
 */
#include "kit/ReferencingDicom.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QFile>
#include <stdexcept>
#include <utility>

namespace quillbox::test {
namespace {

using Values = std::initializer_list<std::pair<DcmTagKey, QString>>;

// Values are converted to Latin-1 to match the ISO_IR 100 set declared by putPatientAndStudy, and
// toLatin1 replaces characters outside it. The loop stops at the first tag DCMTK rejects and names
// it in the exception.
void put(DcmItem& item, Values values) {
    for (const auto& [tag, value] : values) {
        if (item.putAndInsertString(tag, value.toLatin1().constData()).bad()) {
            throw std::runtime_error("test document: cannot put " +
                                     std::string(tag.toString().c_str()));
        }
    }
}

// findOrCreateSequenceItem creates the sequence on the first call, so later calls on the same tag
// append items after the earlier ones.
DcmItem& newItem(DcmItem& parent, const DcmTagKey& sequence) {
    DcmItem* item = nullptr;
    // -2: a new item at the end.
    if (parent.findOrCreateSequenceItem(sequence, item, -2).bad() || item == nullptr) {
        throw std::runtime_error("test document: cannot add a sequence item");
    }
    return *item;
}

// Gives any written document its top-level identity from written's UIDs. SOP Class, Modality and
// the rest are added by each caller afterwards.
void putPatientAndStudy(DcmItem& data, const WrittenImage& written, const QString& patientName) {
    put(data, {{DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 100")},
               {DCM_SOPInstanceUID, written.sopInstanceUid},
               {DCM_StudyInstanceUID, written.studyInstanceUid},
               {DCM_SeriesInstanceUID, written.seriesInstanceUid},
               {DCM_StudyDate, QStringLiteral("20240201")},
               {DCM_StudyTime, QStringLiteral("093000")},
               {DCM_AccessionNumber, QStringLiteral("ACC9")},
               {DCM_ReferringPhysicianName, QStringLiteral("Sender^Doctor")},
               {DCM_PatientName, patientName},
               {DCM_PatientID, QStringLiteral("PAT-REF")},
               {DCM_PatientBirthDate, QStringLiteral("19700101")},
               {DCM_PatientSex, QStringLiteral("F")},
               {DCM_StudyID, QStringLiteral("1")},
               {DCM_SeriesNumber, QStringLiteral("1")},
               {DCM_InstanceNumber, QStringLiteral("1")},
               {DCM_Manufacturer, QStringLiteral("Test Factory")},
               {DCM_InstitutionName, QStringLiteral("North Hospital")},
               {DCM_InstitutionalDepartmentName, QStringLiteral("Radiotherapy")}});
}

// Study, then series, then instance: the nesting of a hierarchical reference.
void putImageReference(DcmItem& item, const WrittenImage& image) {
    // The study UID sits in item itself, the series UID in a nested item, and the SOP instance one
    // level deeper. The referenced SOP class is fixed to CT Image Storage.
    put(item, {{DCM_StudyInstanceUID, image.studyInstanceUid}});
    DcmItem& series = newItem(item, DCM_ReferencedSeriesSequence);
    put(series, {{DCM_SeriesInstanceUID, image.seriesInstanceUid}});
    DcmItem& instance = newItem(series, DCM_ReferencedSOPSequence);
    put(instance, {{DCM_ReferencedSOPClassUID, QString::fromLatin1(UID_CTImageStorage)},
                   {DCM_ReferencedSOPInstanceUID, image.sopInstanceUid}});
}

// QFile::encodeName turns the path into the local 8-bit file-name encoding, so non-ASCII paths
// reach DCMTK as the file system expects.
void save(DcmFileFormat& file, const QString& path) {
    if (file.saveFile(OFFilename(QFile::encodeName(path).constData()), EXS_LittleEndianExplicit)
            .bad()) {
        throw std::runtime_error("test document: cannot write " + path.toStdString());
    }
}

}  // namespace

WrittenImage writeReportReferring(const QString& path, const WrittenImage& image,
                                  const QString& patientName) {
    // The report shares image's study UID but gets a new series UID and a new SOP Instance UID.
    WrittenImage written{path, image.studyInstanceUid, newTestUid(), newTestUid()};
    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    putPatientAndStudy(data, written, patientName);
    put(data, {{DCM_SOPClassUID, QString::fromLatin1(UID_ComprehensiveSRStorage)},
               {DCM_Modality, QStringLiteral("SR")},
               {DCM_FrameOfReferenceUID, newTestUid()},
               {DCM_ContentDate, QStringLiteral("20240201")},
               {DCM_ContentTime, QStringLiteral("093000")},
               {DCM_ValueType, QStringLiteral("CONTAINER")},
               {DCM_ContinuityOfContent, QStringLiteral("SEPARATE")},
               {DCM_CompletionFlag, QStringLiteral("COMPLETE")},
               {DCM_VerificationFlag, QStringLiteral("UNVERIFIED")}});
    // The same three-level reference is written twice, each time into a new item of a different
    // top-level sequence.
    putImageReference(newItem(data, DCM_PredecessorDocumentsSequence), image);
    putImageReference(newItem(data, DCM_CurrentRequestedProcedureEvidenceSequence), image);
    DcmItem& step = newItem(data, DCM_ReferencedPerformedProcedureStepSequence);
    // This item holds a second Institution Name, one level below the top-level one, so institution
    // data also appears inside a sequence.
    put(step, {{DCM_ReferencedSOPClassUID, QStringLiteral("1.2.840.10008.3.1.2.3.3")},
               {DCM_ReferencedSOPInstanceUID, newTestUid()},
               {DCM_InstitutionName, QStringLiteral("North Hospital")}});
    // Adds the sequence with no items, so the dataset holds an empty sequence instead of lacking
    // the tag.
    data.insertEmptyElement(DCM_PerformedProcedureCodeSequence);
    // The document title is a LOINC code, scheme designator LN.
    DcmItem& title = newItem(data, DCM_ConceptNameCodeSequence);
    put(title, {{DCM_CodeValue, QStringLiteral("11528-7")},
                {DCM_CodingSchemeDesignator, QStringLiteral("LN")},
                {DCM_CodeMeaning, QStringLiteral("Radiology Report")}});
    save(file, path);
    return written;
}

WrittenImage writeRtPlan(const QString& path, const QString& patientName,
                         const QString& structureSetUid, const QString& frameOfReference) {
    // The plan gets new study, series and instance UIDs. Only the structure set UID and the frame
    // of reference come from the caller.
    WrittenImage written{path, newTestUid(), newTestUid(), newTestUid()};
    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    putPatientAndStudy(data, written, patientName);
    put(data, {{DCM_SOPClassUID, QString::fromLatin1(UID_RTPlanStorage)},
               {DCM_Modality, QStringLiteral("RTPLAN")},
               {DCM_FrameOfReferenceUID, frameOfReference},
               {DCM_RTPlanLabel, QStringLiteral("PLAN1")},
               {DCM_RTPlanDate, QStringLiteral("20240201")},
               {DCM_RTPlanTime, QStringLiteral("093000")},
               {DCM_RTPlanGeometry, QStringLiteral("PATIENT")}});
    DcmItem& structureSet = newItem(data, DCM_ReferencedStructureSetSequence);
    put(structureSet, {{DCM_ReferencedSOPClassUID, QString::fromLatin1(UID_RTStructureSetStorage)},
                       {DCM_ReferencedSOPInstanceUID, structureSetUid}});
    // Appends two Beam Sequence items, numbered 1 and 2 and named "Beam 1" and "Beam 2". Each one
    // repeats the institution, department and manufacturer one level below the top.
    for (const char* number : {"1", "2"}) {
        DcmItem& beam = newItem(data, DCM_BeamSequence);
        put(beam, {{DCM_BeamNumber, QString::fromLatin1(number)},
                   {DCM_BeamName, QStringLiteral("Beam ") + QString::fromLatin1(number)},
                   {DCM_BeamType, QStringLiteral("STATIC")},
                   {DCM_RadiationType, QStringLiteral("PHOTON")},
                   {DCM_TreatmentMachineName, QStringLiteral("LINAC1")},
                   {DCM_Manufacturer, QStringLiteral("Beam Maker")},
                   {DCM_InstitutionName, QStringLiteral("North Hospital")},
                   {DCM_InstitutionalDepartmentName, QStringLiteral("Radiotherapy")},
                   {DCM_NumberOfControlPoints, QStringLiteral("0")}});
    }
    // save throws if writing fails, so reaching the return means DCMTK wrote the file to path.
    save(file, path);
    return written;
}

}  // namespace quillbox::test
