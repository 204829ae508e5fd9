// The site-wide defaults file under the station's own settings: which value wins, what a lock
// does, and that a save never copies the site's values into the station file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/SettingsStore.h"
#include "kit/TempHome.h"
#include "support/AnsiText.h"

namespace quillbox {
namespace {

void writeSite(const test::TempHome& home, const QByteArray& bytes) {
    test::writeFile(home.siteFile(), bytes);
}

const QByteArray kSite =
    "[GENERAL]\r\n"
    "FTPAddress=ftp.site.example\r\n"
    "FTPort=2121\r\n"
    "FTPUploadDir=incoming\r\n"
    "FTPSecurity=Explicit\r\n"
    "CommonPassword=site-common\r\n"
    "ShowDownloadInfo=True\r\n"
    "User ID=admin@site.example\r\n"
    "FTPPass=abc\r\n"
    "GeneratePass=1\r\n"
    "[LOCKED]\r\n"
    "FTPSecurity=\r\n"
    "DeidentificationProfile=0\r\n"
    "GeneratePass\r\n"  // a line without "=" is no key: GeneratePass stays unlocked
    "User ID=1\r\n";    // a person's key cannot be locked

// One site file and one station file; for each key, the value loaded and where it came from.
TEST(SiteSettings, StationWinsWhereItSetsAKeyUnlessTheSiteLocksIt) {
    test::TempHome home;
    writeSite(home, kSite);
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\n"
                   "FTPUploadDir=mine\r\n"
                   "FTPAddress=\r\n"  // empty counts as not set
                   "FTPSecurity=None\r\n"
                   "DeidentificationProfile=Basic\r\n"
                   "User ID=me@station.example\r\n"
                   "GeneratePass=0\r\n");
    SettingsStore store{ProgramPaths(home.home())};
    SessionSettings process;
    SessionValues object;
    store.load(process, object);

    const QString yes = process.ShowDownloadInfo ? QStringLiteral("True") : QStringLiteral("False");
    struct Case {
        const char* key;
        QString loaded;
        const char* expected;
        SettingOrigin origin;
    };
    const Case cases[] = {
        {"FTPAddress", object.FTPAddress, "ftp.site.example", SettingOrigin::Site},
        {"FTPort", QString::number(object.FTPPort), "2121", SettingOrigin::Site},
        {"FTPUploadDir", object.FTPUploadDir, "mine", SettingOrigin::Station},
        {"FTPSecurity", object.FTPSecurity, "Explicit", SettingOrigin::SiteLocked},
        // Locked without a site value: the default, not the station's "Basic".
        {"DeidentificationProfile", process.DeidentificationProfile, "", SettingOrigin::SiteLocked},
        {"CommonPassword", process.CommonPassword, "site-common", SettingOrigin::Site},
        {"ShowDownloadInfo", yes, "True", SettingOrigin::Site},
        {"User ID", process.UserID, "me@station.example", SettingOrigin::Station},
        {"FTPPass", object.UserPass, "", SettingOrigin::Station},  // never from the site
        {"GeneratePass", QString::number(process.GeneratePassword), "0", SettingOrigin::Station},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.loaded, QString::fromLatin1(c.expected));
        EXPECT_EQ(store.site().origin(QString::fromLatin1(c.key)), c.origin);
    }
    EXPECT_EQ(store.site().lockedKeys(), QStringList({QStringLiteral("DeidentificationProfile"),
                                                      QStringLiteral("FTPSecurity")}));
}

TEST(SiteSettings, SaveLeavesTheSitesValuesAndLockedKeysOutOfTheStationFile) {
    test::TempHome home;
    writeSite(home,
              "[GENERAL]\r\nFTPAddress=ftp.site.example\r\nFTPort=2121\r\nGeneratePass=1\r\n"
              "[LOCKED]\r\nGeneratePass=\r\n");
    home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nGeneratePass=0\r\n");
    SettingsStore store{ProgramPaths(home.home())};
    SessionSettings process;
    SessionValues object;
    store.load(process, object);
    ASSERT_EQ(process.GeneratePassword, 1);

    object.FTPPort = 990;          // the person's own choice: written
    process.GeneratePassword = 0;  // locked: never written, put back
    process.UserID = QStringLiteral("me@station.example");
    store.site().restoreLocked(process, object);
    EXPECT_EQ(process.GeneratePassword, 1);
    process.GeneratePassword = 0;  // a caller that did not put it back still cannot store it
    EXPECT_FALSE(store.save(process, object).fileError);

    const QString station = fromAnsi(test::readAll(home.path(QStringLiteral("Quillbox.ini"))));
    EXPECT_FALSE(station.contains(QStringLiteral("FTPAddress"))) << station.toStdString();
    EXPECT_TRUE(station.contains(QStringLiteral("FTPort=990\r\n"))) << station.toStdString();
    EXPECT_TRUE(station.contains(QStringLiteral("GeneratePass=0\r\n")))
        << station.toStdString();  // as found
    EXPECT_TRUE(station.contains(QStringLiteral("User ID=me@station.example")))
        << station.toStdString();

    // The site's later change reaches the station, since its file never took the old value.
    writeSite(home, "[GENERAL]\r\nFTPAddress=ftp2.site.example\r\n");
    SessionSettings reloadedProcess;
    SessionValues reloaded;
    store.load(reloadedProcess, reloaded);
    EXPECT_EQ(reloaded.FTPAddress, QStringLiteral("ftp2.site.example"));
    EXPECT_EQ(reloaded.FTPPort, 990);
    EXPECT_EQ(reloadedProcess.GeneratePassword, 0);  // unlocked now: the station's value
}

TEST(SiteSettings, MissingEmptyOrUnreadableSiteFileLeavesTheStationAsItIs) {
    struct Case {
        const char* name;
        bool setPath;  // false: QUILLBOX_SITE_CONFIG empty (no site file)
        bool unreadable;
    };
    const Case cases[] = {
        {"missing", true, false}, {"no path", false, false}, {"unreadable", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nFTPAddress=own\r\n");
        QDir().mkpath(home.path(QStringLiteral("Logs")));
        if (c.unreadable) {
            // A folder where the file should be: unreadable for root too.
            QDir().mkpath(home.siteFile());
        }
        if (!c.setPath) {
            qputenv("QUILLBOX_SITE_CONFIG", "");
        }
        SettingsStore store{ProgramPaths(home.home())};
        SessionSettings process;
        SessionValues object;
        store.load(process, object);
        EXPECT_EQ(object.FTPAddress, QStringLiteral("own"));
        EXPECT_TRUE(object.FTPUploadDir.isEmpty());
        const QString errors = fromAnsi(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
        EXPECT_EQ(errors.contains(home.siteFile()), c.unreadable) << errors.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
