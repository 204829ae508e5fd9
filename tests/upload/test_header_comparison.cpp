// The before/after rows of the header view: attributes at every depth, and large values
// compared without being shown.
#include <gtest/gtest.h>

#include "AnonymizerTestKit.h"
#include "kit/ReferencingDicom.h"
#include "upload/HeaderComparison.h"

namespace quillbox {
namespace {

using namespace anonymizer_test;

std::vector<const HeaderRow*> rowsTagged(const std::vector<HeaderRow>& rows, const char* tag) {
    std::vector<const HeaderRow*> found;
    for (const HeaderRow& row : rows) {
        if (row.tag == QString::fromLatin1(tag)) {
            found.push_back(&row);
        }
    }
    return found;
}

using HeaderComparisonTest = Anonymizer;

// Institutions inside both beam items of an RT plan are shown at their depth, under their
// sequence and item rows, and shown emptied or removed in the copy, as at the top.
TEST_F(HeaderComparisonTest, NestedAttributesAreComparedAtTheirDepth) {
    const QString plan =
        test::writeRtPlan(scratch(QStringLiteral("plan.dcm")), QStringLiteral("Plan^Patient"),
                          test::newTestUid(), test::newTestUid())
            .path;
    const QString copy = anonymize(plan);
    ASSERT_FALSE(copy.isEmpty()) << errorLines().join(QLatin1Char('\n')).toStdString();

    const std::vector<HeaderRow> rows = compareDicomHeaders(plan, copy);
    const auto beams = rowsTagged(rows, "(300a,00b0)");
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(beams[0]->depth, 0);
    EXPECT_EQ(beams[0]->change, HeaderChange::Changed);
    const auto institutions = rowsTagged(rows, "(0008,0080)");
    std::vector<const HeaderRow*> nested;
    for (const HeaderRow* row : institutions) {
        if (row->depth == 2) {
            nested.push_back(row);
        }
    }
    ASSERT_EQ(nested.size(), 2u) << "one per beam item";
    for (const HeaderRow* row : nested) {
        EXPECT_FALSE(row->before.isEmpty());
        EXPECT_TRUE(row->after.isEmpty()) << row->after.toStdString();
        EXPECT_TRUE(row->change == HeaderChange::Changed || row->change == HeaderChange::Removed);
    }
    // The row before each nested institution is within its item, under its sequence.
    const auto items = rowsTagged(rows, "(fffe,e000)");
    EXPECT_GE(items.size(), 2u);
    for (const HeaderRow* item : items) {
        EXPECT_GE(item->depth, 1);
    }
}

// Pixel data is shown by its size and compared from the files piece by piece: the same
// pixels are the same, other pixels of the same size are changed.
TEST_F(HeaderComparisonTest, PixelDataIsShownBySizeAndComparedFromTheFile) {
    test::CtImageOptions options;
    options.rows = options.columns = 300;  // more than one piece of comparison
    const QString first = source(QStringLiteral("first.dcm"), options);
    options.pixelSeed = 2;
    const QString other = source(QStringLiteral("other.dcm"), options);
    struct Case {
        const char* name;
        QString copy;
        HeaderChange expected;
    };
    for (const Case& c : {Case{"same file", first, HeaderChange::Same},
                          Case{"other pixels", other, HeaderChange::Changed}}) {
        SCOPED_TRACE(c.name);
        // The rows outlive the pointers rowsTagged hands back.
        const auto rows = compareDicomHeaders(first, c.copy);
        const auto pixels = rowsTagged(rows, "(7fe0,0010)");
        ASSERT_EQ(pixels.size(), 1u);
        EXPECT_EQ(pixels[0]->before, QStringLiteral("(180000 bytes)"));
        EXPECT_EQ(pixels[0]->after, QStringLiteral("(180000 bytes)"));
        EXPECT_EQ(pixels[0]->change, c.expected);
    }
}

}  // namespace
}  // namespace quillbox
