// The site-wide defaults file under the station's own settings: which value wins, what a lock
// does, and that a save never copies the site's values into the station file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>

#include "core/SettingsStore.h"
#include "kit/OtherUserFiles.h"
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

namespace quillbox {
namespace {

QString loadedErrors(const test::TempHome& home) {
    return fromAnsi(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
}

struct Loaded {
    SessionSettings process;
    SessionValues object;
};

Loaded loadStation(const test::TempHome& home, SettingsStore& store) {
    QDir().mkpath(home.path(QStringLiteral("Logs")));
    Loaded loaded;
    store.load(loaded.process, loaded.object);
    return loaded;
}

// The system's file locks the server's security and the cipher; the variable, whatever it
// says, may add a file but never take those locks away.
TEST(SiteSettings, SystemLocksHoldWhateverTheVariableNames) {
    struct Case {
        const char* name;
        std::optional<QByteArray> variable;  // nullopt: unset; "file": the test's extra file
        QByteArray extra;                    // the extra file's bytes
        const char* address;                 // FTPAddress loaded
    };
    const Case cases[] = {
        {"unset", std::nullopt, {}, "ftp.system.example"},
        {"empty", QByteArray(), {}, "ftp.system.example"},
        {"missing file", QByteArray("/nonexistent/Quillbox.ini"), {}, "ftp.system.example"},
        {"file that unlocks and overrides", QByteArray("file"),
         "[GENERAL]\r\nFTPSecurity=None\r\nPackageCipher=ZipCrypto\r\n"
         "FTPAddress=ftp.extra.example\r\n[LOCKED]\r\nFTPSecurity=\r\n",
         "ftp.extra.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        test::writeFile(home.systemSiteFile(),
                        "[GENERAL]\r\nFTPAddress=ftp.system.example\r\nFTPSecurity=Explicit\r\n"
                        "PackageCipher=AES256\r\n[LOCKED]\r\nFTPSecurity=\r\nPackageCipher=\r\n");
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[GENERAL]\r\nFTPSecurity=None\r\nPackageCipher=ZipCrypto\r\n");
        if (!c.variable) {
            qunsetenv("QUILLBOX_SITE_CONFIG");
        } else if (*c.variable == "file") {
            test::writeFile(home.siteFile(), c.extra);
        } else {
            qputenv("QUILLBOX_SITE_CONFIG", *c.variable);
        }
        SettingsStore store{ProgramPaths(home.home())};
        const Loaded loaded = loadStation(home, store);
        EXPECT_EQ(loaded.object.FTPSecurity, QStringLiteral("Explicit"));
        EXPECT_EQ(loaded.object.PackageCipher, QStringLiteral("AES256"));
        EXPECT_EQ(loaded.object.FTPAddress, QString::fromLatin1(c.address));
        EXPECT_EQ(store.site().origin(QStringLiteral("FTPSecurity")), SettingOrigin::SiteLocked);
        EXPECT_EQ(store.site().lockingFile(QStringLiteral("PackageCipher")), home.systemSiteFile());
    }
}

// A site file anybody but root could have written, or that is no plain small file, is not
// used at all: the station runs on its own values, and the log says which file and why.
struct UntrustedSite {
    const char* name;
    std::function<QString(const test::TempHome&)> plant;  // returns the system path
    const char* reason;
};

std::vector<UntrustedSite> untrustedSites() {
    const auto planted = [](mode_t fileMode, uid_t owner, mode_t folderMode) {
        return [=](const test::TempHome& home) {
            const QString path = home.systemSiteFile();
            test::writeFile(path, "[GENERAL]\r\nFTPAddress=ftp.hostile.example\r\n");
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, gid_t(-1)), 0);
            EXPECT_TRUE(test::setMode(path, fileMode));
            EXPECT_TRUE(test::setMode(QFileInfo(path).absolutePath(), folderMode));
            return path;
        };
    };
    return {
        {"writable by others", planted(0666, 0, 0755), "writable by group or others (mode 666)"},
        {"writable by the group", planted(0664, 0, 0755), "writable by group or others"},
        {"owned by nobody", planted(0644, test::OtherUserFiles::kNobody, 0755),
         "owned by user 65534, not by root"},
        {"in a folder everybody writes", planted(0644, 0, 0777), "may be changed by others"},
        {"a FIFO",
         [](const test::TempHome& home) {
             const QString path = home.systemSiteFile();
             QDir().mkpath(QFileInfo(path).absolutePath());
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
             return path;
         },
         "not a regular file"},
        {"an endless device", [](const test::TempHome&) { return QStringLiteral("/dev/zero"); },
         "not a regular file"},
        {"a folder",
         [](const test::TempHome& home) {
             QDir().mkpath(home.systemSiteFile());
             return home.systemSiteFile();
         },
         "not a regular file"},
        {"larger than 1 MB",
         [](const test::TempHome& home) {
             const QString path = home.systemSiteFile();
             test::writeFile(path, "[GENERAL]\r\nFTPAddress=ftp.big.example\r\n");
             // Sparse: the test needs no megabyte of disk.
             EXPECT_TRUE(QFile::resize(path, kMaxSiteFileBytes + 1));
             return path;
         },
         "1048577 bytes, more than 1048576"},
    };
}

TEST(SiteSettings, UntrustedSiteFilesAreRefusedWithTheirReason) {
    for (const UntrustedSite& c : untrustedSites()) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        SiteSettings::setSystemPathForTests(c.plant(home));
        home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nFTPUploadDir=own\r\n");
        SettingsStore store{ProgramPaths(home.home())};
        const Loaded loaded = loadStation(home, store);
        EXPECT_TRUE(loaded.object.FTPAddress.isEmpty()) << loaded.object.FTPAddress.toStdString();
        EXPECT_EQ(loaded.object.FTPUploadDir, QStringLiteral("own"));
        ASSERT_EQ(store.site().refusals().size(), 1);
        EXPECT_TRUE(store.site().refusals().front().contains(QString::fromLatin1(c.reason)))
            << store.site().refusals().front().toStdString();
        const QString errors = loadedErrors(home);
        EXPECT_TRUE(errors.contains(SiteSettings::systemPath() + QStringLiteral(" is not used: ")))
            << errors.toStdString();
    }
}

