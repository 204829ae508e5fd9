// The FTP password in the desktop's keyring: run on a private session bus with a keyring of
// the test's own (with-keyring under dbus-run-session), and without one.
#include <gtest/gtest.h>

#include "core/RemoteLayout.h"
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

// "Remember my password" in the login box, then a login without it: with a keyring the
// password lives there alone (a scrambled copy the file held before goes too); without one the
// file holds it scrambled. Unticked, it is gone from both, and the next start asks again.
struct LoginCase {
    const char* name;
    bool keyring;
};

class RememberedLogin : public ::testing::TestWithParam<LoginCase> {
  protected:
    void SetUp() override {
        if (GetParam().keyring) {
            ASSERT_TRUE(DesktopKeyring::available()) << "run this test through with-keyring";
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    void TearDown() override {
        if (!bus_.isEmpty()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus_);
        }
    }

    // One start of the station, answering its login box with `password` and `remember`;
    // returns the password the start found remembered.
    QString startAndLogIn(const QString& password, bool remember) {
        SessionSettings settings;
        test::ScriptedInteraction ui;
        clsMain session{ui, home_.home(), settings};
        const QString found = session.UserPass();
        session.setUserName(QStringLiteral("radiology"));
        session.setUserPass(QString());
        ui.loginAnswers.push_back(
            LoginAnswer{QStringLiteral("radiology"), password, true, remember});
        askFtpLogin(session.context());
        EXPECT_EQ(ui.callsOf(test::ScriptedInteraction::Kind::Login).size(), 1U);
        EXPECT_EQ(session.rememberedPassword(), remember ? password : QString());
        return found;
    }

    std::optional<QString> keyringSecret() const {
        return DesktopKeyring(ftpPasswordEntry(home_.home())).read().secret;
    }

    test::TempHome home_;

  private:
    QByteArray bus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
};

TEST_P(RememberedLogin, TickedKeepsThePasswordOnceAndUntickedForgetsIt) {
    const QString key = SessionSettings().ScrambleKey;
    const QString password = QStringLiteral("login-sécret");
    test::writeSetting(home_, QStringLiteral("FTPPass"),
                       ScrambleText(QStringLiteral("older-secret"), key));

    EXPECT_EQ(startAndLogIn(password, true), QStringLiteral("older-secret"));
    if (GetParam().keyring) {
        EXPECT_TRUE(storedFtpPass(home_).isEmpty()) << storedFtpPass(home_).toStdString();
        EXPECT_EQ(keyringSecret(), password);
    } else {
        EXPECT_EQ(UnscrambleText(storedFtpPass(home_), key), password);
        EXPECT_FALSE(keyringSecret());
    }

    EXPECT_EQ(startAndLogIn(password, false), password);
    EXPECT_TRUE(storedFtpPass(home_).isEmpty()) << storedFtpPass(home_).toStdString();
    EXPECT_FALSE(keyringSecret());

    SessionSettings settings;
    test::ScriptedInteraction ui;
    EXPECT_TRUE(clsMain(ui, home_.home(), settings).UserPass().isEmpty());
}

// The command line cannot offer "Remember my password": its answer must leave a remembered
// password where it is, even when this start did not find it (a keyring that did not answer).
TEST_P(RememberedLogin, AnAnswerThatOfferedNoChoiceLeavesTheRememberedPasswordAlone) {
    const QString password = QStringLiteral("kept-secret");
    startAndLogIn(password, true);

    SessionSettings settings;
    test::ScriptedInteraction ui;
    clsMain session{ui, home_.home(), settings};
    session.setUserName(QStringLiteral("radiology"));
    session.setUserPass(QString());
    LoginAnswer answer{QStringLiteral("radiology"), QString(), true, false};
    answer.rememberOffered = false;
    ui.loginAnswers.push_back(answer);
    askFtpLogin(session.context());
    EXPECT_EQ(session.rememberedPassword(), password);
    if (GetParam().keyring) {
        EXPECT_EQ(keyringSecret(), password);
        EXPECT_TRUE(DesktopKeyring(ftpPasswordEntry(home_.home())).remove());
    } else {
        EXPECT_EQ(UnscrambleText(storedFtpPass(home_), SessionSettings().ScrambleKey), password);
    }
}

INSTANTIATE_TEST_SUITE_P(DesktopKeyring, RememberedLogin,
                         ::testing::Values(LoginCase{"WithKeyring", true},
                                           LoginCase{"WithoutKeyring", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the file still holds a scrambled password beside the keyring's, the keyring's wins:
// at the start and in what the login box and the settings dialog are shown.
TEST(DesktopKeyring, TheKeyringsPasswordComesBeforeTheFiles) {
    ASSERT_TRUE(DesktopKeyring::available()) << "run this test through with-keyring";
    test::TempHome home;
    test::writeSetting(home, QStringLiteral("FTPPass"),
                       ScrambleText(QStringLiteral("stale"), SessionSettings().ScrambleKey));
    ASSERT_TRUE(DesktopKeyring(ftpPasswordEntry(home.home())).write(QStringLiteral("current")));
    SessionSettings settings;
    test::ScriptedInteraction ui;
    clsMain session{ui, home.home(), settings};
    EXPECT_EQ(session.UserPass(), QStringLiteral("current"));
    EXPECT_EQ(session.rememberedPassword(), QStringLiteral("current"));
    EXPECT_EQ(session.settingsForm().password, QStringLiteral("current"));
    EXPECT_TRUE(DesktopKeyring(ftpPasswordEntry(home.home())).remove());
}

}  // namespace
}  // namespace quillbox
