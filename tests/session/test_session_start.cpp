/*
 * Checks what building a session and its start-up helpers do to a temporary program folder.
 * Constructing clsMain creates Downloads, Logs and Temp, empties Temp of every entry, keeps
 * Downloads, and reads the user ID from the ini file. Status messages are raised as signals, and
 * WriteSettings stores what the next session starts with. A settings-load error line also reaches
 * a syslog socket owned by the test. InstallLibraries copies libraries in a fixed order and stops
 * at the first one it cannot find, and FolderForReadDir accepts a folder only when a visible file
 * sits directly in it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "kit/ScriptedInteraction.h"
#include "kit/SyslogCapture.h"
#include "kit/TempHome.h"
#include "session/SessionStart.h"
#include "session/clsMain.h"

namespace quillbox {
namespace {

TEST(SessionStart, PreparesFoldersEmptiesTempAndLeavesDownloads) {
    test::TempHome home;
    home.writeFile(QStringLiteral("Temp/old.dcm"), "x");
    home.writeFile(QStringLiteral("Temp/.hidden"), "x");
    const QString readOnly = home.writeFile(QStringLiteral("Temp/locked.dcm"), "x");
    // With owner-read as the only permission, this is still a file the start must remove, since
    // the Temp check below expects nothing left.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    home.writeFile(QStringLiteral("Downloads/keep.zip"), "x");
    home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nUser ID=me@example.org\r\n");

    test::ScriptedInteraction ui;
    clsMain session(ui, home.home());

    for (const char* folder : {"Downloads", "Logs", "Temp"}) {
        EXPECT_TRUE(QFileInfo(home.path(QString::fromLatin1(folder))).isDir()) << folder;
    }
    // Hidden is needed so that .hidden is counted, and NoDotAndDotDot drops . and .., so a fully
    // emptied Temp lists nothing.
    EXPECT_TRUE(QDir(home.path(QStringLiteral("Temp")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("Downloads/keep.zip"))));
    EXPECT_EQ(session.UserName(), QStringLiteral("me@example.org"));
    EXPECT_EQ(session.UserID(), QStringLiteral("me@example.org"));
    EXPECT_TRUE(ui.calls.empty());  // the start never asks or tells the person anything
}

// The session's own wiring: its status messages reach the front end as DebugMsg even with
// debug logging off, and what WriteSettings stores is what the next session starts with.
TEST(SessionStart, DebugMsgAndWriteSettingsReachTheFrontEndAndTheNextSession) {
    test::TempHome home;
    test::ScriptedInteraction ui;
    SessionSettings first;
    clsMain session(ui, home.home(), first);
    QStringList raised;
    QObject::connect(&session, &clsMain::DebugMsg,
                     [&raised](const QString& message) { raised << message; });
    session.LogDebug(QStringLiteral("one"));
    EXPECT_EQ(raised, QStringList{QStringLiteral("one")});
    // The message arrives as a signal, but with debug logging off no debug log file is created.
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("Logs/Debug.log"))));

    session.setFTPPort(2121);
    session.setUserID(QStringLiteral("me@example.org"));
    session.WriteSettings();
    // A fresh SessionSettings for the second session means the port and user name can only come
    // from what WriteSettings stored in the home folder.
    SessionSettings second;
    clsMain next(ui, home.home(), second);
    EXPECT_EQ(next.FTPPort(), 2121);
    EXPECT_EQ(next.UserName(), QStringLiteral("me@example.org"));
}

// A line the settings load writes to the error log reaches the journal like any other once
// the load has read LogToJournal=True: here a common password too long for a package.
TEST(SessionStart, AnErrorLineOfTheSettingsLoadReachesTheJournal) {
    test::TempHome home;
    // LogToJournal comes before CommonPassword in the file, so it is already read when the
    // 100-character password is reported as too long.
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\nUser ID=me@example.org\r\nLogToJournal=True\r\n"
                   "CommonPassword=" +
                       QByteArray(100, 'p') + "\r\n");
    // The capture is opened before the session is built, because the error line is sent from the
    // constructor.
    test::SyslogCapture syslog;
    ASSERT_TRUE(syslog.ready());
    test::ScriptedInteraction ui;
    clsMain session(ui, home.home());

    QFile errorLog(home.path(QStringLiteral("Logs/Error.log")));
    ASSERT_TRUE(errorLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(errorLog.readAll().contains("CommonPassword in "));
    const std::optional<QByteArray> line = syslog.next();
    ASSERT_TRUE(line) << "the error line did not reach the journal";
    EXPECT_TRUE(line->contains("CommonPassword in ")) << line->toStdString();
    EXPECT_TRUE(line->contains("QUILLBOX_OPERATION=\"LoadSettings\"")) << line->toStdString();
    EXPECT_TRUE(line->contains("QUILLBOX_USER_ID=\"me@example.org\"")) << line->toStdString();
}

TEST(SessionStart, LibraryInstallStopsAtTheFirstFailure) {
    test::TempHome home;
    const QString system = home.scratch();
    struct Case {
        const char* name;
        std::vector<const char*> inProgramFolder;
        std::vector<const char*> inSystemFolder;
        int handled;
        std::vector<const char*> expectedInSystem;
    };
    // The cases fix the order as vbzip11, MD5Digest, vbuzip10. In the third case, vbzip11 is
    // already in the system folder and counts as handled (1). MD5Digest is missing, so the install
    // stops there, and vbuzip10 is never copied even though it is in the program folder.
    const Case cases[] = {
        {"all present in program folder",
         {"vbzip11.dll", "MD5Digest.dll", "vbuzip10.dll"},
         {},
         3,
         {"MD5Digest.dll", "vbuzip10.dll", "vbzip11.dll"}},
        {"first missing everywhere: the others are not looked at",
         {"MD5Digest.dll", "vbuzip10.dll"},
         {},
         0,
         {}},
        {"first already installed, second missing",
         {"vbuzip10.dll"},
         {"vbzip11.dll"},
         1,
         {"vbzip11.dll"}},
    };
    for (const Case& c : cases) {
        // Both folders are rebuilt for each case so that files from an earlier case cannot count
        // as present.
        QDir(system).removeRecursively();
        QDir().mkpath(system);
        const QString program = home.path(QStringLiteral("program"));
        QDir(program).removeRecursively();
        QDir().mkpath(program);
        for (const char* name : c.inProgramFolder) {
            home.writeFile(QStringLiteral("program/") + QString::fromLatin1(name), "lib");
        }
        for (const char* name : c.inSystemFolder) {
            // Opening for writing creates an empty file, which is enough for the library to count
            // as already installed.
            QFile f(system + u'/' + QString::fromLatin1(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(InstallLibraries(system, program), c.handled) << c.name;
        QStringList expected;
        for (const char* name : c.expectedInSystem) {
            expected << QString::fromLatin1(name);
        }
        // The listing is sorted by name, so the expected lists are written alphabetically and not
        // in install order.
        EXPECT_EQ(QDir(system).entryList(QDir::Files, QDir::Name), expected) << c.name;
    }
    // No system folder (Linux): nothing happens.
    EXPECT_EQ(InstallLibraries(QString(), home.path(QStringLiteral("program"))), 0);
}

TEST(EntryRoutine, FolderRule) {
    test::TempHome home;
    const QString withFile = home.path(QStringLiteral("with"));
    home.writeFile(QStringLiteral("with/image.dcm"), "x");
    home.writeFile(QStringLiteral("hiddenonly/.secret"), "x");
    home.writeFile(QStringLiteral("subonly/sub/image.dcm"), "x");
    QDir().mkpath(home.path(QStringLiteral("empty")));

    // The result ends in exactly one slash, whether or not the argument already had one.
    const QString expected = withFile + u'/';
    EXPECT_EQ(FolderForReadDir(withFile), expected);
    EXPECT_EQ(FolderForReadDir(withFile + u'/'), expected);
    // A hidden file alone, a file only in a subfolder, an empty folder and a missing folder all
    // give no folder.
    for (const char* folder : {"hiddenonly", "subonly", "empty", "missing"}) {
        EXPECT_EQ(FolderForReadDir(home.path(QString::fromLatin1(folder))), std::nullopt) << folder;
    }
    EXPECT_EQ(FolderForReadDir(QString()), std::nullopt);
}

}  // namespace
}  // namespace quillbox
