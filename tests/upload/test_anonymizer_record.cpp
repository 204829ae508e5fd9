// What an anonymized copy states about its de-identification, and which images the anonymizer
// leaves out or changes beyond its tables.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

}  // namespace
}  // namespace quillbox
