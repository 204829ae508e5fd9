// The Basic profile and its options, and the settings that choose them.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <set>
#include "core/OperationBoundary.h"
#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "kit/StandInViewerFixture.h"
#include "platform/DicomFileCheck.h"
#include "upload/AnonymizeQueue.h"
#include "upload/DicomAnonymizer.h"

#include "AnonymizerTestKit.h"

namespace quillbox {
namespace {

using namespace anonymizer_test;

// Every attribute of the confidentiality table with a sample value, at the top level and
// inside an item of a sequence the table does not name. Meta header and DICOMDIR groups have
// no place in a data set.
void fillEveryTableAttribute(DcmItem& data) {
    DcmItem* nested = nullptr;
    ASSERT_TRUE(
        data.findOrCreateSequenceItem(DCM_PerformedProtocolCodeSequence, nested, -2).good());
    for (const ProfileRule& rule : profileRules()) {
        if (rule.group <= 0x0004) {
            continue;
        }
        const quint16 group = rule.groupMask == 0xFFFF ? rule.group : quint16(rule.group + 2);
        const quint16 element = rule.elementMask == 0 ? 0x3000 : rule.element;
        const QString marker =
            QStringLiteral("QBX%1").arg(group * 65536u + element, 8, 16, QLatin1Char('0'));
        test::putSampleValue(data, group, element, marker);
        test::putSampleValue(*nested, group, element, marker);
    }
}

// A value to compare: absent, empty, or its text (a sequence spelled out item by item).
std::optional<std::string> fingerprint(DcmItem& item, const DcmTagKey& tag) {
    DcmElement* element = nullptr;
    if (item.findAndGetElement(tag, element).bad() || element == nullptr) {
        return std::nullopt;
    }
    if (element->ident() != EVR_SQ) {
        OFString value;
        element->getOFStringArray(value);
        return std::string(value.c_str());
    }
    auto* sequence = static_cast<DcmSequenceOfItems*>(element);
    std::string text;
    for (unsigned long i = 0; i < sequence->card(); ++i) {
        text += "[";
        DcmItem* child = sequence->getItem(i);
        for (unsigned long k = 0; k < child->card(); ++k) {
            const DcmTagKey inner = child->getElement(k)->getTag().getXTag();
            text += inner.toString().c_str() + ("=" + fingerprint(*child, inner).value_or(""));
        }
        text += "]";
    }
    return text;
}

// An image at its top level and inside its first nested item.
struct TwoLevels {
    DcmItem* top;
    DcmItem* nested;
};
struct RuleTally {
    int checked = 0;  // rows whose original value must be gone
    int kept = 0;     // rows an option keeps
};

// Holds every row of the profile table against the copy, at both levels: a value the
// options keep stays, any other original value is gone.
RuleTally compareEveryRule(const TwoLevels& original, const TwoLevels& copy, quint16 keptOptions,
                           const char* optionsText) {
    RuleTally tally;
    for (const ProfileRule& rule : profileRules()) {
        const quint16 group = rule.groupMask == 0xFFFF ? rule.group : quint16(rule.group + 2);
        const DcmTagKey tag(group, rule.elementMask == 0 ? 0x3000 : rule.element);
        for (const bool nested : {false, true}) {
            const std::optional<std::string> was =
                fingerprint(nested ? *original.nested : *original.top, tag);
            if (!was || was->empty()) {
                continue;  // not in the fixture (meta header groups, attribute tags)
            }
            const std::optional<std::string> is =
                fingerprint(nested ? *copy.nested : *copy.top, tag);
            const std::string where =
                std::string(rule.name) + (nested ? " (nested), " : ", ") + optionsText;
            if (rule.retainedBy & keptOptions) {
                // A kept sequence stays; its items still follow their own rows.
                if (was->front() == '[') {
                    EXPECT_TRUE(is && !is->empty()) << where << " is kept by an option";
                } else {
                    EXPECT_EQ(is, was) << where << " is kept by an option";
                }
                ++tally.kept;
            } else {
                EXPECT_TRUE(!is || is->empty() || *is != *was) << where << " holds " << *was;
                ++tally.checked;
            }
        }
    }
    return tally;
}

// A DICOM node takes the copy as it is: storescu sends it to the stand-in viewer.
void expectAViewerFilesIt(const QString& copy, const QString& viewerFolder) {
    test::StandInViewerFixture viewer(viewerFolder);
    ASSERT_TRUE(viewer.isReady());
    ASSERT_TRUE(viewer.start());
    QProcess send;
    send.setProcessChannelMode(QProcess::MergedChannels);
    send.start(QStringLiteral("storescu"),
               {QStringLiteral("-aec"), viewer.aeTitle(), QStringLiteral("127.0.0.1"),
                QString::number(viewer.port()), copy});
    ASSERT_TRUE(send.waitForFinished(60000));
    EXPECT_EQ(send.exitCode(), 0) << send.readAll().toStdString();
    const QStringList received = viewer.receivedImages();
    ASSERT_EQ(received.size(), 1) << viewer.logText().toStdString();
    DicomFile filed(received.front());
    ASSERT_TRUE(filed.loaded());
    EXPECT_EQ(filed.text(DCM_SOPInstanceUID), DicomFile(copy).text(DCM_SOPInstanceUID));
}

// Under Basic every value of the table is gone, emptied or replaced unless a chosen option
// keeps it; what an option keeps stays exactly as it was, at every depth.
TEST_F(Anonymizer, BasicProfileLeavesNoOriginalValueButWhatItsOptionsKeep) {
    kit.settings.DeidentificationProfile = QStringLiteral("Basic");
    test::CtImageOptions options = smallImage();
    options.extend = fillEveryTableAttribute;
    const QString input = source(QStringLiteral("everything.dcm"), options);
    DicomFile original(input);
    ASSERT_TRUE(original.loaded());
    DcmItem* sourceNested = nullptr;
    ASSERT_TRUE(original.data()
                    .findAndGetSequenceItem(DCM_PerformedProtocolCodeSequence, sourceNested)
                    .good());

    struct Case {
        const char* options;
        quint16 kept;
        int minimumKept;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"RetainLongitudinalFullDates,RetainPatientCharacteristics",
         kOptionRetainLongitudinalFullDates | kOptionRetainPatientCharacteristics, 150},
        {"RetainUIDs,RetainDeviceIdentity,RetainInstitutionIdentity",
         kOptionRetainUIDs | kOptionRetainDeviceIdentity | kOptionRetainInstitutionIdentity, 100},
    };
    QString copy;
    for (const Case& c : cases) {
        kit.settings.DeidentificationOptions = QString::fromLatin1(c.options);
        copy = anonymize(input);
        ASSERT_FALSE(copy.isEmpty()) << kit.errorLog().toStdString();
        DicomFile out(copy);
        ASSERT_TRUE(out.loaded());
        DcmItem* copyNested = nullptr;
        ASSERT_TRUE(out.data()
                        .findAndGetSequenceItem(DCM_PerformedProtocolCodeSequence, copyNested)
                        .good());
        const RuleTally tally = compareEveryRule({&original.data(), sourceNested},
                                                 {&out.data(), copyNested}, c.kept, c.options);
        EXPECT_GT(tally.checked, 600) << c.options;
        EXPECT_GE(tally.kept, c.minimumKept) << c.options;
        const bool datesKept = c.kept & kOptionRetainLongitudinalFullDates;
        EXPECT_EQ(out.text(DCM_StudyDate), datesKept ? original.text(DCM_StudyDate) : "");
        EXPECT_EQ(out.text(DCM_PatientBirthDate), "18991231");
        EXPECT_EQ(out.pixelBytes(), original.pixelBytes());
        // UIDs are replaced consistently: a reference to the source instance names the copy.
        const QString sourceUid = QString::fromStdString(original.text(DCM_SOPInstanceUID));
        const QString expectedUid = c.kept & kOptionRetainUIDs
                                        ? sourceUid
                                        : derivedUid(sourceUid, QStringLiteral("QBX00100010"));
        EXPECT_EQ(out.text(DCM_SOPInstanceUID), expectedUid.toStdString());
        EXPECT_EQ(QFileInfo(copy).completeBaseName(), expectedUid);
    }
    expectAViewerFilesIt(copy, scratch(QStringLiteral("viewer")));
}

TEST_F(Anonymizer, AnUnknownProfileOrOptionRefusesRatherThanAnonymizingOtherwise) {
    struct Case {
        const char* profile;
        const char* options;
        const char* named;  // what the error line names
    };
    const Case cases[] = {
        {"Full", "", "DeidentificationProfile=Full"},
        {"Basic", "RetainLongitudinalFullDates,CleanDescriptors",
         "DeidentificationOptions=RetainLongitudinalFullDates,CleanDescriptors"},
    };
    for (const Case& c : cases) {
        kit.settings.DeidentificationProfile = QString::fromLatin1(c.profile);
        kit.settings.DeidentificationOptions = QString::fromLatin1(c.options);
        EXPECT_EQ(anonymize(source(QStringLiteral("p.dcm"), smallImage())), QString());
        ASSERT_FALSE(errorLines().isEmpty());
        EXPECT_TRUE(errorLines().back().contains(QString::fromLatin1(c.named)))
            << errorLines().back().toStdString();
        EXPECT_TRUE(tempFiles().isEmpty());
    }
    // Letter case does not matter for the known ones.
    kit.settings.DeidentificationProfile = QStringLiteral("basic");
    kit.settings.DeidentificationOptions = QStringLiteral("retainlongitudinalfulldates");
    EXPECT_FALSE(anonymize(source(QStringLiteral("p.dcm"), smallImage())).isEmpty());
}

TEST_F(Anonymizer, TheProfileSettingIsReadButNeverWritten) {
    kit.home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[GENERAL]\r\nDeidentificationProfile=Basic\r\n"
                       "DeidentificationOptions=RetainUIDs\r\n");
    kit.store.load(kit.settings, kit.values);
    EXPECT_EQ(kit.settings.DeidentificationProfile, QStringLiteral("Basic"));
    EXPECT_EQ(kit.settings.DeidentificationOptions, QStringLiteral("RetainUIDs"));
    kit.home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\n");
    kit.store.save(kit.settings, kit.values);
    EXPECT_FALSE(
        test::readAll(kit.paths.file(QStringLiteral("Quillbox.ini"))).contains("Deidentification"));
}

}  // namespace
}  // namespace quillbox
