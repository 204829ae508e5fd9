// The main window apart from sending: title, tabs, progress, check boxes, menus and the
// settings dialog, on the offscreen platform with the real session.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "kit/StandInViewerFixture.h"
#include "session/clsMain.h"
#include "ui/EntryRoutine.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

// Reads a key from the GENERAL group of the settings file under the temporary home, through the
// same store the program uses. The tests below treat an empty result as a key that was never
// written.
QString settingIn(const test::TempHome& home, const char* key) {
    const ProgramPaths paths(home.home());
    return SettingsStore(paths).ReadSetting(QStringLiteral("GENERAL"), QString::fromLatin1(key));
}

// Looks a widget up by object name anywhere below the parent, because findChild searches
// recursively by default. A missing widget is reported as a non-fatal failure that carries its
// name, and null is still returned to the caller.
template <class Widget>
Widget* child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The tests queue their ModalAnswerer scripts before calling this and read the results after it
// returns. The settings dialog is therefore answered while the menu action is still running.
void openSettings(frmTest& window) {
    child<QAction>(window, "mnuAppSet")->trigger();
}

QString expectedTitle(const clsMain& session, const char* mode) {
    return QStringLiteral("Quillbox v %1.%2.%3. Status: %4. Mode: %5 ID:%6")
        .arg(QUILLBOX_VERSION_MAJOR)
        .arg(QUILLBOX_VERSION_MINOR)
        .arg(QUILLBOX_VERSION_PATCH)
        .arg(session.Online() ? QStringLiteral("On Line") : QStringLiteral("Off Line"))
        .arg(QString::fromLatin1(mode))
        .arg(session.UserID());
}

