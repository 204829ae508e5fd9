/*
 * Checks the two FTP directory-listing parsers and the name decoder. parseMlsdListing reads
 * machine-readable MLSD fact lines, and parseListListing reads Unix-style and DOS-style LIST
 * lines. Each test feeds raw bytes, and expectEntries compares the ParsedListing entry by entry,
 * in order. Each test then checks separately which lines ended up in unknownLines. MLSD times are
 * expected as UTC instants, while LIST times are expected as local wall-clock times under a zone
 * object held for the test, and parseListListing takes a "now" so it can place dates that carry no
 * year.
 */
#include <gtest/gtest.h>

#include "LocalZone.h"
#include "download/ListingParser.h"

namespace quillbox {
namespace {

// Builds an exact UTC instant with whole seconds; MLSD modify facts are compared against these
// values, so any fractional part of a server time has to be dropped to match.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A wall-clock time in the zone of the server, which LIST times are.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// One expected entry. size is quint64 so sizes past 4 GiB fit, such as 5368709120, which is 5 ×
// 1024³.
struct Expected {
    const char* name;
    bool folder;
    quint64 size;
    QDateTime time;
};

void expectEntries(const ParsedListing& parsed, const std::vector<Expected>& expected) {
    // ASSERT rather than EXPECT, so that a count mismatch stops here before the loop indexes past
    // parsed.entries.
    ASSERT_EQ(parsed.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Tags every failure inside this iteration with the expected name, so the failing entry is
        // identifiable.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parsed.entries[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(parsed.entries[i].isFolder, expected[i].folder);
        EXPECT_EQ(parsed.entries[i].size, expected[i].size);
        EXPECT_EQ(parsed.entries[i].modified, expected[i].time);
    }
}

TEST(ListingParserTest, MachineListingKeepsOrderFullSizesAndOddNames) {
    // The listing comes with its line breaks made LF, a CR inside a name too.
    const QByteArray raw =
        "no facts here\n"
        "type=cdir;modify=20261201101010; .\n"
        "type=pdir;modify=20261201101010; ..\n"
        "type=file;size=5368709120;modify=20261212233000.123;perm=r; big package.zip\n"
        "type=dir;modify=20261213000400;perm=el; study;one=1\n"
        "type=file;size=3;modify=20261213000400; cut\n"
        "at the CR.zip\n"
        "type=file;size=3;modify=20261213000400; ends in CR\n"
        "\n"
        "Type=File;Size=1234;Modify=20260101000000; M\xc3\xbcller.zip\n";
    const ParsedListing parsed = parseMlsdListing(raw);
    // The cdir and pdir lines give neither an entry nor an unknown line. The ".123" fraction is
    // dropped, and fact names match whatever their case. Everything after the first "; " is the
    // name, so "study;one=1" keeps its semicolon. A fact-less line that follows an entry becomes
    // the rest of that entry's name, joined by CR: "cut" plus "at the CR.zip" gives one name, and
    // "ends in CR" plus the empty line after it gives a trailing CR. The UTF-8 bytes decode to
    // Müller.zip.
    expectEntries(parsed, {{"big package.zip", false, 5368709120ULL, utc(2026, 12, 12, 23, 30)},
                           {"study;one=1", true, 0, utc(2026, 12, 13, 0, 4)},
                           {"cut\rat the CR.zip", false, 3, utc(2026, 12, 13, 0, 4)},
                           {"ends in CR\r", false, 3, utc(2026, 12, 13, 0, 4)},
                           {"Müller.zip", false, 1234, utc(2026, 1, 1)}});
    // Only the leading fact-less line, which has no entry before it to continue, is reported as
    // unknown.
    EXPECT_EQ(parsed.unknownLines, QStringList{QStringLiteral("no facts here")});
}

TEST(ListingParserTest, UnixAndDosListingsInLocalTimeAndLinesInNoKnownFormat) {
    // LIST times are the server's local time (pure-ftpd, proftpd, IIS); taken as UTC they
    // would be off by the zone's offset.
    const test::ZoneEastOfUtc zone;
    // "now" places yearless Unix dates: a month and day later than now with no year is put in the
    // year before, as last-christmas.zip shows.
    const QDateTime now = utc(2026, 12, 13, 12, 0);
    const QByteArray raw =
        "something the parser has never seen\r\n"
        "total 12\r\n"
        "-rw-r--r--   1 ftp      ftp          1234 Dec 13 00:04 name with  spaces.zip\r\n"
        "drwxr-xr-x   2 ftp      ftp          4096 Nov 30 23:59 folder\r\n"
        "-rw-r--r--   1 ftp      ftp    5368709120 Jan 02  2024 huge.zip\r\n"
        "-rw-r--r--   1 ftp      ftp            10 Dec 24 10:00 last-christmas.zip\r\n"
        "lrwxrwxrwx   1 0 0                      7 Mar  3  2025 link -> target\r\n"
        "-rw-r--r--   1 owner              77 Feb 01  2025 no-group.zip\r\n"
        "12-13-26  09:04PM       <DIR>          dos folder\r\n"
        "01-02-2024  13:05            5368709120 iis.zip\r\n"
        "-rw-r--r--   1 ftp      ftp             3 Dec 13 00:04 cut\n"
        "at the CR.zip\r\n";
    const ParsedListing parsed = parseListListing(raw, now);
    // Several rules are pinned here. The "total" line is dropped without being reported, and a
    // name keeps its double space because it is everything after the time field. A symlink keeps
    // only the part before " -> ", and a line without a group column still parses. DOS "<DIR>"
    // gives a folder of size 0, 09:04PM becomes 21:04, and two-digit DOS years land in the 2000s.
    // A bare LF inside this CRLF listing comes back as a CR in the name.
    expectEntries(parsed, {{"name with  spaces.zip", false, 1234, local(2026, 12, 13, 0, 4)},
                           {"folder", true, 4096, local(2026, 11, 30, 23, 59)},
                           {"huge.zip", false, 5368709120ULL, local(2024, 1, 2)},
                           // No year and later than today: it was last year.
                           {"last-christmas.zip", false, 10, local(2025, 12, 24, 10, 0)},
                           {"link", false, 7, local(2025, 3, 3)},
                           {"no-group.zip", false, 77, local(2025, 2, 1)},
                           {"dos folder", true, 0, local(2026, 12, 13, 21, 4)},
                           {"iis.zip", false, 5368709120ULL, local(2024, 1, 2, 13, 5)},
                           {"cut\rat the CR.zip", false, 3, local(2026, 12, 13, 0, 4)}});
    EXPECT_EQ(parsed.unknownLines,
              QStringList{QStringLiteral("something the parser has never seen")});
}

// Servers may end a listing without a line break after its last line; that line is an
// entry like every other, in each format and also when it is the only one.
TEST(ListingParserTest, ALastLineWithoutALineBreakIsStillAnEntry) {
    const test::ZoneEastOfUtc zone;
    const QDateTime now = utc(2026, 12, 13, 12, 0);
    // Each case pairs raw bytes that end without a line break with the entries they must yield;
    // machine picks the parser.
    struct Case {
        const char* style;
        bool machine;  // MLSD, else LIST
        QByteArray raw;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"MLSD",
         true,
         "type=file;size=1;modify=20261213000400; a.zip\n"
         "type=file;size=22;modify=20261213000500; b.zip",
         {{"a.zip", false, 1, utc(2026, 12, 13, 0, 4)},
          {"b.zip", false, 22, utc(2026, 12, 13, 0, 5)}}},
        {"MLSD, one folder",
         true,
         "type=dir;modify=20261213000400; study",
         {{"study", true, 0, utc(2026, 12, 13, 0, 4)}}},
        {"Unix",
         false,
         "-rw-r--r--   1 ftp      ftp             1 Dec 13 00:04 a.zip\r\n"
         "-rw-r--r--   1 ftp      ftp            22 Dec 13 00:05 b.zip",
         {{"a.zip", false, 1, local(2026, 12, 13, 0, 4)},
          {"b.zip", false, 22, local(2026, 12, 13, 0, 5)}}},
        {"Unix, one line",
         false,
         "drwxr-xr-x   2 ftp      ftp          4096 Nov 30 23:59 study",
         {{"study", true, 4096, local(2026, 11, 30, 23, 59)}}},
        {"Windows",
         false,
         "12-13-26  09:04PM       <DIR>          dos folder\r\n"
         "01-02-2024  13:05                    22 iis.zip",
         {{"dos folder", true, 0, local(2026, 12, 13, 21, 4)},
          {"iis.zip", false, 22, local(2024, 1, 2, 13, 5)}}},
        {"Windows, one line",
         false,
         "12-13-26  09:04PM                     7 one.zip",
         {{"one.zip", false, 7, local(2026, 12, 13, 21, 4)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const ParsedListing parsed =
            c.machine ? parseMlsdListing(c.raw) : parseListListing(c.raw, now);
        expectEntries(parsed, c.expected);
        // Joined with '|' so that a failure prints every stray unknown line at once.
        EXPECT_TRUE(parsed.unknownLines.isEmpty()) << parsed.unknownLines.join(u'|').toStdString();
    }
}

TEST(ListingParserTest, NamesThatAreNotUtf8AreWindows1252) {
    // Bytes that are not valid UTF-8 are read as Windows-1252, where 0xFC is ü; the valid UTF-8
    // form of that letter decodes to the same string.
    EXPECT_EQ(decodeRemoteName("M\xfcller"), QStringLiteral("M\u00fcller"));
    EXPECT_EQ(decodeRemoteName("M\xc3\xbcller"), QStringLiteral("M\u00fcller"));
}

}  // namespace
}  // namespace quillbox
