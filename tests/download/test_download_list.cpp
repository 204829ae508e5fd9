/*
 * Tests for assignFilesToGet, which turns a "|"-separated text of "path$date$size" items into
 * DownloadList records, stores the raw text in the session values and writes a line to the error
 * log for the first item it cannot read.
 */
#include <gtest/gtest.h>

#include "download/DownloadList.h"
#include "kit/SessionKit.h"

namespace quillbox {
namespace {

// The first item has a fourth field ("$0") and is still accepted; a date may be a day alone or a
// day with a time.
TEST(DownloadListTest, FilesToGetFillsTheListAndReadsBackUnchanged) {
    test::SessionKit kit;
    DownloadList list;
    const QString text = QStringLiteral(
        "dir/a.zip$2026-12-13 00:04:00$1234$0|b.zip$2026-12-12$99|big/c.zip$2026-12-01 "
        "10:00:00$3000000000");
    EXPECT_TRUE(assignFilesToGet(kit.context(), list, text));
    EXPECT_EQ(kit.values.FilesToGet, text);
    const auto& records = list.records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, QStringLiteral("dir/a.zip"));
    EXPECT_EQ(records[0].size, 1234);
    EXPECT_EQ(records[0].date, QDateTime(QDate(2026, 12, 13), QTime(0, 4)));
    EXPECT_EQ(records[1].path, QStringLiteral("b.zip"));
    EXPECT_EQ(records[1].size, 99);
    // A 3 GB package is a valid download.
    EXPECT_EQ(records[2].size, 3000000000LL);
    EXPECT_EQ(kit.errorLog(), QString());
}

TEST(DownloadListTest, BadEntriesAreLoggedAndStopTheAssignmentThere) {
    struct Case {
        const char* what;
        const char* text;
        size_t records;         // size of the list afterwards
        const char* firstPath;  // of record 0 afterwards
    };
    // Every case first loads "old.zip" as the only record, then checks what a bad text leaves
    // behind; an empty text fails but keeps that old record.
    const Case cases[] = {
        {"too few fields", "a.zip$2026-01-01$1|b.zip$2026-01-01|c.zip$2026-01-01$3", 3, "a.zip"},
        {"bad date", "a.zip$2026-01-01$1|b.zip$the day before$2", 2, "a.zip"},
        {"size no number", "a.zip$2026-01-01$1|b.zip$2026-01-01$12kB", 2, "a.zip"},
        {"negative size", "a.zip$2026-01-01$-5", 1, "a.zip"},
        {"empty text keeps the old list", "", 1, "old.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SessionKit kit;
        DownloadList list;
        EXPECT_TRUE(assignFilesToGet(kit.context(), list, QStringLiteral("old.zip$2026-01-01$1")));
        EXPECT_FALSE(assignFilesToGet(kit.context(), list, QString::fromLatin1(c.text)));
        // The raw text is stored even when the assignment fails.
        EXPECT_EQ(kit.values.FilesToGet, QString::fromLatin1(c.text));
        const auto& records = list.records;
        ASSERT_EQ(records.size(), c.records);
        EXPECT_EQ(records[0].path, QString::fromLatin1(c.firstPath));
        // With "too few fields" there are three items, so there are three records: b.zip fails,
        // and the slot for c.zip stays empty although c.zip is valid.
        if (records.size() > 2) {
            EXPECT_TRUE(records[2].path.isEmpty()) << "records after the bad one stay empty";
        }
        // The error line names "FilesToGet" as its source field.
        EXPECT_TRUE(kit.errorLog().contains(QStringLiteral("\tFilesToGet")))
            << kit.errorLog().toStdString();
    }
}

}  // namespace
}  // namespace quillbox
