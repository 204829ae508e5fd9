// The window's keyboard and the settings a person needs: mnemonics, F10, tab order, the
// settings that have controls now, the first start. The real window and session; only the
// person is scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cmath>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "session/clsMain.h"
#include "ui/EntryRoutine.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

// Finds a descendant of the given type by object name; when none matches, a non-fatal failure
// naming it is recorded and null is returned, so the test goes on.
template <class Widget>
Widget* child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Builds its own ProgramPaths and SettingsStore for the temporary home on each call, apart from
// the window's session, and reads the key from the GENERAL section; a key never written reads as
// an empty QString, as the profile check below relies on.
QString settingIn(const test::TempHome& home, const char* key) {
    const ProgramPaths paths(home.home());
    return SettingsStore(paths).ReadSetting(QStringLiteral("GENERAL"), QString::fromLatin1(key));
}

// The letter after the '&' of a caption ("" when it has none).
QString mnemonicOf(const QString& caption) {
    // For "&Upload file(s)" the '&' is at 0 and the result is "u"; with no '&', or a '&' as the
    // last character, the result is empty. Only the first '&' is looked at, so a caption starting
    // with "&&" yields "&".
    const qsizetype at = caption.indexOf(u'&');
    return at < 0 || at + 1 >= caption.size() ? QString() : caption.mid(at + 1, 1).toLower();
}

TEST(WindowKeysTest, EveryTabKeepsASendMnemonicAndAltLettersNeverReachTheFields) {
    test::TempHome home;
    // Written before the window opens so the server field starts with a known value that the
    // Alt-key checks below compare against.
    test::writeSetting(home, QStringLiteral("FTPAddress"), QStringLiteral("127.0.0.1"));
    const auto window = test::openMainWindow();
    auto* tabs = child<QTabWidget>(*window, "sstabmain");
    auto* send = child<QPushButton>(*window, "cmdSend");
    // Visits index 1, then 0, then 1 again, reading the send button's caption after each switch,
    // so a mnemonic must be present whichever tab is current, including after coming back to one.
    for (const int index : {1, 0, 1}) {
        tabs->setCurrentIndex(index);
        EXPECT_FALSE(mnemonicOf(send->text()).isEmpty()) << send->text().toStdString();
    }
    // The menus have mnemonics of their own, none taken twice.
    const QString file = mnemonicOf(child<QMenu>(*window, "mnuFile")->title());
    // The settings action must have a mnemonic of its own that clashes with neither the File
    // menu's "f" nor the send button's letter on the last tab visited.
    const QString settings = mnemonicOf(child<QAction>(*window, "mnuAppSet")->text());
    EXPECT_EQ(file, QStringLiteral("f"));
    EXPECT_FALSE(settings.isEmpty());
    EXPECT_NE(settings, file);
    EXPECT_NE(settings, mnemonicOf(send->text()));

    // Alt and letters typed while the server field has the focus leave the server as it was.
    auto* ftp = child<QLineEdit>(*window, "txtFTP");
    // Focus goes to the field first so each key click is delivered to it; none of Alt+S, Alt+Q or
    // Alt+J may add a letter to the text.
    ftp->setFocus();
    for (const Qt::Key key : {Qt::Key_S, Qt::Key_Q, Qt::Key_J}) {
        QTest::keyClick(ftp, key, Qt::AltModifier);
    }
    EXPECT_EQ(ftp->text(), QStringLiteral("127.0.0.1"));
    QTest::keyClick(ftp, Qt::Key_X);  // plain typing still types
    EXPECT_EQ(ftp->text(), QStringLiteral("127.0.0.1x"));
}

TEST(WindowKeysTest, F10OpensTheMenuBar) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    child<QLineEdit>(*window, "txtFTP")->setFocus();
    // The key goes to the window while the server field holds focus; the menu bar's active action
    // must then be the File menu's own action.
    QTest::keyClick(window.get(), Qt::Key_F10);
    QMenuBar* bar = window->menuBar();
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction(), child<QMenu>(*window, "mnuFile")->menuAction());
}

