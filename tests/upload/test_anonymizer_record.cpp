// What an anonymized copy states about its de-identification, and which images the anonymizer
// leaves out or changes beyond its tables.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <vector>

#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "upload/DicomAnonymizer.h"
#include "upload/DicomAnonymizerMethod.h"

namespace quillbox {
namespace {

// A written copy, loaded for looking at.
class Copy {
  public:
    explicit Copy(const QString& path) {
        loaded_ = !path.isEmpty() &&
                  file_.loadFile(OFFilename(QFile::encodeName(path).constData())).good();
    }
    bool loaded() const { return loaded_; }
    DcmDataset& data() { return *file_.getDataset(); }
    // The whole value without padding; "<absent>" when the attribute is missing.
    std::string text(const DcmTagKey& tag) {
        if (!data().tagExists(tag)) {
            return "<absent>";
        }
        OFString value;
        data().findAndGetOFStringArray(tag, value);
        return value.c_str();
    }
    // "value/scheme/meaning" of each item of a code sequence.
    std::vector<std::string> codes(const DcmTagKey& sequenceTag) {
        std::vector<std::string> result;
        DcmSequenceOfItems* sequence = nullptr;
        if (data().findAndGetSequence(sequenceTag, sequence).bad() || sequence == nullptr) {
            return result;
        }
        for (unsigned long i = 0; i < sequence->card(); ++i) {
            OFString value, scheme, meaning;
            DcmItem* item = sequence->getItem(i);
            item->findAndGetOFString(DCM_CodeValue, value);
            item->findAndGetOFString(DCM_CodingSchemeDesignator, scheme);
            item->findAndGetOFString(DCM_CodeMeaning, meaning);
            result.push_back(std::string(value.c_str()) + "/" + scheme.c_str() + "/" +
                             meaning.c_str());
        }
        return result;
    }

  private:
    DcmFileFormat file_;
    bool loaded_ = false;
};

class AnonymizerRecord : public ::testing::Test {
  protected:
    void SetUp() override { kit.values.UserName = QStringLiteral("sender@example.org"); }

    QString source(const QString& name, test::CtImageOptions options = {}) {
        options.rows = options.columns = 8;
        return test::writeCtImage(QDir(kit.home.scratch()).filePath(name), options).path;
    }
    AnonymizeOutcome anonymize(const QString& input) {
        return anonymizeDicomFile(input, anonymizeOptions(kit.context()));
    }

