/*
 * Checks the anonymizer's profile table three ways. Selected rows are compared with the
 * confidentiality table written out here by hand. The option names a setting may hold are parsed,
 * and each option's code is compared with the standard's list. Finally, the committed generated
 * table sources are compared with a fresh run of the generator on the reference table kept in the
 * source tree. findProfileRule looks a row up by group and element, while profileRules and
 * profileOptions give the whole table and the option list.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>

#include "upload/DicomAnonymizer.h"

namespace quillbox {
namespace {

// Rows of the attribute confidentiality table (PS3.15 Table E.1-1, 2023b) written out here by
// hand, so that a wrong row in the program's table cannot agree with itself: every attribute
// that names the patient directly and a sample of the rest (dates, UIDs, traits, equipment).
struct StandardRow {
    // Group and element of the attribute, as findProfileRule takes them.
    quint16 group;
    quint16 element;
    const char* name;
    // Combined actions are the bitwise or of single ones, so X | D is one value compared whole.
    quint8 basic;        // the Basic profile's action
    bool direct;         // removed or emptied even without a profile
    // A set of the option bits below; 0 means no option keeps the attribute.
    quint16 retainedBy;  // the offered options that keep it
};

// One-letter aliases for the actions and short names for the option bits keep each row on one
// line.
constexpr quint8 X = kRemove;
constexpr quint8 Z = kEmpty;
constexpr quint8 D = kDummy;
constexpr quint8 U = kReplaceUid;
constexpr quint16 kDates = kOptionRetainLongitudinalFullDates;
constexpr quint16 kTraits = kOptionRetainPatientCharacteristics;
constexpr quint16 kUids = kOptionRetainUIDs;
constexpr quint16 kDevice = kOptionRetainDeviceIdentity;
constexpr quint16 kInstitution = kOptionRetainInstitutionIdentity;

// The first 20 rows are the directly identifying ones; the count check in the first test relies on
// exactly these 20.
const StandardRow kStandardRows[] = {
    {0x0010, 0x0010, "Patient's Name", Z, true, 0},
    {0x0010, 0x0020, "Patient ID", Z, true, 0},
    {0x0010, 0x1000, "Other Patient IDs", X, true, 0},
    {0x0010, 0x1001, "Other Patient Names", X, true, 0},
    {0x0010, 0x1002, "Other Patient IDs Sequence", X, true, 0},
    {0x0010, 0x1005, "Patient's Birth Name", X, true, 0},
    {0x0010, 0x1040, "Patient's Address", X, true, 0},
    {0x0010, 0x1050, "Insurance Plan Identification", X, true, 0},
    {0x0010, 0x0050, "Patient's Insurance Plan Code Sequence", X, true, 0},
    {0x0010, 0x1060, "Patient's Mother's Birth Name", X, true, 0},
    {0x0010, 0x1090, "Medical Record Locator", X, true, 0},
    {0x0010, 0x1100, "Referenced Patient Photo Sequence", X, true, 0},
    {0x0010, 0x2154, "Patient's Telephone Numbers", X, true, 0},
    {0x0010, 0x2155, "Patient's Telecom Information", X, true, 0},
    {0x0010, 0x2297, "Responsible Person", X, true, 0},
    {0x0038, 0x0004, "Referenced Patient Alias Sequence", X, true, 0},
    {0x0038, 0x0010, "Admission ID", X, true, 0},
    {0x0038, 0x0060, "Service Episode ID", X, true, 0},
    {0x0038, 0x0400, "Patient's Institution Residence", X, true, 0},
    {0x0038, 0x001E, "Scheduled Patient Institution Residence", X, true, 0},
    {0x0010, 0x0030, "Patient's Birth Date", Z, false, 0},
    {0x0010, 0x0040, "Patient's Sex", Z, false, kTraits},
    {0x0010, 0x1010, "Patient's Age", X, false, kTraits},
    {0x0010, 0x2160, "Ethnic Group", X, false, kTraits},
    {0x0010, 0x21B0, "Additional Patient History", X, false, 0},
    {0x0008, 0x0020, "Study Date", Z, false, kDates},
    {0x0008, 0x0021, "Series Date", X | D, false, kDates},
    {0x0008, 0x0023, "Content Date", Z | D, false, kDates},
    {0x0008, 0x0030, "Study Time", Z, false, kDates},
    {0x0008, 0x0050, "Accession Number", Z, false, 0},
    {0x0020, 0x0010, "Study ID", Z, false, 0},
    {0x0020, 0x000D, "Study Instance UID", U, false, kUids},
    {0x0008, 0x0018, "SOP Instance UID", U, false, kUids},
    {0x0008, 0x0080, "Institution Name", X | Z | D, false, kInstitution},
    {0x0008, 0x0090, "Referring Physician's Name", Z, false, 0},
    {0x0008, 0x1010, "Station Name", X | Z | D, false, kDevice},
    {0x0008, 0x1030, "Study Description", X, false, 0},
    {0x0018, 0x1000, "Device Serial Number", X | Z | D, false, kDevice},
    {0x0040, 0xA730, "Content Sequence", D, false, 0},
};

TEST(ProfileTable, RowsAgreeWithTheStandardWrittenOutByHand) {
    for (const StandardRow& row : kStandardRows) {
        const ProfileRule* rule = findProfileRule(row.group, row.element);
        ASSERT_NE(rule, nullptr) << row.name;
        // The name must match letter for letter, apostrophes included.
        EXPECT_STREQ(rule->name, row.name);
        EXPECT_EQ(rule->basic, row.basic) << row.name;
        EXPECT_EQ(rule->directIdentifier, row.direct) << row.name;
        EXPECT_EQ(rule->retainedBy, row.retainedBy) << row.name;
    }
    // No attribute beyond the hand-written ones counts as directly identifying.
    int direct = 0;
    // Counts over the whole program table: a directly identifying rule there without a row here
    // makes the count differ from 20.
    for (const ProfileRule& rule : profileRules()) {
        direct += rule.directIdentifier ? 1 : 0;
    }
    EXPECT_EQ(direct, 20);
    // Repeating groups: any overlay's data, any curve's attributes.
    const ProfileRule* overlay = findProfileRule(0x6002, 0x3000);
    ASSERT_NE(overlay, nullptr);
    EXPECT_STREQ(overlay->name, "Overlay Data");
    const ProfileRule* curve = findProfileRule(0x501E, 0x0010);
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->name, "Curve Data");
    // An attribute absent from the table yields nullptr, not some default rule.
    EXPECT_EQ(findProfileRule(0x0028, 0x0010), nullptr);  // Rows: not in the table
}

TEST(ProfileTable, OptionsAreOfferedByTheirNamesWithTheirCodes) {
    struct Case {
        const char* setting;
        // nullopt means the whole setting is refused.
        std::optional<quint16> bits;
    };
    // Names may be split by commas, semicolons or spaces, with spaces around them, and match
    // regardless of case. One unknown name among known ones refuses the whole setting, and an
    // empty setting gives no options.
    const Case cases[] = {
        {"", quint16(0)},
        {"RetainLongitudinalFullDates,RetainPatientCharacteristics", quint16(kDates | kTraits)},
        {" retainuids ; RetainDeviceIdentity  RetainInstitutionIdentity",
         quint16(kUids | kDevice | kInstitution)},
        {"RetainLongitudinalFullDates,CleanDescriptors", std::nullopt},  // not offered
        {"RetainDates", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profileOptionsNamed(QString::fromLatin1(c.setting)), c.bits) << c.setting;
    }
    // The codes by which a copy names them (the standard's CID 7050).
    const std::map<std::string, std::string> codes = {
        {"RetainUIDs", "113110"},
        {"RetainDeviceIdentity", "113109"},
        {"RetainInstitutionIdentity", "113112"},
        {"RetainPatientCharacteristics", "113108"},
        {"RetainLongitudinalFullDates", "113106"},
    };
    // Exactly five options are offered; codes.at throws for a name not listed, which fails the
    // test.
    ASSERT_EQ(profileOptions().size(), codes.size());
    for (const ProfileOption& option : profileOptions()) {
        EXPECT_EQ(codes.at(option.name), option.code) << option.name;
    }
}

// The committed table is exactly what the generator makes of the standard's table kept beside
// it: a hand edit of the generated file, or a generator change not run, shows here.
TEST(ProfileTable, TheCommittedTableIsTheGeneratorsOutput) {
    // A macro set at build time: the root of the source tree.
    const QString source = QStringLiteral(QUILLBOX_SOURCE_DIR);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString generated = scratch.filePath(QStringLiteral("table.cpp"));
    QProcess generator;
    // Merged channels put the generator's error output into the text printed when it fails.
    generator.setProcessChannelMode(QProcess::MergedChannels);
    // Needs python3 on the path; the script gets the reference table and the output path.
    generator.start(
        QStringLiteral("python3"),
        {source + QStringLiteral("/tools/generate_profile_table.py"),
         source + QStringLiteral("/tools/reference/dicom-ps3.15-2023b-table-E.1-1.json"),
         generated});
    // Gives up after 60 seconds; waitForFinished also returns false if python3 could not be
    // started.
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAll().toStdString();
    // The run must leave a second file beside table.cpp; each scratch name comes from the
    // committed name's suffix, so "" gives table.cpp and "LaterGroups" gives tableLaterGroups.cpp.
    for (const QString& name : {QStringLiteral("DicomAnonymizerProfileTable"),
                               QStringLiteral("DicomAnonymizerProfileTableLaterGroups")}) {
        const QString suffix = name.mid(QStringLiteral("DicomAnonymizerProfileTable").size());
        QFile made(scratch.filePath(QStringLiteral("table") + suffix + QStringLiteral(".cpp")));
        QFile committed(source + QStringLiteral("/src/upload/") + name + QStringLiteral(".cpp"));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly) && committed.open(QIODevice::ReadOnly));
        // A byte-for-byte comparison, so line endings and whitespace count too.
        EXPECT_TRUE(made.readAll() == committed.readAll())
            << name.toStdString() << ".cpp differs from the generator's output";
    }
}

}  // namespace
}  // namespace quillbox