// The object names Tab visits in the settings dialog, from the first field to the last
// button.
QStringList tabWalk(QWidget* dialog) {
    // Starts at txtIP and records each focused widget's name before pressing Tab on it, stopping
    // once cmdCanlel is recorded, when no widget has focus, or after 40 steps, so a focus cycle
    // that never reaches cmdCanlel still ends and the list shows where it went.
    QStringList names;
    child<QLineEdit>(*dialog, "txtIP")->setFocus();
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            break;
        }
        names << focus->objectName();
        if (focus->objectName() == QStringLiteral("cmdCanlel")) {
            break;
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return names;
}

TEST(SettingsDialogTest, TabGoesTopToBottomLeftToRightOnEveryPage) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    QStringList walked;
    // The handler is registered before the trigger below; it records the walk, then presses
    // cmdCanlel so the dialog closes without saving.
    person.expect(QStringLiteral("frmAppSettings"), [&walked](QWidget* dialog) {
        walked = tabWalk(dialog);
        ModalAnswerer::press(QStringLiteral("cmdCanlel"))(dialog);
    });
    child<QAction>(*window, "mnuAppSet")->trigger();
    // A non-zero count means the handler never ran and the walk is empty, so the test stops here
    // instead of comparing.
    ASSERT_EQ(person.pending(), 0u);
    // The first page shows; Tab then leaves it for the buttons.
    EXPECT_EQ(walked, test::texts({"txtIP", "txtPort", "txtUpDir", "txtID", "txtLoginName",
                                   "txtPass", "txtKeyFile", "cboProtocol", "cboSecurity",
                                   "spnRetries", "cmdOK", "cmdCanlel"}));

    // The sending page, in its own order.
    person.expect(QStringLiteral("frmAppSettings"), [&walked](QWidget* dialog) {
        // Each page is reached by choosing its tab and focusing its first field; exactly ten Tab
        // presses are recorded, with no stop at a button, so the expected list ends at the page's
        // last checkbox.
        child<QTabWidget>(*dialog, "tabs")->setCurrentIndex(1);
        child<QLineEdit>(*dialog, "txtDownPath")->setFocus();
        walked.clear();
        for (int i = 0; i < 10; ++i) {
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ModalAnswerer::press(QStringLiteral("cmdCanlel"))(dialog);
    });
    child<QAction>(*window, "mnuAppSet")->trigger();
    EXPECT_EQ(walked, test::texts({"txtDownPath", "txtDefSubj", "cboCipher", "chkCAE", "chkInfo",
                                   "chkPassZip", "chkAutoMail", "chkAutoPass", "chkShowAddress",
                                   "chkDebug"}));

    // The images page: the viewer and anonymization groups before the DICOM group below them.
    person.expect(QStringLiteral("frmAppSettings"), [&walked](QWidget* dialog) {
        child<QTabWidget>(*dialog, "tabs")->setCurrentIndex(2);
        child<QLineEdit>(*dialog, "txtIVPath")->setFocus();
        walked.clear();
        // Fourteen steps here: the list runs through the page's last control, cmdDicomTest, and
        // one step further, showing that focus then goes to cmdOK.
        for (int i = 0; i < 14; ++i) {
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ModalAnswerer::press(QStringLiteral("cmdCanlel"))(dialog);
    });
    child<QAction>(*window, "mnuAppSet")->trigger();
    EXPECT_EQ(walked, test::texts({"txtIVPath", "chkAnonymize", "cboProfile", "txtProfileOptions",
                                   "cboBurnedIn", "chkCompress", "txtDicomHost", "txtDicomPort",
                                   "txtDicomAETitle", "txtOwnAETitle", "txtViewerCommand",
                                   "spnDicomTimeout", "cmdDicomTest", "cmdOK"}));
}

TEST(SettingsDialogTest, SecurityRetriesAndProfileAreWrittenOnlyWhenChanged) {
    test::TempHome home;
    // Set by hand, in a spelling of their own.
    test::writeSetting(home, QStringLiteral("FTPSecurity"), QStringLiteral("explicit"));
    // "explicit" is lowercase, unlike the data value selected later, so the test can tell a
    // rewritten key from one left as the hand wrote it.
    test::writeSetting(home, QStringLiteral("TransferRetries"), QStringLiteral("5"));
    const auto window = test::openMainWindow();
    ModalAnswerer person;

    // OK without touching them: the file keeps what the hand wrote, an absent key stays absent.
    QString shownSecurity;
    int shownRetries = -1;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        shownSecurity = child<QComboBox>(*dialog, "cboSecurity")->currentText();
        shownRetries = child<QSpinBox>(*dialog, "spnRetries")->value();
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    child<QAction>(*window, "mnuAppSet")->trigger();
    // The lowercase value is shown as the "Explicit TLS" entry, yet pressing OK must leave the
    // file's own spelling.
    EXPECT_EQ(shownSecurity, QStringLiteral("Explicit TLS"));
    EXPECT_EQ(shownRetries, 5);
    EXPECT_EQ(settingIn(home, "FTPSecurity"), QStringLiteral("explicit"));
    EXPECT_EQ(settingIn(home, "TransferRetries"), QStringLiteral("5"));
    EXPECT_EQ(settingIn(home, "DeidentificationProfile"), QString());

    // Changed in the dialog: written, and in force at once.
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        auto* security = child<QComboBox>(*dialog, "cboSecurity");
        // Selects by item data rather than shown text, so the choice does not depend on the
        // dialog's wording.
        security->setCurrentIndex(security->findData(QStringLiteral("ExplicitTrustOnFirstUse")));
        // Zero retries must be written as "0", not left out like an unchanged value.
        child<QSpinBox>(*dialog, "spnRetries")->setValue(0);
        auto* profile = child<QComboBox>(*dialog, "cboProfile");
        profile->setCurrentIndex(profile->findData(QStringLiteral("Basic")));
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    child<QAction>(*window, "mnuAppSet")->trigger();
    EXPECT_EQ(settingIn(home, "FTPSecurity"), QStringLiteral("ExplicitTrustOnFirstUse"));
    EXPECT_EQ(settingIn(home, "TransferRetries"), QStringLiteral("0"));
    EXPECT_EQ(settingIn(home, "DeidentificationProfile"), QStringLiteral("Basic"));
    // The session's values and settings are read right after OK, with no restart, to show the
    // change is in force at once.
    EXPECT_EQ(window->session()->values().FTPSecurity, QStringLiteral("ExplicitTrustOnFirstUse"));
    EXPECT_EQ(window->session()->values().TransferRetries, 0);
    EXPECT_EQ(window->session()->settings().DeidentificationProfile, QStringLiteral("Basic"));
}

TEST(SettingsDialogTest, AFirstStartWithoutServerOrUserOpensTheDialogSayingWhatToFillIn) {
    test::TempHome home;
    ModalAnswerer person;
    QString notice;
    // The home has no server or user written, so this handler is expected to be met by the dialog
    // that a start with no arguments opens on its own.
    person.expect(QStringLiteral("frmAppSettings"), [&notice](QWidget* dialog) {
        auto* line = child<QLabel>(*dialog, "lblNotice");
        // An empty notice is recorded when the label is hidden, so a notice with text that is
        // never shown still fails the checks below.
        notice = line->isVisible() ? line->text() : QString();
        ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtIP"), QStringLiteral("ftp.example.org")),
             ModalAnswerer::setText(QStringLiteral("txtID"), QStringLiteral("me@example.org")),
             ModalAnswerer::press(QStringLiteral("cmdOK"))})(dialog);
    });
    const auto window = startMainWindow({});
    // Runs the event loop for up to 10000 ms until the handler has been used; startMainWindow
    // returns before the dialog has been answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return person.pending() == 0u; }, 10000));
    EXPECT_TRUE(notice.contains(QStringLiteral("FTP server"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("User ID"))) << notice.toStdString();
    EXPECT_EQ(settingIn(home, "FTPAddress"), QStringLiteral("ftp.example.org"));

    // The next start has what it needs and asks nothing.
    person.seen.clear();
    const auto again = startMainWindow({});
    QTest::qWait(200);
    EXPECT_TRUE(person.seen.empty());
}

