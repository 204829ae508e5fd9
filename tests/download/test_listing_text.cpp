#include <gtest/gtest.h>

#include "download/ListingText.h"
#include "platform/UserStore.h"
#include "session/SessionError.h"
#include "support/GeneralDate.h"
#include "support/TempHome.h"

namespace quillbox {
namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

TEST(ListingTextTest, EntriesCarryNameTimeSizeAndFlagAndUnsafeNamesAreLeftOut) {
    test::TempHome home;
    const std::unique_ptr<QSettings> store = openUserStore();
    FolderVisits visits(*store);
    const QDateTime fileTime = utc(2026, 12, 12, 23, 30);
    const QDateTime folderTime = utc(2026, 12, 13, 0, 4);
    std::vector<RemoteEntry> entries;
    for (const char* name : {"..", ".", "a/b", "x\\y", "a$b", "a|b", "cr\rlf", ""}) {
        entries.push_back({QString::fromLatin1(name), false, fileTime, 1});
    }
    entries.push_back({QStringLiteral("one.zip"), false, fileTime, 1234});
    entries.push_back({QStringLiteral("big.zip"), false, fileTime, 5368709120ULL});
    entries.push_back({QStringLiteral("study"), true, folderTime, 0});
    entries.push_back({QStringLiteral("../up"), true, folderTime, 0});

    QString text;
    QStringList rejected;
    appendListingEntries(text, entries, visits,
                         [&rejected](const QString& name) { rejected << name; });
    const QString fileText = formatGeneralDate(fileTime.toLocalTime());
    const QString folderText = formatGeneralDate(folderTime.toLocalTime());
    EXPECT_EQ(text, QStringLiteral("one.zip$") + fileText + QStringLiteral("$1234$0|") +
                        QStringLiteral("big.zip$") + fileText + QStringLiteral("$5368709120$0|") +
                        QStringLiteral("study/$") + folderText + QStringLiteral("$0$1|"));
    // Empty names are dropped without a word; every other unsafe name is reported.
    EXPECT_EQ(rejected,
              (QStringList{QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"),
                           QStringLiteral("x\\y"), QStringLiteral("a$b"), QStringLiteral("a|b"),
                           QStringLiteral("cr\rlf"), QStringLiteral("../up")}));
    // Remembered under the bare name, as a general date.
    EXPECT_EQ(store->value(QStringLiteral("LF/study")).toString(), folderText);
}

TEST(ListingTextTest, FolderIsNewOnlyWhenItsTimeMovedSinceTheLastListing) {
    test::TempHome home;
    const std::unique_ptr<QSettings> store = openUserStore();
    FolderVisits visits(*store);
    const QDateTime first = utc(2026, 12, 1, 8, 0);
    const QDateTime later = utc(2026, 12, 2, 9, 30);
    struct Step {
        QDateTime time;
        QChar flag;
    };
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

TEST(ListingTextTest, RememberedValueThatIsNoDateStopsTheListing) {
    test::TempHome home;
    const std::unique_ptr<QSettings> store = openUserStore();
    store->setValue(QStringLiteral("LF/broken"), QStringLiteral("yesterday-ish"));
    FolderVisits visits(*store);
    QString text;
    const std::vector<RemoteEntry> entries = {{QStringLiteral("a.zip"), false, utc(2026, 1, 1), 1},
                                              {QStringLiteral("broken"), true, utc(2026, 1, 1), 0},
                                              {QStringLiteral("b.zip"), false, utc(2026, 1, 1), 1}};
    EXPECT_THROW(appendListingEntries(text, entries, visits, {}), SessionFailure);
    EXPECT_TRUE(text.startsWith(QStringLiteral("a.zip$")));
    EXPECT_FALSE(text.contains(QStringLiteral("b.zip")));
}

}  // namespace
}  // namespace quillbox
