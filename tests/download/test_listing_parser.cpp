#include <gtest/gtest.h>

#include "download/ListingParser.h"

namespace quillbox {
namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

struct Expected {
    const char* name;
    bool folder;
    quint64 size;
    QDateTime time;
};

void expectEntries(const ParsedListing& parsed, const std::vector<Expected>& expected) {
    ASSERT_EQ(parsed.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parsed.entries[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(parsed.entries[i].isFolder, expected[i].folder);
        EXPECT_EQ(parsed.entries[i].size, expected[i].size);
        EXPECT_EQ(parsed.entries[i].modifiedUtc, expected[i].time);
    }
}

TEST(ListingParserTest, MachineListingKeepsOrderFullSizesAndOddNames) {
    const QByteArray raw =
        "type=cdir;modify=20261201101010; .\r\n"
        "type=pdir;modify=20261201101010; ..\r\n"
        "type=file;size=5368709120;modify=20261212233000.123;perm=r; big package.zip\r\n"
        "type=dir;modify=20261213000400;perm=el; study;one=1\r\n"
        "Type=File;Size=1234;Modify=20260101000000; M\xc3\xbcller.zip\r\n"
        "no facts here\r\n";
    const ParsedListing parsed = parseMlsdListing(raw);
    expectEntries(parsed, {{"big package.zip", false, 5368709120ULL, utc(2026, 12, 12, 23, 30)},
                           {"study;one=1", true, 0, utc(2026, 12, 13, 0, 4)},
                           {"Müller.zip", false, 1234, utc(2026, 1, 1)}});
    EXPECT_EQ(parsed.unknownLines, QStringList{QStringLiteral("no facts here")});
}

TEST(ListingParserTest, UnixAndDosListingsAndLinesInNoKnownFormat) {
    const QDateTime now = utc(2026, 12, 13, 12, 0);
    const QByteArray raw =
        "total 12\r\n"
        "-rw-r--r--   1 ftp      ftp          1234 Dec 13 00:04 name with  spaces.zip\r\n"
        "drwxr-xr-x   2 ftp      ftp          4096 Nov 30 23:59 folder\r\n"
        "-rw-r--r--   1 ftp      ftp    5368709120 Jan 02  2024 huge.zip\r\n"
        "-rw-r--r--   1 ftp      ftp            10 Dec 24 10:00 last-christmas.zip\r\n"
        "lrwxrwxrwx   1 0 0                      7 Mar  3  2025 link -> target\r\n"
        "-rw-r--r--   1 owner              77 Feb 01  2025 no-group.zip\r\n"
        "12-13-26  09:04PM       <DIR>          dos folder\r\n"
        "01-02-2024  13:05            5368709120 iis.zip\r\n"
        "something the parser has never seen\r\n";
    const ParsedListing parsed = parseListListing(raw, now);
    expectEntries(parsed, {{"name with  spaces.zip", false, 1234, utc(2026, 12, 13, 0, 4)},
                           {"folder", true, 4096, utc(2026, 11, 30, 23, 59)},
                           {"huge.zip", false, 5368709120ULL, utc(2024, 1, 2)},
                           // No year and later than today: it was last year.
                           {"last-christmas.zip", false, 10, utc(2025, 12, 24, 10, 0)},
                           {"link", false, 7, utc(2025, 3, 3)},
                           {"no-group.zip", false, 77, utc(2025, 2, 1)},
                           {"dos folder", true, 0, utc(2026, 12, 13, 21, 4)},
                           {"iis.zip", false, 5368709120ULL, utc(2024, 1, 2, 13, 5)}});
    EXPECT_EQ(parsed.unknownLines,
              QStringList{QStringLiteral("something the parser has never seen")});
}

TEST(ListingParserTest, NamesThatAreNotUtf8AreWindows1252) {
    EXPECT_EQ(decodeRemoteName("M\xfcller"), QStringLiteral("M\u00fcller"));
    EXPECT_EQ(decodeRemoteName("M\xc3\xbcller"), QStringLiteral("M\u00fcller"));
}

}  // namespace
}  // namespace quillbox
