#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "upload/DicomAnonymizerRules.h"

namespace quillbox {
namespace {

// Rows of the attribute confidentiality table (PS3.15 Table E.1-1, 2023b) written out here by
// hand, so that a wrong row in the program's table cannot agree with itself: every attribute
// that names the patient directly and a sample of the rest (dates, UIDs, traits, equipment).
struct StandardRow {
    quint16 group;
    quint16 element;
    const char* name;
    quint8 basic;        // the Basic profile's action
    bool direct;         // removed or emptied even without a profile
    bool keptWithDates;  // the full-dates option keeps it
};

constexpr quint8 X = kRemove;
constexpr quint8 Z = kEmpty;
constexpr quint8 D = kDummy;
constexpr quint8 U = kReplaceUid;

const StandardRow kStandardRows[] = {
    {0x0010, 0x0010, "Patient's Name", Z, true, false},
    {0x0010, 0x0020, "Patient ID", Z, true, false},
    {0x0010, 0x1000, "Other Patient IDs", X, true, false},
    {0x0010, 0x1001, "Other Patient Names", X, true, false},
    {0x0010, 0x1002, "Other Patient IDs Sequence", X, true, false},
    {0x0010, 0x1005, "Patient's Birth Name", X, true, false},
    {0x0010, 0x1040, "Patient's Address", X, true, false},
    {0x0010, 0x1050, "Insurance Plan Identification", X, true, false},
    {0x0010, 0x0050, "Patient's Insurance Plan Code Sequence", X, true, false},
    {0x0010, 0x1060, "Patient's Mother's Birth Name", X, true, false},
    {0x0010, 0x1090, "Medical Record Locator", X, true, false},
    {0x0010, 0x1100, "Referenced Patient Photo Sequence", X, true, false},
    {0x0010, 0x2154, "Patient's Telephone Numbers", X, true, false},
    {0x0010, 0x2155, "Patient's Telecom Information", X, true, false},
    {0x0010, 0x2297, "Responsible Person", X, true, false},
    {0x0038, 0x0004, "Referenced Patient Alias Sequence", X, true, false},
    {0x0038, 0x0010, "Admission ID", X, true, false},
    {0x0038, 0x0060, "Service Episode ID", X, true, false},
    {0x0038, 0x0400, "Patient's Institution Residence", X, true, false},
    {0x0038, 0x001E, "Scheduled Patient Institution Residence", X, true, false},
    {0x0010, 0x0030, "Patient's Birth Date", Z, false, false},
    {0x0010, 0x0040, "Patient's Sex", Z, false, false},
    {0x0010, 0x1010, "Patient's Age", X, false, false},
    {0x0010, 0x2160, "Ethnic Group", X, false, false},
    {0x0010, 0x21B0, "Additional Patient History", X, false, false},
    {0x0008, 0x0020, "Study Date", Z, false, true},
    {0x0008, 0x0021, "Series Date", X | D, false, true},
    {0x0008, 0x0023, "Content Date", Z | D, false, true},
    {0x0008, 0x0030, "Study Time", Z, false, true},
    {0x0008, 0x0050, "Accession Number", Z, false, false},
    {0x0020, 0x0010, "Study ID", Z, false, false},
    {0x0020, 0x000D, "Study Instance UID", U, false, false},
    {0x0008, 0x0018, "SOP Instance UID", U, false, false},
    {0x0008, 0x0080, "Institution Name", X | Z | D, false, false},
    {0x0008, 0x0090, "Referring Physician's Name", Z, false, false},
    {0x0008, 0x1010, "Station Name", X | Z | D, false, false},
    {0x0008, 0x1030, "Study Description", X, false, false},
    {0x0018, 0x1000, "Device Serial Number", X | Z | D, false, false},
    {0x0040, 0xA730, "Content Sequence", D, false, false},
};

TEST(ProfileTable, RowsAgreeWithTheStandardWrittenOutByHand) {
    for (const StandardRow& row : kStandardRows) {
        const ProfileRule* rule = findProfileRule(row.group, row.element);
        ASSERT_NE(rule, nullptr) << row.name;
        EXPECT_STREQ(rule->name, row.name);
        EXPECT_EQ(rule->basic, row.basic) << row.name;
        EXPECT_EQ(rule->directIdentifier, row.direct) << row.name;
        EXPECT_EQ(rule->keptWithDates, row.keptWithDates) << row.name;
    }
    // No attribute beyond the hand-written ones counts as directly identifying.
    int direct = 0;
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
    EXPECT_EQ(findProfileRule(0x0028, 0x0010), nullptr);  // Rows: not in the table
}

// The committed table is exactly what the generator makes of the standard's table kept beside
// it: a hand edit of the generated file, or a generator change not run, shows here.
TEST(ProfileTable, TheCommittedTableIsTheGeneratorsOutput) {
    const QString source = QStringLiteral(QUILLBOX_SOURCE_DIR);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString generated = scratch.filePath(QStringLiteral("table.cpp"));
    QProcess generator;
    generator.setProcessChannelMode(QProcess::MergedChannels);
    generator.start(
        QStringLiteral("python3"),
        {source + QStringLiteral("/tools/generate_profile_table.py"),
         source + QStringLiteral("/tools/reference/dicom-ps3.15-2023b-table-E.1-1.json"),
         generated});
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAll().toStdString();
    QFile made(generated);
    QFile committed(source + QStringLiteral("/src/upload/DicomAnonymizerProfileTable.cpp"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly) && committed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.readAll() == committed.readAll())
        << "src/upload/DicomAnonymizerProfileTable.cpp differs from the generator's output";
}

}  // namespace
}  // namespace quillbox
