/*
 * Checks the conversion between Qt text and single-byte Windows code page bytes. All 256 byte
 * values must come back unchanged through fromAnsi then toAnsi. Characters of the code page must
 * map to their bytes, and each character outside it must become one '?'.
 */
#include <gtest/gtest.h>

#include "support/AnsiText.h"

namespace quillbox {
namespace {

TEST(AnsiText, EveryByteSurvivesARoundTrip) {
    // All 256 byte values, zero included, so the round trip must leave every single byte as it
    // was.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) {
        all[i] = char(i);
    }
    EXPECT_EQ(toAnsi(fromAnsi(all)), all);
}

TEST(AnsiText, MapsTheWindowsRangeAndReplacesWhatItCannotHold) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("M\u00fcller"), QByteArray("M\xfcller")},
        {QStringLiteral("\u20ac\u2122\u0160"), QByteArray("\x80\x99\x8a")},
        {QStringLiteral("\u4e2d"), QByteArray("?")},
        {QStringLiteral("a\U0001F600b"), QByteArray("a?b")},  // one character, one '?'
    };
    // Each case prints its text on failure, so the case that broke is named in the output.
    for (const Case& c : cases) {
        EXPECT_EQ(toAnsi(c.text), c.bytes) << c.text.toStdString();
    }
    // Checks the reverse direction for two bytes of the Windows range, which must come back as
    // their Unicode characters.
    EXPECT_EQ(fromAnsi(QByteArray("\x80\x9f")), QStringLiteral("\u20ac\u0178"));
}

}  // namespace
}  // namespace quillbox
