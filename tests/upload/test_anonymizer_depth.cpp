// References and institutions inside sequences: a copy's references still name the copies of
// the images they named, no original UID is left at any depth, and no institution either.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <gtest/gtest.h>

#include <QDir>
#include <set>
#include <string>

#include "AnonymizerTestKit.h"
#include "kit/ReferencingDicom.h"

namespace quillbox {
namespace {

using namespace anonymizer_test;

const QString kPatient = QStringLiteral("Depth^Patient");

// Every UID value at every depth, well-known ones of the standard (classes, transfer
// syntaxes, coding schemes) aside: they name no patient.
void collectUids(DcmItem& item, std::set<std::string>& out) {
    for (unsigned long i = 0; i < item.card(); ++i) {
        DcmElement* element = item.getElement(i);
        if (element->ident() == EVR_SQ) {
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long k = 0; k < sequence->card(); ++k) {
                collectUids(*sequence->getItem(k), out);
            }
        } else if (element->ident() == EVR_UI) {
            OFString value;
            element->getOFStringArray(value);
            if (!value.empty() && value.compare(0, 14, "1.2.840.10008.") != 0) {
                out.insert(value.c_str());
            }
        }
    }
}

std::set<std::string> uidsIn(const QString& path) {
    DicomFile file(path);
    EXPECT_TRUE(file.loaded()) << path.toStdString();
    std::set<std::string> uids;
    if (file.loaded()) {
        collectUids(file.data(), uids);
    }
    return uids;
}

// The item `index` of a sequence in `item`, or nullptr.
DcmItem* itemOf(DcmItem* item, const DcmTagKey& sequence, unsigned long index = 0) {
    DcmItem* found = nullptr;
    if (item == nullptr || item->findAndGetSequenceItem(sequence, found, long(index)).bad()) {
        return nullptr;
    }
    return found;
}

std::string textOf(DcmItem* item, const DcmTagKey& tag) {
    return item == nullptr ? "<no item>" : DicomFile::textIn(*item, tag);
}

class AnonymizerDepth : public Anonymizer {
  protected:
    AnonymizeOutcome copyOf(const QString& input) {
        return anonymizeDicomFile(input, anonymizeOptions(kit.context()));
    }
};

// An image, a report that refers to it (study, series and instance, two sequences deep) and
// an RT plan, under both profiles (the report only where it is sent: the Basic profile
// leaves reports out). No original UID survives at any depth, and the report's references
// name the copy of the image, UID for UID.
TEST_F(AnonymizerDepth, ReferencesAtEveryDepthNameTheCopiesTheyNamed) {
    test::CtImageOptions options = smallImage();
    options.patientName = kPatient;
    const test::WrittenImage image = test::writeCtImage(scratch(QStringLiteral("ct.dcm")), options);
    const QString report =
        test::writeReportReferring(scratch(QStringLiteral("sr.dcm")), image, kPatient).path;
    const QString plan = test::writeRtPlan(scratch(QStringLiteral("plan.dcm")), kPatient,
                                           test::newTestUid(), test::newTestUid())
                             .path;
    std::set<std::string> originals;
    for (const QString& input : {image.path, report, plan}) {
        const std::set<std::string> uids = uidsIn(input);
        originals.insert(uids.begin(), uids.end());
    }
    ASSERT_GE(originals.size(), 12u);

    struct Case {
        const char* profile;
        bool reportSent;
    };
    for (const Case& c : {Case{"", true}, Case{"Basic", false}}) {
        SCOPED_TRACE(c.profile);
        kit.settings.DeidentificationProfile = QString::fromLatin1(c.profile);
        const AnonymizeOutcome imageCopy = copyOf(image.path);
        const AnonymizeOutcome reportCopy = copyOf(report);
        const AnonymizeOutcome planCopy = copyOf(plan);
        ASSERT_FALSE(imageCopy.path.isEmpty());
        ASSERT_FALSE(planCopy.path.isEmpty());
        ASSERT_EQ(!reportCopy.path.isEmpty(), c.reportSent);

        for (const QString& copy : {imageCopy.path, reportCopy.path, planCopy.path}) {
            if (copy.isEmpty()) {
                continue;
            }
            for (const std::string& uid : uidsIn(copy)) {
                EXPECT_EQ(originals.count(uid), 0u)
                    << QDir(copy).dirName().toStdString() << " keeps the original UID " << uid;
            }
        }
        if (!c.reportSent) {
            continue;
        }
        DicomFile target(imageCopy.path);
        DicomFile referring(reportCopy.path);
        ASSERT_TRUE(target.loaded() && referring.loaded());
        for (const DcmTagKey& sequence :
             {DCM_PredecessorDocumentsSequence, DCM_CurrentRequestedProcedureEvidenceSequence}) {
            DcmItem* study = itemOf(&referring.data(), sequence);
            DcmItem* series = itemOf(study, DCM_ReferencedSeriesSequence);
            DcmItem* instance = itemOf(series, DCM_ReferencedSOPSequence);
            EXPECT_EQ(textOf(study, DCM_StudyInstanceUID), target.text(DCM_StudyInstanceUID));
            EXPECT_EQ(textOf(series, DCM_SeriesInstanceUID), target.text(DCM_SeriesInstanceUID));
            EXPECT_EQ(textOf(instance, DCM_ReferencedSOPInstanceUID),
                      target.text(DCM_SOPInstanceUID));
        }
    }
}

// Institution and department keep nothing of the source inside items, as at the top, under
// both profiles; other values of the items (the beam's name) stay.
TEST_F(AnonymizerDepth, InstitutionsAreEmptiedInsideItemsAsAtTheTop) {
    test::CtImageOptions options = smallImage();
    options.patientName = kPatient;
    const test::WrittenImage image = test::writeCtImage(scratch(QStringLiteral("ct.dcm")), options);
    const QString report =
        test::writeReportReferring(scratch(QStringLiteral("sr.dcm")), image, kPatient).path;
    const QString plan = test::writeRtPlan(scratch(QStringLiteral("plan.dcm")), kPatient,
                                           test::newTestUid(), test::newTestUid())
                             .path;
    for (const char* profile : {"", "Basic"}) {
        SCOPED_TRACE(profile);
        kit.settings.DeidentificationProfile = QString::fromLatin1(profile);
        DicomFile copy(copyOf(plan).path);
        ASSERT_TRUE(copy.loaded());
        EXPECT_EQ(copy.text(DCM_InstitutionName), "");
        for (unsigned long beam = 0; beam < 2; ++beam) {
            DcmItem* item = itemOf(&copy.data(), DCM_BeamSequence, beam);
            ASSERT_NE(item, nullptr);
            for (const DcmTagKey& tag : {DCM_InstitutionName, DCM_InstitutionalDepartmentName}) {
                // Emptied; under Basic removed or given the profile's dummy, as it says.
                const std::string value = textOf(item, tag);
                EXPECT_TRUE(value.empty() || value == "<absent>" || value == "ANONYMIZED")
                    << tagName(tag) << " in beam " << beam << ": " << value;
            }
            EXPECT_EQ(textOf(item, DCM_BeamName), "Beam " + std::to_string(beam + 1));
        }
    }
    kit.settings.DeidentificationProfile.clear();
    DicomFile reportCopy(copyOf(report).path);
    ASSERT_TRUE(reportCopy.loaded());
    DcmItem* step = itemOf(&reportCopy.data(), DCM_ReferencedPerformedProcedureStepSequence);
    EXPECT_EQ(textOf(step, DCM_InstitutionName), "");
}

}  // namespace
}  // namespace quillbox
