#include <gtest/gtest.h>

#include <QDir>

#include "kit/OtherUserFiles.h"
#include "kit/ScriptedInteraction.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"
#include "support/AnsiText.h"

namespace quillbox {
namespace {

using Kind = test::ScriptedInteraction::Kind;

// A folder the program cannot write to is said once, at start, in words that name it; a
// program folder where everything may be written is not mentioned at all.
TEST(StartFolders, AFolderThatCannotBeWrittenIsSaidOnceAtStart) {
    struct Case {
        const char* name;
        const char* readOnly;  // "" = the program folder, nullptr = none
    };
    const Case cases[] = {
        {"program folder", ""},
        {"Temp", "Temp"},
        {"Downloads", "Downloads"},
        {"everything writable", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        for (const char* folder : {"Temp", "Downloads", "Logs"}) {
            QDir(home.home()).mkpath(QString::fromLatin1(folder));
            ASSERT_TRUE(test::setMode(home.path(QString::fromLatin1(folder)), 0777));
        }
        ASSERT_TRUE(test::openFolderTo(home.home(), true));
        QString expected;
        if (c.readOnly != nullptr) {
            expected =
                *c.readOnly == '\0' ? home.home() : home.path(QString::fromLatin1(c.readOnly));
            ASSERT_TRUE(test::setMode(expected, 0555));
        }

        test::ScriptedInteraction ui;
        {
            test::OtherUserFiles otherUser;
            if (!otherUser.active()) {
                GTEST_SKIP() << "cannot give up root's file access here";
            }
            clsMain session(ui, home.home());
        }
        const auto messages = ui.callsOf(Kind::Message);
        if (expected.isEmpty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        const QString& text = messages.front().text;
        EXPECT_TRUE(text.contains(QStringLiteral("cannot write to this folder: ") +
                                  QDir::toNativeSeparators(expected) + u'.'))
            << text.toStdString();
        EXPECT_EQ(messages.front().icon, MessageIcon::Exclamation);
    }
}

// WriteSettings never stores a password that would read back as another one: it tells the
// person why, and the next start asks for the password instead of logging in with a wrong
// one. A password that can be stored is stored without a word.
TEST(RememberedPassword, WriteSettingsTellsWhenThePasswordIsNotRemembered) {
    struct Case {
        QString password;
        bool remembered;
    };
    const Case cases[] = {
        {fromAnsi("abcd\xd8"
                  "fgh"),
         false},  // scrambled, its 5th byte is a carriage return
        {QStringLiteral("abcdefgh"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        test::TempHome home;
        test::ScriptedInteraction ui;
        {
            SessionSettings settings;
            clsMain session(ui, home.home(), settings);
            session.setUserPass(c.password);
            session.WriteSettings();
            EXPECT_EQ(session.UserPass(), c.password);  // this session goes on with it
        }
        const std::vector<QString> messages = ui.messageTexts();
        if (c.remembered) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages.front().contains(QStringLiteral("FTP password was not saved")))
                << messages.front().toStdString();
        }
        SessionSettings settings;
        clsMain next(ui, home.home(), settings);
        EXPECT_EQ(next.UserPass(), c.remembered ? c.password : QString());
    }
}

}  // namespace
}  // namespace quillbox