TEST(SiteSettings, LocksThatLockNothingAreLogged) {
    test::TempHome home;
    test::writeFile(home.systemSiteFile(),
                    "[GENERAL]\r\nFTPSecurity=Explicit\r\n"
                    "[LOCKED]\r\nFTPSecurty=\r\nftpsecurity=\r\nUser ID=\r\nFTPPass=\r\n");
    SettingsStore store{ProgramPaths(home.home())};
    loadStation(home, store);
    EXPECT_EQ(store.site().lockedKeys(), QStringList{QStringLiteral("FTPSecurity")});
    const QString errors = loadedErrors(home);
    for (const char* name : {"FTPSecurty", "User ID", "FTPPass"}) {
        EXPECT_TRUE(
            errors.contains(QStringLiteral("[LOCKED] names \"") + QString::fromLatin1(name) + u'"'))
            << name << '\n'
            << errors.toStdString();
    }
    EXPECT_FALSE(errors.contains(QStringLiteral("\"ftpsecurity\""))) << errors.toStdString();
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// An OK that changes nothing writes nothing, so that every value the station inherits (from
// the site or the program) keeps following its source; what the person changes is written,
// and a value put back to the inherited one is not.
TEST(SiteSettings, ASaveWritesOnlyWhatThePersonChanged) {
    test::TempHome home;
    test::writeFile(home.systemSiteFile(), "[GENERAL]\r\nFTPAddress=ftp.site.example\r\n");
    const QByteArray own = "[GENERAL]\r\nFTPUploadDir=mine\r\nUser ID=me@station.example\r\n";
    home.writeFile(QStringLiteral("Quillbox.ini"), own);
    SettingsStore store{ProgramPaths(home.home())};
    Loaded loaded = loadStation(home, store);

    EXPECT_FALSE(store.save(loaded.process, loaded.object).fileError);
    EXPECT_EQ(test::readAll(home.path(QStringLiteral("Quillbox.ini"))), own);

    loaded.process.Debug = 1;                                       // changed: written
    loaded.object.FTPAddress = QStringLiteral("ftp.site.example");  // as inherited: not
    loaded.object.FTPUploadDir = QString();                         // the station's own: written
    store.save(loaded.process, loaded.object);
    const QString station = fromAnsi(test::readAll(home.path(QStringLiteral("Quillbox.ini"))));
    EXPECT_TRUE(station.contains(QStringLiteral("Debug=1\r\n"))) << station.toStdString();
    EXPECT_TRUE(station.contains(QStringLiteral("FTPUploadDir=\r\n"))) << station.toStdString();
    for (const char* key : {"FTPAddress", "MakeCAEFiles", "AutoMail", "Not anonymize",
                            "ShowAddressBook", "DestinationPort", "OwnAETitle", "Timeout"}) {
        EXPECT_FALSE(station.contains(QString::fromLatin1(key) + u'=')) << key;
    }

    // The site's later change reaches the station.
    test::writeFile(home.systemSiteFile(),
                    "[GENERAL]\r\nFTPAddress=ftp2.site.example\r\nAutoMail=True\r\n"
                    "[DICOM]\r\nTimeout=90\r\n");
    const Loaded again = loadStation(home, store);
    EXPECT_EQ(again.object.FTPAddress, QStringLiteral("ftp2.site.example"));
    EXPECT_TRUE(again.process.AutoMail);
    EXPECT_EQ(again.process.DicomTimeout, 90);
    EXPECT_EQ(again.process.Debug, 1);
}

}  // namespace
}  // namespace quillbox