TEST(MainWindowTest, TitleNamesVersionStatusModeAndUser) {
    test::TempHome home;
    test::writeSetting(home, QStringLiteral("User ID"), QStringLiteral("eve@north.example"));
    const auto window = test::openMainWindow();
    // With no viewer folder stored, the window starts in mode 2, whose title text is "Free file
    // upload".
    EXPECT_EQ(window->UploadMode(), 2);
    EXPECT_EQ(window->windowTitle(), expectedTitle(*window->session(), "Free file upload"));
    EXPECT_TRUE(window->windowTitle().endsWith(
        QStringLiteral(". Mode: Free file upload ID:eve@north.example")));

    // A viewer folder chosen in the settings switches the mode at once.
    ModalAnswerer person;
    // One answer for the next settings dialog: it sets the viewer path to the scratch folder,
    // which exists, and then presses OK.
    person.expect(
        QStringLiteral("frmAppSettings"),
        ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtIVPath"), home.scratch()),
                            ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    openSettings(*window);
    // The mode and the title change as soon as the dialog returns, without reopening the window.
    EXPECT_EQ(window->UploadMode(), 1);
    EXPECT_EQ(window->windowTitle(), expectedTitle(*window->session(), "Corvamax"));
}

TEST(MainWindowTest, TabsChooseTheButtonAndTheProgressText) {
    test::TempHome home;
    ModalAnswerer person;
    const auto window = test::openMainWindow();
    auto* tabs = child<QTabWidget>(*window, "sstabmain");
    auto* send = child<QPushButton>(*window, "cmdSend");
    auto* bar = child<QProgressBar>(*window, "prgSend1");
    // TabMode 1 stands for the UPLOADS page, the first tab.
    EXPECT_EQ(window->TabMode(), 1);
    // The caption the UPLOADS tab gives it, from the start.
    EXPECT_EQ(send->text(), QStringLiteral("&Upload file(s)"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("UPLOADS"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("DOWNLOADS"));

    tabs->setCurrentIndex(1);
    EXPECT_EQ(window->TabMode(), 2);
    EXPECT_EQ(send->text(), QStringLiteral("&Download file(s)"));
    // Emitting the session's signal directly drives the window's progress slot without any real
    // transfer. On DOWNLOADS the text counts files: 3 of 10 becomes "Downloaded files: 3 of 10".
    emit window->session()->SendProgress(3, 10);
    EXPECT_EQ(window->statusText(), QStringLiteral("Downloaded files: 3 of 10"));
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 3);
    // A total of zero leaves the bar's maximum at 1, not 0; a QProgressBar with the range 0..0
    // would show as busy.
    emit window->session()->SendProgress(0, 0);
    EXPECT_EQ(bar->maximum(), 1);

    // The settings dialog and the activation after it leave the side alone.
    person.expect(QStringLiteral("frmAppSettings"),
                  ModalAnswerer::press(QStringLiteral("cmdCanlel")));
    openSettings(*window);
    // Form_Activate is called by hand after the cancelled dialog, to show that activation does not
    // reset the tab or the caption.
    window->Form_Activate();
    EXPECT_EQ(window->TabMode(), 2);
    EXPECT_EQ(send->text(), QStringLiteral("&Download file(s)"));

    tabs->setCurrentIndex(0);
    EXPECT_EQ(window->TabMode(), 1);
    EXPECT_EQ(send->text(), QStringLiteral("&Upload file(s)"));
    // On UPLOADS the same signal counts bytes, grouped by blanks in thousands: 1234567 becomes "1
    // 234 567". The rate reads 0 kbytes/s in this test.
    emit window->session()->SendProgress(1234567, 2000000);
    EXPECT_EQ(window->statusText(), QStringLiteral("Bytes sent: 1 234 567  (@0 kbytes/s)"));
}

TEST(MainWindowTest, SelectAllAndClearActOnTheVisibleSide) {
    test::TempHome home;
    const QString folder = home.scratch() + QStringLiteral("/files/");
    QDir().mkpath(folder);
    for (const char* name : {"a.txt", "b.txt"}) {
        // Opening for writing creates an empty file. The temporary QFile closes it again at the
        // end of the statement.
        QFile(folder + QString::fromLatin1(name)).open(QIODevice::WriteOnly);
    }
    const auto window = test::openMainWindow();
    window->ReadDir(folder);
    QTreeWidget* tree = window->browser().tree();
    auto* all = child<QCheckBox>(*window, "chkAll");
    // On UPLOADS, chkAll checks every top-level entry of the folder tree.
    all->click();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        EXPECT_EQ(tree->topLevelItem(i)->checkState(0), Qt::Checked);
    }

    // On the DOWNLOADS side the first entry is the way up and is never checked.
    auto* list = child<QTreeWidget>(*window, "lv");
    // The DOWNLOADS list is filled by hand with checkable entries, the first one being the "..."
    // way up.
    for (const char* name : {"...", "one.zip", "two.zip"}) {
        auto* item = new QTreeWidgetItem(list, {QString::fromLatin1(name)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    child<QTabWidget>(*window, "sstabmain")->setCurrentIndex(1);
    // chkAll is still checked from the UPLOADS side, so the first click unchecks and the second
    // click checks again on the DOWNLOADS side.
    all->click();  // off
    all->click();  // on again
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Checked);
    // Clear on DOWNLOADS empties only the remote list; the folder tree keeps its two files.
    child<QPushButton>(*window, "cmdClear")->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(tree->topLevelItemCount(), 2);

    child<QTabWidget>(*window, "sstabmain")->setCurrentIndex(0);
    child<QPushButton>(*window, "cmdClear")->click();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST(MainWindowTest, CheckBoxesOfTheWindowWriteThroughToTheSession) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    clsMain& session = *window->session();
    // In a fresh home both boxes start unchecked, so each pair of clicks turns the session value
    // on and then off again.
    child<QCheckBox>(*window, "chkPass")->click();
    EXPECT_EQ(session.GeneratePassword(), 1);
    child<QCheckBox>(*window, "chkPass")->click();
    EXPECT_EQ(session.GeneratePassword(), 0);
    child<QCheckBox>(*window, "chkAddCae")->click();
    EXPECT_TRUE(session.MakeCAEFiles());
    child<QCheckBox>(*window, "chkAddCae")->click();
    EXPECT_FALSE(session.MakeCAEFiles());
}

// --- the settings dialog ----------------------------------------------------------------------

TEST(SettingsDialogTest, FillingRunsTheRulesBetweenThePasswordBoxes) {
    // The stored GeneratePass and AutoPass text, and the state the dialog must then show in
    // chkPassZip (protect) and chkAutoPass (common).
    struct Case {
        const char* generatePass;
        const char* autoPass;
        bool protectShown;
        bool commonShown;
    };
    // Protection is shown when GeneratePass is nonzero or AutoPass is 1; the common password box
    // follows AutoPass alone. For example, "0"/"1" shows both, and "-1"/"0" shows protection only,
    // because the absolute value 1 counts.
    const Case cases[] = {
        {"1", "1", true, true},   {"0", "1", true, true},  // a common password implies protection
        {"1", "0", true, false},  {"0", "0", false, false},
        {"-1", "0", true, false},  // the stored number's absolute value
    };
    for (const Case& c : cases) {
        // Each case gets its own home and window, so no stored value carries over to the next
        // case.
        test::TempHome home;
        test::writeSetting(home, QStringLiteral("GeneratePass"),
                           QString::fromLatin1(c.generatePass));
        test::writeSetting(home, QStringLiteral("AutoPass"), QString::fromLatin1(c.autoPass));
        const auto window = test::openMainWindow();
        ModalAnswerer person;
        bool protectShown = false;
        bool commonShown = false;
        // The callback reads the boxes as the dialog appears, before anything is clicked, and then
        // accepts with OK.
        person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
            protectShown = child<QCheckBox>(*dialog, "chkPassZip")->isChecked();
            commonShown = child<QCheckBox>(*dialog, "chkAutoPass")->isChecked();
            ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
        });
        openSettings(*window);
        EXPECT_EQ(protectShown, c.protectShown) << c.generatePass << '/' << c.autoPass;
        EXPECT_EQ(commonShown, c.commonShown) << c.generatePass << '/' << c.autoPass;
        // OK keeps what was shown.
        EXPECT_EQ(settingIn(home, "GeneratePass"),
                  c.protectShown ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(settingIn(home, "AutoPass"),
                  c.commonShown ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

TEST(SettingsDialogTest, ClicksKeepThePasswordBoxesConsistentAndOkStoresEverything) {
    test::TempHome home;
    test::writeSetting(home, QStringLiteral("User ID"), QStringLiteral("old@a.example"));
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        auto* protect = child<QCheckBox>(*dialog, "chkPassZip");
        auto* common = child<QCheckBox>(*dialog, "chkAutoPass");
        // Turning the common password on also turns protection on.
        common->click();
        EXPECT_TRUE(protect->isChecked());
        EXPECT_TRUE(common->isChecked());
        // Turning protection off clears the common password. Turning protection back on does not
        // restore it.
        protect->click();
        EXPECT_FALSE(common->isChecked());
        protect->click();
        EXPECT_TRUE(protect->isChecked());
        EXPECT_FALSE(common->isChecked());
        ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtIP"), QStringLiteral("ftp.b.example")),
             ModalAnswerer::setText(QStringLiteral("txtID"), QStringLiteral("new@b.example")),
             ModalAnswerer::setText(QStringLiteral("txtUpDir"), QStringLiteral("in")),
             ModalAnswerer::setChecked(QStringLiteral("chkAnonymize"), false),
             ModalAnswerer::setChecked(QStringLiteral("chkShowAddress"), true),
             ModalAnswerer::press(QStringLiteral("cmdOK"))})(dialog);
    });
    openSettings(*window);
    clsMain& session = *window->session();
    EXPECT_EQ(session.FTPAddress(), QStringLiteral("ftp.b.example"));
    EXPECT_EQ(session.UserID(), QStringLiteral("new@b.example"));
    // The user name takes the same value as the new user ID.
    EXPECT_EQ(session.UserName(), QStringLiteral("new@b.example"));
    // 1 because protection was left checked after the clicks above.
    EXPECT_EQ(session.GeneratePassword(), 1);
    // chkAnonymize is stored inverted: leaving it unchecked sets NotAnonymize.
    EXPECT_TRUE(session.values().NotAnonymize);
    EXPECT_TRUE(session.settings().ShowAddressBook);
    EXPECT_FALSE(window->interaction().settingsEditCancelled());
    EXPECT_EQ(settingIn(home, "FTPAddress"), QStringLiteral("ftp.b.example"));
    EXPECT_EQ(settingIn(home, "User ID"), QStringLiteral("new@b.example"));
    EXPECT_EQ(settingIn(home, "FTPUploadDir"), QStringLiteral("in"));
    EXPECT_EQ(settingIn(home, "GeneratePass"), QStringLiteral("1"));
    // Left as the station inherited it: not written, so a later default still reaches it.
    EXPECT_TRUE(settingIn(home, "AutoPass").isEmpty());
    // The window's fields show the new values at once.
    EXPECT_EQ(child<QLineEdit>(*window, "txtFTP")->text(), QStringLiteral("ftp.b.example"));
    EXPECT_EQ(child<QLineEdit>(*window, "txtFTPDir")->text(), QStringLiteral("in"));
}

TEST(SettingsDialogTest, OnlyPorts1To65535PassAndAnythingElseIsMarkedBeforeAnythingIsSaved) {
    test::TempHome home;
    test::writeSetting(home, QStringLiteral("FTPAddress"), QStringLiteral("before.example"));
    test::writeSetting(home, QStringLiteral("FTPort"), QStringLiteral("2100"));
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    // Refused inputs: non-numeric text, empty text, 0, values above 65535, trailing letters, a
    // decimal, a negative number, and a number too large for an int.
    const char* refused[] = {"garbage", "",     "0",  "70000",      "65536",
                             "21abc",   "20.5", "-5", "99999999999"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // Clearing seen each round makes the indices refer to this round only: 0 the dialog, 1 the
        // message box, 2 the dialog again.
        person.seen.clear();
        person.expect(
            QStringLiteral("frmAppSettings"),
            ModalAnswerer::all(
                {ModalAnswerer::setText(QStringLiteral("txtIP"), QStringLiteral("after.example")),
                 ModalAnswerer::setText(QStringLiteral("txtPort"), QString::fromLatin1(text)),
                 ModalAnswerer::press(QStringLiteral("cmdOK"))}));
        bool marked = false;
        // The box's parent is the dialog. Reading the port field's "invalid" property while the
        // box is shown proves the field is marked before the message appears.
        person.expect(QStringLiteral("QMessageBox"), [&marked](QWidget* box) {
            const auto* port =
                box->parentWidget()->findChild<QLineEdit*>(QStringLiteral("txtPort"));
            marked = port != nullptr && port->property("invalid").toBool();
            ModalAnswerer::pressMessageButton()(box);
        });
        // Still open after the message: the person gives up.
        person.expect(QStringLiteral("frmAppSettings"),
                      ModalAnswerer::press(QStringLiteral("cmdCanlel")));
        openSettings(*window);
        // All three queued answers of this round were used.
        EXPECT_EQ(person.pending(), 0u);
        ASSERT_EQ(person.seen.size(), 3u);
        EXPECT_TRUE(person.seen[1].text.contains(QStringLiteral("from 1 to 65535")))
            << person.seen[1].text.toStdString();
        EXPECT_TRUE(marked);
        // Neither the port nor the address typed in the same dialog is saved. The session and the
        // file keep 2100 and before.example.
        EXPECT_EQ(window->session()->FTPPort(), 2100);
        EXPECT_EQ(settingIn(home, "FTPort"), QStringLiteral("2100"));
        EXPECT_EQ(settingIn(home, "FTPAddress"), QStringLiteral("before.example"));
    }

    // Both bounds pass, and surrounding blanks are trimmed: " 2121 " is stored as 2121.
    for (const auto& [text, port] :
         {std::pair{"1", 1}, std::pair{" 2121 ", 2121}, std::pair{"65535", 65535}}) {
        person.expect(QStringLiteral("frmAppSettings"),
                      ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPort"),
                                                                 QString::fromLatin1(text)),
                                          ModalAnswerer::press(QStringLiteral("cmdOK"))}));
        openSettings(*window);
        EXPECT_EQ(window->session()->FTPPort(), port) << text;
        EXPECT_EQ(settingIn(home, "FTPort"), QString::number(port));
    }
}

