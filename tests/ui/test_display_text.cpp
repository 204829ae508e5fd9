/*
 * Checks the pure text helpers behind the transfer displays: digit-pattern formatting of sizes,
 * the upload, download and fetch progress lines, and the measured upload rate with its rounding.
 * Each test is a table or list of inputs with exact expected strings or numbers, so any change in
 * spacing, grouping, units or decimals shows up as a mismatch naming the input.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "UiKit.h"
#include "ui/DisplayText.h"

namespace quillbox {
namespace {

TEST(DisplayTextTest, DigitPatternsGroupFromTheRightAndKeepTheirLeadingBlanks) {
    struct Case {
        qint64 value;
        const char16_t* pattern;
        const char* expected;
    };
    // Digits are grouped in threes from the right with single spaces, and places the value does
    // not fill stay blank. For example, 123 under kFileSizePattern gives four leading blanks, and
    // zero prints no digit at all, only blanks.
    const Case cases[] = {
        {1234567, kFileSizePattern, "  1 234 567"},
        {123, kFileSizePattern, "    123"},
        {1234567890123, kFileSizePattern, "1 234 567 890 123"},
        // More digits than places: the extra ones go to the leftmost place.
        {123456789012345, kFileSizePattern, "123 456 789 012 345"},
        {0, kFileSizePattern, "    "},
        {1234567, kBytesSentPattern, "1 234 567"},
        {12345678, kBytesSentPattern, "12 345 678"},
        {1000, kBytesSentPattern, " 1 000"},
        {7, kBytesSentPattern, "  7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatWithDigitPattern(c.value, c.pattern), QString::fromLatin1(c.expected))
            << c.value << " with " << QString::fromUtf16(c.pattern).toStdString();
    }
}

TEST(DisplayTextTest, ProgressTextsShowBytesRateAndFileCounts) {
    // The C locale fixes the decimal point, so the expected strings hold on any machine. The rate
    // argument is divided by 1000 and shown with three decimals, so 12345 becomes 12.345 kbytes/s.
    const QLocale point = QLocale::c();
    EXPECT_EQ(uploadProgressText(1234567, 12345, point),
              QStringLiteral("Bytes sent: 1 234 567  (@12.345 kbytes/s)"));
    EXPECT_EQ(uploadProgressText(10000, 0, point),
              QStringLiteral("Bytes sent:  10 000  (@0 kbytes/s)"));
    // Whole thousands carry no decimals, and a long rate is not rounded.
    EXPECT_EQ(uploadProgressText(25050, 2000, point),
              QStringLiteral("Bytes sent:  25 050  (@2 kbytes/s)"));
    EXPECT_EQ(uploadProgressText(1, 1234567891, point),
              QStringLiteral("Bytes sent:   1  (@1234567.891 kbytes/s)"));
    // The decimal separator is the locale's; thousands are never grouped.
    EXPECT_EQ(uploadProgressText(1234567, 1234567, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Bytes sent: 1 234 567  (@1234,567 kbytes/s)"));
    EXPECT_EQ(downloadProgressText(3, 10), QStringLiteral("Downloaded files: 3 of 10"));
}

// Units step by 1000. For example, 1200000 bytes over 4000 ms is 300.0 kB/s, and the 2200000 bytes
// still to come take about 7.3 s at that rate, shown as 0:07. Likewise 1.25 GB left at 12.5 MB/s
// is 100 s, or 1:40. No time left is shown once everything has arrived.
TEST(DisplayTextTest, FetchProgressShowsBytesRateAndTimeLeftOnceTheyAreKnown) {
    const struct Case {
        qint64 received;
        qint64 total;
        qint64 elapsedMs;
        const char* expected;
    } cases[] = {
        {0, 0, 0, "Received 0 B"},
        {999, 3400000, 500, "Received 999 B of 3.4 MB"},  // under a second: no rate yet
        {1200000, 3400000, 4000, "Received 1.2 MB of 3.4 MB  300.0 kB/s  0:07 left"},
        {1500, 0, 2000, "Received 1.5 kB  750 B/s"},  // size unknown: no time left
        {1250000000, 2500000000, 100000, "Received 1.25 GB of 2.50 GB  12.5 MB/s  1:40 left"},
        {3400000, 3400000, 2000, "Received 3.4 MB of 3.4 MB  1.7 MB/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fetchProgressText(c.received, c.total, c.elapsedMs),
                  QString::fromLatin1(c.expected))
            << c.received << " of " << c.total;
    }
}

// The arguments are bytes, then the later and the earlier clock reading in seconds, so 1000 bytes
// over 12.0 minus 10.0 seconds gives 500. A later reading that is equal to or below the start
// yields no rate. A huge count is clamped to the largest qint32.
TEST(DisplayTextTest, RateIsBytesPerSecondRoundedHalfToEvenAndKeptWhenNoTimePassed) {
    EXPECT_EQ(measuredUploadRate(1000, 12.0, 10.0), 500);
    EXPECT_EQ(measuredUploadRate(5, 12.0, 10.0), 2);  // 2.5
    EXPECT_EQ(measuredUploadRate(7, 12.0, 10.0), 4);  // 3.5
    EXPECT_EQ(measuredUploadRate(1000, 10.0, 10.0), std::nullopt);
    // The clock went past midnight since the start.
    EXPECT_EQ(measuredUploadRate(1000, 3.0, 86395.0), std::nullopt);
    EXPECT_EQ(measuredUploadRate(std::numeric_limits<qint64>::max(), 2.0, 1.0),
              std::numeric_limits<qint32>::max());
    // Halves go to the even neighbour, including for negatives: -2.5 gives -2, not -3.
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
}

}  // namespace
}  // namespace quillbox