// --- the window's size, place and colours ----------------------------------------------------

// WCAG's contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(WindowPlaceTest, TextColoursOfTreeAndListAreReadableOnTheirRows) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    QTreeWidget* tree = window->browser().tree();
    const QPalette rows = tree->palette();
    // The study green and the packed red, as the tree draws them.
    const QColor tests[] = {QColor(0, 110, 0), QColor(192, 0, 0)};
    for (const QColor& text : tests) {
        EXPECT_GE(contrast(text, rows.color(QPalette::Base)), 4.5) << text.name().toStdString();
        EXPECT_GE(contrast(text, rows.color(QPalette::AlternateBase)), 4.5)
            << text.name().toStdString();
    }
    // The DOWNLOADS list: green for what is here, white for the rest, on its dark rows.
    window->remoteList().fill(listingEntries(QStringLiteral("a.zip$2024-03-19 08:15:40$10$0")),
                              QString());
    // One row named a.zip is filled in so its own foreground can be looked up by exact name and
    // checked, along with pure green, against the list's base colour.
    QTreeWidget* list = window->remoteList().list();
    const QList<QTreeWidgetItem*> file = list->findItems(QStringLiteral("a.zip"), Qt::MatchExactly);
    ASSERT_EQ(file.size(), 1);
    const QColor base = list->palette().color(QPalette::Base);
    EXPECT_GE(contrast(file.front()->foreground(0).color(), base), 4.5);
    EXPECT_GE(contrast(QColor(0, 255, 0), base), 4.5);
}