TEST(SettingsDialogTest, CancelAndCloseChangeNothingButTheDebugLogActsAtOnce) {
    test::TempHome home;
    test::writeSetting(home, QStringLiteral("FTPAddress"), QStringLiteral("before.example"));
    test::writeSetting(home, QStringLiteral("Debug"), QStringLiteral("0"));
    const auto window = test::openMainWindow();
    clsMain& session = *window->session();
    // The session's AET and the window's field are made to differ, so the refill after Cancel can
    // be seen.
    session.setLocalAET(QStringLiteral("NORTH"));
    child<QLineEdit>(*window, "txtLocalAET")->setText(QStringLiteral("typed over"));
    ModalAnswerer person;

    // "Write debug log" takes effect while the dialog is open and stays after Cancel.
    qint32 levelWhileOpen = -1;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        // The debug level changes in the session while the dialog is still open.
        child<QCheckBox>(*dialog, "chkDebug")->click();
        levelWhileOpen = session.settings().Debug;
        ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtIP"), QStringLiteral("after.example")),
             ModalAnswerer::press(QStringLiteral("cmdCanlel"))})(dialog);
    });
    openSettings(*window);
    EXPECT_EQ(levelWhileOpen, 1);
    // The session keeps level 1 after Cancel, but the file still holds "0".
    EXPECT_EQ(session.settings().Debug, 1);
    EXPECT_EQ(settingIn(home, "Debug"), QStringLiteral("0"));
    EXPECT_EQ(session.FTPAddress(), QStringLiteral("before.example"));
    EXPECT_TRUE(window->interaction().settingsEditCancelled());
    // The fields are filled from the session again, the title field painted by its text.
    auto* aet = child<QLineEdit>(*window, "txtLocalAET");
    EXPECT_EQ(aet->text(), QStringLiteral("NORTH"));
    EXPECT_EQ(aet->palette().color(QPalette::Base), QColor(0, 0, 0));

    // The window's close button counts as a cancel too.
    session.setLocalAET(QString());
    person.expect(QStringLiteral("frmAppSettings"),
                  ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtIP"),
                                                             QStringLiteral("after.example")),
                                      ModalAnswerer::closeByTitleBar()}));
    openSettings(*window);
    EXPECT_EQ(session.FTPAddress(), QStringLiteral("before.example"));
    EXPECT_EQ(settingIn(home, "FTPAddress"), QStringLiteral("before.example"));
    EXPECT_TRUE(aet->text().isEmpty());
    EXPECT_EQ(aet->palette().color(QPalette::Base), QColor(255, 0, 0));
}