    test::SessionKit kit;
};

TEST_F(AnonymizerRecord, EveryCopySaysThatAndHowItWasDeidentified) {
    test::CtImageOptions options;
    // A source that went through another de-identification before: its statements go.
    options.extend = [](DcmItem& data) {
        data.putAndInsertString(DCM_PatientIdentityRemoved, "NO");
        data.putAndInsertString(DCM_DeidentificationMethod, "someone else's method");
        DcmItem* item = nullptr;
        data.findOrCreateSequenceItem(DCM_DeidentificationMethodCodeSequence, item, -2);
        item->putAndInsertString(DCM_CodeValue, "999999");
    };
    const QString input = source(QStringLiteral("ct.dcm"), options);
    const std::string basic = "113100/DCM/Basic Application Confidentiality Profile";
    struct Case {
        const char* profile;
        const char* options;
        std::string method;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"", "RetainUIDs", kOwnMethodText, {}},  // the options belong to Basic only
        {"Basic", "", "Basic Application Confidentiality Profile", {basic}},
        {"Basic",
         "RetainLongitudinalFullDates,RetainUIDs",
         "Basic Application Confidentiality Profile\\Retain UIDs Option\\Retain Longitudinal "
         "Temporal Information Full Dates Option",
         {basic, "113110/DCM/Retain UIDs Option",
          "113106/DCM/Retain Longitudinal Temporal Information Full Dates Option"}},
    };
    for (const Case& c : cases) {
        kit.settings.DeidentificationProfile = QString::fromLatin1(c.profile);
        kit.settings.DeidentificationOptions = QString::fromLatin1(c.options);
        Copy copy(anonymize(input).path);
        ASSERT_TRUE(copy.loaded()) << c.profile;
        EXPECT_EQ(copy.text(DCM_PatientIdentityRemoved), "YES") << c.profile;
        EXPECT_EQ(copy.text(DCM_DeidentificationMethod), c.method) << c.profile;
        EXPECT_EQ(copy.codes(DCM_DeidentificationMethodCodeSequence), c.codes)
            << c.profile << " " << c.options;
    }
    EXPECT_LE(std::string(kOwnMethodText).size(), 64u);  // one LO value
}

// Attributes the rules keep lose a value that spells the patient's ID or name (sites copy the
// ID into the Study ID); words that merely begin alike, and codes, stay.
TEST_F(AnonymizerRecord, KeptValuesThatSpellThePatientsIdOrNameAreEmptied) {
    test::CtImageOptions options;
    options.patientId = QStringLiteral("1CT1");
    options.patientName = QStringLiteral("Doe^Jane");
    struct Case {
        DcmTagKey tag;
        const char* value;
        bool emptied;
    };
    const Case cases[] = {
        {DCM_StudyID, "1CT1", true},
        {DCM_StudyDescription, "CT head for DOE", true},
        {DCM_SeriesDescription, "jane", true},
        {DCM_ImageComments, "follow-up of 1ct1, see prior", true},
        {DCM_ProtocolName, "Doeppler 1CT12", false},
        {DCM_PerformedProcedureStepDescription, "Abdomen", false},
        {DCM_BodyPartExamined, "DOE", false},  // a code string, not a text
    };
    options.extend = [&cases](DcmItem& data) {
        DcmItem* request = nullptr;
        data.findOrCreateSequenceItem(DCM_RequestAttributesSequence, request, -2);
        request->putAndInsertString(DCM_RequestedProcedureDescription, "Jane Doe");
        request->putAndInsertString(DCM_RequestedProcedureID, "RP7");
        for (const Case& c : cases) {
            data.putAndInsertString(c.tag, c.value);
        }
    };
    Copy copy(anonymize(source(QStringLiteral("ct.dcm"), options)).path);
    ASSERT_TRUE(copy.loaded());
    for (const Case& c : cases) {
        EXPECT_EQ(copy.text(c.tag), c.emptied ? "" : c.value) << DcmTag(c.tag).getTagName();
    }
    DcmItem* request = nullptr;
    ASSERT_TRUE(copy.data().findAndGetSequenceItem(DCM_RequestAttributesSequence, request).good());
    OFString description, id;
    EXPECT_TRUE(request->findAndGetOFString(DCM_RequestedProcedureDescription, description).good());
    EXPECT_EQ(std::string(description.c_str()), "");
    request->findAndGetOFString(DCM_RequestedProcedureID, id);
    EXPECT_EQ(std::string(id.c_str()), "RP7");
}

// An image of another SOP class and modality, with Burned In Annotation as given (nullptr:
// absent).
test::CtImageOptions kindOfImage(const char* sopClass, const char* modality, const char* burnedIn) {
    test::CtImageOptions options;
    options.extend = [=](DcmItem& data) {
        data.putAndInsertString(DCM_SOPClassUID, sopClass);
        data.putAndInsertString(DCM_Modality, modality);
        if (burnedIn != nullptr) {
            data.putAndInsertString(DCM_BurnedInAnnotation, burnedIn);
        }
    };
    return options;
}

// Which images are left out rather than copied: what their pixels may show (stated, or
// likely for the kind of image), and structured reports the Basic profile cannot clean.
TEST_F(AnonymizerRecord, LeavesOutWhatItCannotMakeAnonymousAndSaysWhy) {
    const auto image = [this](const char* name, const char* sopClass, const char* modality,
                              const char* burnedIn) {
        return source(QString::fromLatin1(name), kindOfImage(sopClass, modality, burnedIn));
    };
    const char* ct = UID_CTImageStorage;
    const QString plainCt = image("ct.dcm", ct, "CT", nullptr);
    const QString statedCt = image("ct-yes.dcm", ct, "CT", "YES");
    const QString ultrasound = image("us.dcm", UID_UltrasoundImageStorage, "US", nullptr);
    const QString cleanUltrasound = image("us-no.dcm", UID_UltrasoundImageStorage, "US", "NO");
    const QString capture = image("sc.dcm", UID_SecondaryCaptureImageStorage, "CT", nullptr);
    const QString document = image("doc.dcm", ct, "DOC", nullptr);
    const QString report =
        test::writeStructuredReport(QDir(kit.home.scratch()).filePath(QStringLiteral("sr.dcm")))
            .path;
    struct Case {
        QString input;
        const char* profile;
        const char* burnedInSetting;
        CopyRefusal expected;
    };
    const Case cases[] = {
        {plainCt, "", "Refuse", CopyRefusal::None},
        {statedCt, "", "Refuse", CopyRefusal::BurnedIn},
        {statedCt, "", "send", CopyRefusal::None},
        {ultrasound, "", "Refuse", CopyRefusal::BurnedIn},
        {ultrasound, "Basic", "", CopyRefusal::BurnedIn},  // unset: refused
        {cleanUltrasound, "", "Refuse", CopyRefusal::None},
        {capture, "", "Refuse", CopyRefusal::BurnedIn},
        {document, "", "Refuse", CopyRefusal::BurnedIn},
        {report, "", "Refuse", CopyRefusal::None},
        {report, "Basic", "Send", CopyRefusal::NotCleanable},
    };
    for (const Case& c : cases) {
        kit.settings.DeidentificationProfile = QString::fromLatin1(c.profile);
        kit.settings.BurnedInAnnotation = QString::fromLatin1(c.burnedInSetting);
        const AnonymizeOutcome outcome = anonymize(c.input);
        const std::string where =
            QFileInfo(c.input).fileName().toStdString() + " " + c.profile + " " + c.burnedInSetting;
        EXPECT_EQ(outcome.refusal, c.expected) << where;
        if (c.expected == CopyRefusal::None) {
            EXPECT_FALSE(outcome.path.isEmpty()) << where;
            continue;
        }
        EXPECT_TRUE(outcome.path.isEmpty()) << where;
        ASSERT_TRUE(outcome.error.has_value()) << where;
        if (c.expected == CopyRefusal::BurnedIn) {
            EXPECT_EQ(outcome.error->description,
                      QStringLiteral("may show the patient's identity in the image"));
        } else {
            EXPECT_TRUE(outcome.error->description.contains(QStringLiteral("structured report")));
        }
    }
}

}  // namespace
}  // namespace quillbox