TEST(WindowPlaceTest, TheWindowStaysReadableOnTheScreenAndKeepsItsMaximizedState) {
    test::TempHome home;
    {
        const auto window = test::openMainWindow();
        const QSize designed = window->size();
        // The test expects the opening size to be the smallest allowed, so a request for 300 by
        // 200 must leave the size as it was.
        window->resize(300, 200);
        EXPECT_EQ(window->size(), designed) << "shrunk below the size its captions need";
        // The tree's first column takes the width a wider window gives.
        QTreeWidget* tree = window->browser().tree();
        const int firstBefore = tree->columnWidth(0);
        const int secondBefore = tree->columnWidth(1);
        window->resize(designed.width() + 400, designed.height());
        // Lets the resize be handled before the widths are read; widening by 400 must grow column
        // 0 by more than 200 and leave column 1 unchanged.
        QApplication::processEvents();
        EXPECT_GT(tree->columnWidth(0), firstBefore + 200);
        EXPECT_EQ(tree->columnWidth(1), secondBefore);
        // The window is maximized and closed inside this scope, in the same temporary home, so the
        // next open can show that the state was kept.
        window->showMaximized();
        QApplication::processEvents();
        window->close();
    }
    {
        const auto again = test::openMainWindow();
        // Either report of the maximized state is accepted.
        EXPECT_TRUE(again->isMaximized() || again->windowState().testFlag(Qt::WindowMaximized));
        again->showNormal();
        again->move(5000, 5000);  // on a screen that is no longer there
        again->close();
    }
    const auto third = test::openMainWindow();
    bool onAScreen = false;
    // Succeeds if the frame meets the available area of any screen, so the position left
    // off-screen by the previous open must have been brought back.
    for (const QScreen* screen : QGuiApplication::screens()) {
        onAScreen = onAScreen || screen->availableGeometry().intersects(third->frameGeometry());
    }
    EXPECT_TRUE(onAScreen) << third->x() << ',' << third->y();
}

}  // namespace
}  // namespace quillbox