// --- menus, start ---------------------------------------------------------------------------

TEST(MainWindowTest, ConfigOpensTheSettingsFileWithTheDesktopHandler) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    test::UrlRecorder desktop;
    // File URLs go to the recorder's "open" slot instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    child<QAction>(*window, "smnuConf")->trigger();
    // The handler is removed before the assertions, so a failed ASSERT does not leave it installed
    // for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QString settingsFile = home.path(QStringLiteral("Quillbox.ini"));
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(QDir::cleanPath(desktop.opened.front().toLocalFile()), QDir::cleanPath(settingsFile));
    // The settings file is present after the menu action.
    EXPECT_TRUE(QFile::exists(settingsFile));
}

TEST(EntryRoutineTest, TheCommandLineFolderFillsTheTreeOnlyWhenItHoldsFiles) {
    test::TempHome home;
    test::writeSetting(home, QStringLiteral("FTPAddress"), QStringLiteral("127.0.0.1"));
    test::writeSetting(home, QStringLiteral("User ID"), QStringLiteral("a@b"));
    // The folder name holds a blank, for the unquoted-argument case below.
    const QString withFiles = home.scratch() + QStringLiteral("/two words");
    QDir().mkpath(withFiles + QStringLiteral("/sub"));
    QFile(withFiles + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
    QFile(withFiles + QStringLiteral("/sub/b.txt")).open(QIODevice::WriteOnly);
    const QString onlyFolders = home.scratch() + QStringLiteral("/empty");
    QDir().mkpath(onlyFolders + QStringLiteral("/sub"));
    // This folder holds only a subfolder and a dot file, and its case expects an empty tree.
    QFile(onlyFolders + QStringLiteral("/.hidden")).open(QIODevice::WriteOnly);

    struct Case {
        QStringList arguments;
        QStringList files;
    };
    // Only top-level entries are compared; the file in sub is not among them.
    const QString expected = withFiles + QStringLiteral("/a.txt");
    const Case cases[] = {
        {{withFiles}, {expected}},
        {{withFiles + u'/'}, {expected}},
        // A folder name with a blank, given without quotes, arrives whole.
        {{home.scratch() + QStringLiteral("/two"), QStringLiteral("words")}, {expected}},
        {{onlyFolders}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Each case starts a new window through the entry routine, with that case's arguments.
        const std::unique_ptr<frmTest> window = startMainWindow(c.arguments);
        EXPECT_TRUE(window->isVisible());
        QStringList files;
        QTreeWidget* tree = window->browser().tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            files << tree->topLevelItem(i)->text(0);
        }
        EXPECT_EQ(files, c.files) << c.arguments.join(u'|').toStdString();
    }
}

TEST(SettingsDialogTest, CompressImagesIsStoredOnceChangedAndShownAgain) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    // Queues a script that checks what chkCompress shows, sets it to the given choice and presses
    // OK, and then opens the settings.
    const auto answer = [&](bool expectedShown, bool choice) {
        person.expect(QStringLiteral("frmAppSettings"), [=](QWidget* dialog) {
            EXPECT_EQ(child<QCheckBox>(*dialog, "chkCompress")->isChecked(), expectedShown);
            ModalAnswerer::all({ModalAnswerer::setChecked(QStringLiteral("chkCompress"), choice),
                                ModalAnswerer::press(QStringLiteral("cmdOK"))})(dialog);
        });
        openSettings(*window);
    };
    // Left as it was: nothing is written, a file without the key keeps its meaning.
    answer(false, false);
    EXPECT_EQ(settingIn(home, "CompressImages"), QString());
    // Checking the box writes "JPEG-LS", and the session takes the same value at once.
    answer(false, true);
    EXPECT_EQ(settingIn(home, "CompressImages"), QStringLiteral("JPEG-LS"));
    EXPECT_EQ(window->session()->settings().CompressImages, QStringLiteral("JPEG-LS"));
    // Unchecking a stored "JPEG-LS" writes "None" rather than removing the key.
    answer(true, false);
    EXPECT_EQ(settingIn(home, "CompressImages"), QStringLiteral("None"));
    // One dialog for each of the three answers.
    EXPECT_EQ(person.seen.size(), 3u);
}

}  // namespace
}  // namespace quillbox
