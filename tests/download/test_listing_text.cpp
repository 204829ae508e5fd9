/*
 * Checks how parsed remote entries become listing text and how folder times are remembered so that
 * new folders can be flagged. appendListingEntries writes each safe entry as name$time$size$flag
 * into a '|'-joined string, and it reports unsafe names through a callback. For each folder it
 * asks FolderVisits whether the folder is new; FolderVisits keeps the last seen time for each bare
 * folder name under the store's LF group, using ListingClock to format times. The tests cover the
 * new-folder flag, when the store is written, the limits on the store's size, a corrupt remembered
 * value, and ListingClock across daylight-saving changes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "LocalZone.h"
#include "core/SessionError.h"
#include "download/ListingText.h"
#include "kit/TempHome.h"
#include "platform/UserStore.h"
#include "support/GeneralDate.h"

namespace quillbox {
// UTC instant helper placed at namespace scope, so that both anonymous namespaces of this file can
// use it.
inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}
namespace {

TEST(ListingTextTest, EntriesCarryNameTimeSizeAndFlagAndUnsafeNamesAreLeftOut) {
    // Gives openUserStore a throwaway home, so the store starts empty.
    test::TempHome home;
    const std::unique_ptr<QSettings> store = openUserStore();
    ListingClock clock;
    FolderVisits visits(*store, clock);
    const QDateTime fileTime = utc(2026, 12, 12, 23, 30);
    const QDateTime folderTime = utc(2026, 12, 13, 0, 4);
    std::vector<RemoteEntry> entries;
    // None of these names may reach the text; all of them except the empty one reach the callback.
    for (const char* name : {"..", ".", "a/b", "x\\y", "a$b", "a|b", "cr\rlf", "tab\tbed", ""}) {
        entries.push_back({QString::fromLatin1(name), false, fileTime, 1});
    }
    entries.push_back({QStringLiteral("one.zip"), false, fileTime, 1234});
    entries.push_back({QStringLiteral("big.zip"), false, fileTime, 5368709120ULL});
    entries.push_back({QStringLiteral("study"), true, folderTime, 0});
    // A folder whose name holds a path separator is rejected just as a file would be.
    entries.push_back({QStringLiteral("../up"), true, folderTime, 0});

    QString text;
    QStringList rejected;
    appendListingEntries(text, entries, visits, clock,
                         [&rejected](const QString& name) { rejected << name; });
    const QString fileText = formatGeneralDate(fileTime.toLocalTime());
    const QString folderText = formatGeneralDate(folderTime.toLocalTime());
    // Entries keep their input order and each one ends with '|'. The folder gets a trailing '/'
    // and, because it was never seen before, flag 1, while files carry 0. The 5 GiB size is
    // written in full.
    EXPECT_EQ(text, QStringLiteral("one.zip$") + fileText + QStringLiteral("$1234$0|") +
                        QStringLiteral("big.zip$") + fileText + QStringLiteral("$5368709120$0|") +
                        QStringLiteral("study/$") + folderText + QStringLiteral("$0$1|"));
    // Empty names are dropped without a word; every other unsafe name is reported.
    EXPECT_EQ(rejected,
              (QStringList{QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"),
                           QStringLiteral("x\\y"), QStringLiteral("a$b"), QStringLiteral("a|b"),
                           QStringLiteral("cr\rlf"), QStringLiteral("tab\tbed"),
                           QStringLiteral("../up")}));
    // Remembered under the bare name, as a general date.
    EXPECT_EQ(store->value(QStringLiteral("LF/study")).toString(), folderText);
}

TEST(ListingTextTest, FolderIsNewOnlyWhenItsTimeMovedSinceTheLastListing) {
    test::TempHome home;
    const std::unique_ptr<QSettings> store = openUserStore();
    ListingClock clock;
    FolderVisits visits(*store, clock);
    const QDateTime first = utc(2026, 12, 1, 8, 0);
    const QDateTime later = utc(2026, 12, 2, 9, 30);
    struct Step {
        QDateTime time;
        QChar flag;
    };
    // A folder is new on first sight, not new at the same time again, and new once more after its
    // time moves.
    const Step steps[] = {{first, u'1'}, {first, u'0'}, {later, u'1'}, {later, u'0'}};
    for (const Step& step : steps) {
        EXPECT_EQ(visits.visit(QStringLiteral("study"), step.time), step.flag);
    }
    // Sub-second parts of a server time never make an unchanged folder new again.
    const QDateTime fractional = later.addMSecs(600);
    EXPECT_EQ(visits.visit(QStringLiteral("study"), fractional), u'0');
    // Another folder of the same name elsewhere shares the value (key is the bare name).
    EXPECT_EQ(visits.visit(QStringLiteral("study"), first), u'0');
}

// The entries of a listing: `count` folders named prefix + number, all of the same time.
std::vector<RemoteEntry> folders(const QString& prefix, int count, const QDateTime& time) {
    std::vector<RemoteEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back({prefix + QString::number(i), true, time, 0});
    }
    return entries;
}

// One listing as the listing operation runs it: the flags of its folders, in order.
QString flagsOf(QSettings& store, const std::vector<RemoteEntry>& entries) {
    ListingClock clock;
    FolderVisits visits(store, clock);
    QString text;
    appendListingEntries(text, entries, visits, clock, {});
    QString flags;
    for (const QString& entry : text.split(u'|', Qt::SkipEmptyParts)) {
        flags += entry.back();
    }
    return flags;
}

TEST(ListingTextTest, TheStoreIsWrittenOnceWhenTheListingIsDone) {
    test::TempHome home;
    const std::unique_ptr<QSettings> store = openUserStore();
    ListingClock clock;
    FolderVisits visits(*store, clock);
    std::vector<RemoteEntry> entries = folders(QStringLiteral("folder-"), 3, utc(2026, 5, 1));
    entries.insert(entries.begin() + 2, {QStringLiteral("bad$name"), false, utc(2026, 5, 1), 1});
    QString text;
    QByteArray midway;
    // The callback fires on bad$name, the third entry, after folder-0 and folder-1 were visited;
    // reading the file at that moment shows whether visits are written eagerly.
    appendListingEntries(text, entries, visits, clock,
                         [&](const QString&) { midway = test::readAll(store->fileName()); });
    // Halfway through, the file holds nothing of this listing yet; afterwards all of it.
    EXPECT_FALSE(midway.contains("folder-0"));
    const QByteArray after = test::readAll(store->fileName());
    for (const char* name : {"folder-0", "folder-1", "folder-2"}) {
        EXPECT_TRUE(after.contains(name)) << name;
    }
    // A listing that changes nothing leaves the file alone.
    QFile::remove(store->fileName());
    EXPECT_EQ(flagsOf(*store, folders(QStringLiteral("folder-"), 3, utc(2026, 5, 1))),
              QStringLiteral("000"));
    EXPECT_FALSE(QFile::exists(store->fileName()));
}

TEST(ListingTextTest, TheStoreStaysBoundedWhateverServersList) {
    const QString longName(10000, u'n');
    const struct Case {
        const char* what;
        std::vector<RemoteEntry> earlier;  // what listings before remembered
        std::vector<RemoteEntry> listed;
    } cases[] = {
        {"500 folder names of 10,000 characters", {}, folders(longName, 500, utc(2026, 6, 1))},
        {"more folders than the store keeps",
         folders(QStringLiteral("old-"), kRememberedFoldersMost + 50, utc(2020, 1, 1)),
         folders(QStringLiteral("new-"), 100, utc(2026, 6, 1))},
        {"long names remembered earlier", folders(longName, 20, utc(2020, 1, 1)),
         folders(QStringLiteral("new-"), 5, utc(2026, 6, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempHome home;
        const std::unique_ptr<QSettings> store = openUserStore();
        // Pre-fills the LF group directly, in the key and date form FolderVisits uses, and syncs
        // so the values reach the file.
        for (const RemoteEntry& entry : c.earlier) {
            store->setValue(QStringLiteral("LF/") + entry.name,
                            formatGeneralDate(entry.modified.toLocalTime()));
        }
        store->sync();

        // Every listed folder is new on first sight, even when the store is already full or the
        // names are long.
        EXPECT_EQ(flagsOf(*store, c.listed), QString(c.listed.size(), u'1'));
        // Listed again unchanged: every folder of the listing was remembered.
        EXPECT_EQ(flagsOf(*store, c.listed), QString(c.listed.size(), u'0'));

        store->beginGroup(QStringLiteral("LF"));
        const QStringList keys = store->childKeys();
        store->endGroup();
        // After both listings the group holds at most kRememberedFoldersMost keys, none longer
        // than kLongestRememberedName, and the file stays under 2 MiB. So 500 names of 10,000
        // characters are remembered under keys within that limit, yet they still read back as
        // unchanged.
        EXPECT_LE(keys.size(), kRememberedFoldersMost);
        EXPECT_EQ(
            std::count_if(keys.begin(), keys.end(),
                          [](const QString& key) { return key.size() > kLongestRememberedName; }),
            0);
        EXPECT_LT(QFile(store->fileName()).size(), 2 * 1024 * 1024);
    }
}

TEST(ListingTextTest, RememberedValueThatIsNoDateStopsTheListing) {
    test::TempHome home;
    const std::unique_ptr<QSettings> store = openUserStore();
    store->setValue(QStringLiteral("LF/broken"), QStringLiteral("yesterday-ish"));
    ListingClock clock;
    FolderVisits visits(*store, clock);
    QString text;
    const std::vector<RemoteEntry> entries = {{QStringLiteral("a.zip"), false, utc(2026, 1, 1), 1},
                                              {QStringLiteral("broken"), true, utc(2026, 1, 1), 0},
                                              {QStringLiteral("b.zip"), false, utc(2026, 1, 1), 1}};
    // The stored value that is no date surfaces as SessionFailure; the text keeps what came before
    // the folder and nothing after it.
    EXPECT_THROW(appendListingEntries(text, entries, visits, clock, {}), SessionFailure);
    EXPECT_TRUE(text.startsWith(QStringLiteral("a.zip$")));
    EXPECT_FALSE(text.contains(QStringLiteral("b.zip")));
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// The hourly offset cache must agree with a full conversion for every minute around the
// daylight-saving changes of a zone that has them.
TEST(ListingClockTest, LocalTimesAreWrittenAsTheyStand) {
    // The zone lives for the scope of the test; in the second assertion it runs three hours ahead
    // of UTC, so 13:05 UTC is written as 16:05.
    const test::ZoneEastOfUtc zone;
    ListingClock clock;
    // A LIST time is the server's wall clock; an MLSD time is UTC.
    EXPECT_EQ(clock.text(QDateTime(QDate(2026, 3, 4), QTime(13, 5), Qt::LocalTime)),
              QStringLiteral("2026-03-04 13:05:00"));
    EXPECT_EQ(clock.text(utc(2026, 3, 4, 13, 5)), QStringLiteral("2026-03-04 16:05:00"));
}

TEST(ListingClockTest, AgreesWithTheSystemConversionAcrossDaylightSavingChanges) {
    // Saves TZ so it can be restored; a null value means TZ was unset before and is unset again
    // afterwards.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes sure the system took the zone: July there is UTC+2, which is 7200 seconds.
    ASSERT_EQ(utc(2026, 7, 1, 12, 0).toLocalTime().offsetFromUtc(), 7200) << "zone not in effect";
    // Built after TZ is set, so every offset it computes comes from this zone.
    ListingClock clock;
    for (const QDateTime& change : {utc(2026, 3, 29, 1, 0), utc(2026, 10, 25, 1, 0)}) {
        // Samples every 7 minutes across three hours either side of each change, 13 seconds past
        // the minute; since 7 does not divide 60, the samples fall on varying minutes within each
        // hour.
        for (int minutes = -180; minutes <= 180; minutes += 7) {
            const QDateTime t = change.addSecs(minutes * 60 + 13);
            EXPECT_EQ(clock.text(t), formatGeneralDate(t.toLocalTime()))
                << t.toString().toStdString();
        }
    }
    // An invalid QDateTime is formatted as this fixed date text rather than rejected.
    EXPECT_EQ(clock.text(QDateTime()), QStringLiteral("1899-12-30"));
    if (oldTz.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", oldTz);
    }
}

}  // namespace
}  // namespace quillbox
