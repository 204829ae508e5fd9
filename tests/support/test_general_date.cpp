/*
 * Checks formatGeneralDate and parseGeneralDate on local date-times. The text is year-month-day
 * with the time after it, and the time is left out only at exact midnight. Parsing what was
 * written must give back the same value, while an impossible month or free words give no value.
 */
#include <gtest/gtest.h>

#include "support/GeneralDate.h"

namespace quillbox {
namespace {

TEST(GeneralDate, FormatsLocalTimeAndLeavesOutMidnight) {
    EXPECT_EQ(formatGeneralDate(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
              QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_EQ(formatGeneralDate(QDateTime(QDate(2026, 3, 4), QTime(0, 0))),
              QStringLiteral("2026-03-04"));
    // One second past midnight is not midnight, so the time stays in the text.
    EXPECT_EQ(formatGeneralDate(QDateTime(QDate(2026, 3, 4), QTime(0, 0, 1))),
              QStringLiteral("2026-03-04 00:00:01"));
}

TEST(GeneralDate, ParsesWhatItFormats) {
    // Covers one value with a time and one at midnight, so both written forms are parsed back.
    for (const QDateTime& value : {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
                                   QDateTime(QDate(2026, 1, 1), QTime(0, 0))}) {
        const auto parsed = parseGeneralDate(formatGeneralDate(value));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, value);
    }
    EXPECT_FALSE(parseGeneralDate(QStringLiteral("2026-13-01")).has_value());
    EXPECT_FALSE(parseGeneralDate(QStringLiteral("yesterday")).has_value());
}

}  // namespace
}  // namespace quillbox
