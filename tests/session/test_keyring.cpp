// The FTP password in the desktop's keyring: run on a private session bus with a keyring of
// the test's own (with-keyring under dbus-run-session), and without one.
#include <gtest/gtest.h>

#include "core/SettingsStore.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/TempHome.h"
#include "platform/DesktopKeyring.h"
#include "session/clsMain.h"

namespace quillbox {
namespace {

QString storedFtpPass(const test::TempHome& home) {
    return SettingsStore(ProgramPaths(home.home()))
        .ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("FTPPass"));
}

TEST(DesktopKeyring, KeepsReadsAndForgetsASecret) {
    ASSERT_TRUE(DesktopKeyring::available()) << "run this test through with-keyring";
    test::TempHome home;
    const DesktopKeyring keyring(ftpPasswordEntry(home.home()));
    EXPECT_TRUE(keyring.read().reached);
    EXPECT_FALSE(keyring.read().secret);
    QString failure;
    ASSERT_TRUE(keyring.write(QStringLiteral("pässwörd 1"), &failure)) << failure.toStdString();
    EXPECT_EQ(keyring.read().secret, QStringLiteral("pässwörd 1"));
    // Another station's folder is another entry.
    EXPECT_FALSE(DesktopKeyring(ftpPasswordEntry(home.scratch())).read().secret);
    EXPECT_TRUE(keyring.remove());
    EXPECT_FALSE(keyring.read().secret);
}

// A station saved before keeps its scrambled password until its next save moves it into the
// keyring; from then on the file holds none, and the next start takes it from the keyring.
TEST(DesktopKeyring, ASaveMovesTheStationsPasswordIntoTheKeyring) {
    ASSERT_TRUE(DesktopKeyring::available()) << "run this test through with-keyring";
    test::TempHome home;
    const QString password = QStringLiteral("ftp-secret");
    test::writeSetting(home, QStringLiteral("FTPPass"),
                       ScrambleText(password, SessionSettings().ScrambleKey));
    {
        SessionSettings settings;
        test::ScriptedInteraction ui;
        clsMain session{ui, home.home(), settings};
        EXPECT_EQ(session.UserPass(), password);
        session.WriteSettings();
    }
    EXPECT_TRUE(storedFtpPass(home).isEmpty()) << storedFtpPass(home).toStdString();
    EXPECT_EQ(DesktopKeyring(ftpPasswordEntry(home.home())).read().secret, password);
    {
        SessionSettings settings;
        test::ScriptedInteraction ui;
        clsMain session{ui, home.home(), settings};
        EXPECT_EQ(session.UserPass(), password);
        // Forgotten in the dialog: gone from the keyring too.
        session.setUserPass(QString());
        session.WriteSettings();
    }
    EXPECT_FALSE(DesktopKeyring(ftpPasswordEntry(home.home())).read().secret);
}

// No session bus: nothing is tried, and the file keeps the password scrambled as before.
TEST(DesktopKeyring, WithoutAKeyringTheFileKeepsThePasswordScrambled) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    test::TempHome home;
    {
        SessionSettings settings;
        test::ScriptedInteraction ui;
        clsMain session{ui, home.home(), settings};
        session.setUserPass(QStringLiteral("kept-in-file"));
        session.WriteSettings();
    }
    EXPECT_EQ(UnscrambleText(storedFtpPass(home), SessionSettings().ScrambleKey),
              QStringLiteral("kept-in-file"));
    EXPECT_FALSE(DesktopKeyring(ftpPasswordEntry(home.home())).read().reached);
    if (!bus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
}

}  // namespace
}  // namespace quillbox
