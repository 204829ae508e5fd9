// The window on a bad day: servers that go silent, wrong passwords, the person changing their
// mind. The real window, session and FTP servers; only the person is scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <utility>
#include <vector>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "kit/FtpServer.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::FtpServer;
using test::ModalAnswerer;

using test::filesBelow;

// Does `act` once the window has turned its event loop `turns` times after `start` began,
// which it can only do while the run that `start` began lets the window in. Returns how long
// the run went on after `act`, in milliseconds (-1: `act` never ran).
qint64 actDuringRun(int turns, const std::function<void()>& start,
                    const std::function<void()>& act) {
    // Ticks every 20 ms, but only while the event loop turns, so turns=10 puts act at about 200 ms
    // into the run at the earliest.
    QTimer ticker;
    ticker.setInterval(20);
    int ticks = 0;
    QElapsedTimer sinceAct;
    // The lambda captures the locals by reference. This holds because start() returns and the
    // ticker is stopped before they go away.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == turns) {
            sinceAct.start();
            act();
        }
    });
    ticker.start();
    // start blocks in a run, such as a click that starts a transfer; the ticks come from the
    // events that run lets through.
    start();
    ticker.stop();
    // An invalid timer means act never ran: the run ended first or never let the loop turn `turns`
    // times.
    return sinceAct.isValid() ? sinceAct.elapsed() : -1;
}

// The fixture gives each test a temporary program home, a running FTP server and the scripted
// person. They are built in that order and destroyed in reverse, so the answerer goes first.
class BadDayTest : public ::testing::Test {
  protected:
    // Creates the sender's upload folder on the server and writes a station pointing at it into
    // the home. Anonymizing is turned off so plain files can be sent.
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        QDir(server.root()).mkpath(QStringLiteral("upload/sender_AT_example_org"));
        test::stationOn(server).writeTo(home);
        test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    }

    std::unique_ptr<frmTest> openWithPassword() {
        auto window = test::openMainWindow();
        // The session gets the server's password before any run, so the window does not need to
        // offer a login.
        window->session()->setUserPass(QString::fromLatin1(FtpServer::kPassword));
        return window;
    }

    // A plain file in a folder of its own, listed in the tree and checked.
    void checkOneFile(frmTest& window, const QString& name = QStringLiteral("a.bin")) {
        // A folder per name: the list holds this file alone.
        const QString folder = home.scratch() + QStringLiteral("/files-") + name + u'/';
        QDir().mkpath(folder);
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, 'q'));
        file.close();
        // ReadDir lists the folder in the tree, and setAllChecked selects everything in it for
        // sending.
        window.ReadDir(folder);
        window.browser().setAllChecked(true);
    }

    void showTab(frmTest& window, int index) {
        // In these tests tab 0 is the upload page with Send and tab 1 the downloads page with
        // Refresh.
        window.findChild<QTabWidget*>(QStringLiteral("sstabmain"))->setCurrentIndex(index);
    }

    QPushButton* button(frmTest& window, const char* name) {
        auto* found = window.findChild<QPushButton*>(QString::fromLatin1(name));
        // EXPECT_NE records a missing widget under its name, and the helper then returns the
        // result as it is.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* field(frmTest& window, const char* name) {
        auto* found = window.findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString log(frmTest& window) {
        return window.findChild<QPlainTextEdit*>(QStringLiteral("lblInfo"))->toPlainText();
    }
    // The person types an address the book does not hold yet and confirms adding it.
    void expectNewRecipient(const QString& address) {
        // Queues two steps in order. First the book gets the new address and OK, then the box
        // asking whether to add the address is answered Yes.
        person.expect(
            QStringLiteral("frmAddressBook"),
            ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtSendTo"), address),
                                ModalAnswerer::press(QStringLiteral("cmdOK"))}));
        person.expect(QStringLiteral("QMessageBox"),
                      ModalAnswerer::pressMessageButton(QMessageBox::Yes));
    }
    void expectNoBox(const char* when) {
        // Each message box recorded since the last clear fails the test, named with `when` and its
        // text. seen is then cleared so the next check starts fresh.
        for (const ModalAnswerer::Seen& box : person.seen) {
            if (box.objectName == QStringLiteral("QMessageBox")) {
                ADD_FAILURE() << "a box " << when << ": " << box.text.toStdString();
            }
        }
        person.seen.clear();
    }

    test::TempHome home;
    FtpServer server;
    ModalAnswerer person;
};

// --- never frozen ------------------------------------------------------------------------

class SilentServerTest : public BadDayTest {
  protected:
    // A second server that stops answering after login takes over the port setting. The base
    // server stays up for the end of the test.
    void SetUp() override {
        BadDayTest::SetUp();
        FtpServer::Options options;
        options.silentAfterLogin = true;
        silent = std::make_unique<FtpServer>(options);
        ASSERT_TRUE(silent->isRunning());
        test::writeSetting(home, QStringLiteral("FTPort"), QString::number(silent->port()));
    }
    std::unique_ptr<FtpServer> silent;
};

// The server gives up on a silent server only after a minute; everything below ends because
// the person asked, while the window kept its events. The bound in seconds only tells the
// person's stop from that minute.
constexpr qint64 kWellBeforeTheServerTimesOut = 10 * 1000;

TEST_F(SilentServerTest, EscAndCancelEndRefreshAndUploadWhileTheWindowStaysAlive) {
    const auto window = openWithPassword();
    showTab(*window, 1);
    // Esc is pressed on the tenth tick, about 200 ms into the listing. The result is how long the
    // listing went on after that.
    const qint64 listingAfterEsc = actDuringRun(
        10, [&] { button(*window, "cmdRefresh")->click(); },
        [&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    // A negative result means the refresh held the event loop, so no tick could press Esc.
    ASSERT_GE(listingAfterEsc, 0) << "the window had no events while the server was silent";
    EXPECT_LT(listingAfterEsc, kWellBeforeTheServerTimesOut);
    // "Cancelled" and no run in progress show that the listing ended by the person's stop.
    EXPECT_EQ(window->statusText(), QStringLiteral("Cancelled"));
    EXPECT_FALSE(window->isRunning());
    expectNoBox("after Esc on Refresh");

    showTab(*window, 0);
    checkOneFile(*window);
    // The same on the upload page: Cancel is clicked while the silent server holds the send.
    const qint64 uploadAfterCancel = actDuringRun(
        10, [&] { button(*window, "cmdSend")->click(); },
        [&] { button(*window, "cmdCancel")->click(); });
    ASSERT_GE(uploadAfterCancel, 0) << "the window had no events while the server was silent";
    // The tidying of the server's copy has its own short deadline.
    EXPECT_LT(uploadAfterCancel, kWellBeforeTheServerTimesOut);
    EXPECT_EQ(field(*window, "txtMsg")->text(), QStringLiteral("Cancelled"));
    // Send enabled and Cancel disabled show that the buttons went back to their idle state.
    EXPECT_TRUE(button(*window, "cmdSend")->isEnabled());
    EXPECT_FALSE(button(*window, "cmdCancel")->isEnabled());
    expectNoBox("after Cancel on upload");

    // The same window against a server that answers: nothing stayed stuck.
    test::writeSetting(home, QStringLiteral("FTPort"), QString::number(server.port()));
    // Both the stored setting and the visible port field are pointed back at the answering server.
    field(*window, "txtPort")->setText(QString::number(server.port()));
    // A new name gives a new folder, so only b.bin is listed and sent.
    checkOneFile(*window, QStringLiteral("b.bin"));
    button(*window, "cmdSend")->click();
    EXPECT_EQ(field(*window, "txtMsg")->text(), QStringLiteral("Successfully sent 1 file(s)."));
    // Exactly one file under the answering server's upload folder: the package of this send.
    EXPECT_EQ(filesBelow(server.root() + QStringLiteral("/upload")).size(), 1);
}

TEST_F(BadDayTest, TidyingAfterACancelOnAFrozenServerKeepsToItsDeadline) {
    FtpServer::Options options;
    // At 2 MiB per second the 16 MiB file takes several seconds, so the first progress signal
    // comes while the transfer is under way.
    options.bytesPerSecond = 2 * 1024 * 1024;
    FtpServer slow(options);
    ASSERT_TRUE(slow.isRunning());
    QDir(slow.root()).mkpath(QStringLiteral("upload"));
    test::writeSetting(home, QStringLiteral("FTPort"), QString::number(slow.port()));
    const QString folder = home.scratch() + QStringLiteral("/big/");
    QDir().mkpath(folder);
    {
        QFile big(folder + QStringLiteral("big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Random, so that the package is as large as the file.
        QByteArray bytes(16 * 1024 * 1024, '\0');
        // fillRange writes quint32 words. 16 MiB divides by 4, so every byte is filled.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                              bytes.size() / 4);
        big.write(bytes);
    }
    const auto window = openWithPassword();
    window->ReadDir(folder);
    window->browser().setAllChecked(true);
    // Once bytes move, the server freezes (connections open, nothing answered) and the
    // person cancels: the partial file cannot be removed, and the window must not wait for
    // the server's minute to say so.
    QElapsedTimer sinceCancel;
    // On the first SendProgress the server is paused, the clock started and Cancel clicked. Later
    // signals do nothing, since the clock is already valid.
    QObject::connect(window->session(), &clsMain::SendProgress, window.get(), [&] {
        if (!sinceCancel.isValid()) {
            slow.pause();
            sinceCancel.start();
            button(*window, "cmdCancel")->click();
        }
    });
    button(*window, "cmdSend")->click();
    // A clock that never started means no progress came before the send ended, so Cancel was never
    // tried.
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), kWellBeforeTheServerTimesOut);
    EXPECT_EQ(field(*window, "txtMsg")->text(), QStringLiteral("Cancelled"));
    expectNoBox("after Cancel on a frozen server");
    slow.resume();
}

// --- never misrouted ---------------------------------------------------------------------

// Packages left in the program folder.
QStringList packagesIn(const QString& programFolder) {
    // Matches names ending in .zip and any name that goes on after .zip.
    return QDir(programFolder)
        .entryList({QStringLiteral("*.zip"), QStringLiteral("*.zip.*")}, QDir::Files);
}

TEST_F(BadDayTest, AnAddressBookLeftWithoutARecipientCancelsTheSend) {
    test::writeSetting(home, QStringLiteral("ShowAddressBook"), QStringLiteral("1"));
    const QString bookPath = home.path(QStringLiteral("AddressBook.dat"));
    {
        QFile book(bookPath);
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        // One address with a CRLF line end. Each attempt must leave the file byte for byte the
        // same.
        book.write("c@y\r\n");
    }
    // Five ways of leaving the book with no usable recipient. Blanks only counts as empty, as does
    // an empty field.
    const std::pair<const char*, ModalAnswerer::Action> ways[] = {
        {"Esc", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        {"close button", ModalAnswerer::closeByTitleBar()},
        {"Cancel", ModalAnswerer::press(QStringLiteral("cmdCancel"))},
        {"OK with an empty Send To",
         ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtSendTo"), QString()),
                             ModalAnswerer::press(QStringLiteral("cmdOK"))})},
        {"OK with blanks", ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtSendTo"),
                                                                      QStringLiteral("  ")),
                                               ModalAnswerer::press(QStringLiteral("cmdOK"))})},
    };
    const auto window = openWithPassword();
    // One window serves every way, so each pass also checks that the previous cancel left nothing
    // stuck. checkOneFile lists the same folder again.
    for (const auto& [way, action] : ways) {
        SCOPED_TRACE(way);
        checkOneFile(*window);
        person.expect(QStringLiteral("frmAddressBook"), action);
        button(*window, "cmdSend")->click();
        // No pending step shows that the book did open and its step was used.
        EXPECT_EQ(person.pending(), 0u);
        EXPECT_EQ(field(*window, "txtMsg")->text(), QStringLiteral("Cancelled"));
        EXPECT_EQ(window->statusText(), QStringLiteral("Cancelled"));
        // Nothing on the server, no package in the program folder and an empty package list: the
        // send stopped before anything was packed.
        EXPECT_EQ(filesBelow(server.root()), QStringList());
        EXPECT_EQ(packagesIn(home.home()), QStringList());
        EXPECT_TRUE(window->session()->packageList().isEmpty());
        EXPECT_EQ(test::readAll(bookPath), QByteArray("c@y\r\n"));
        // The record is copied, then cleared, so the next way starts with an empty one.
        const std::vector<ModalAnswerer::Seen> seen = person.seen;
        person.seen.clear();
        ASSERT_EQ(seen.size(), 1u);  // the book, no box after it
        EXPECT_EQ(seen.front().objectName, QStringLiteral("frmAddressBook"));
    }
}

TEST_F(BadDayTest, TheKeyboardChoosesARecipientAsAClickDoes) {
    test::writeSetting(home, QStringLiteral("ShowAddressBook"), QStringLiteral("1"));
    {
        QFile book(home.path(QStringLiteral("AddressBook.dat")));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        // Two addresses, a@x then c@y, so the list has two rows to move between.
        book.write("a@x\r\nc@y\r\n");
    }
    // Each case gives the keys and the upload folder of the chosen address, where "@" is written
    // as "_AT_".
    const struct Case {
        const char* what;
        std::vector<int> keys;  // pressed in the list
        const char* folder;     // where the package lands
    } cases[] = {
        {"arrows and Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "upload/c_AT_y"},
        {"arrow and Space, then OK", {Qt::Key_Up, Qt::Key_Space}, "upload/a_AT_x"},
    };
    const auto window = openWithPassword();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checkOneFile(*window);
        // Return alone is to accept the dialog. Otherwise Space only selects, and OK is pressed
        // afterwards.
        const bool viaEnter = c.keys.back() == Qt::Key_Return;
        // c is captured by reference; the step runs during the click below, while c is alive.
        person.expect(QStringLiteral("frmAddressBook"), [&c, viaEnter](QWidget* dialog) {
            auto* list = dialog->findChild<QWidget*>(QStringLiteral("lst"));
            // The list gets focus first so the key clicks act on its rows.
            list->setFocus();
            for (const int key : c.keys) {
                QTest::keyClick(list, Qt::Key(key));
            }
            if (!viaEnter) {
                dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            }
        });
        button(*window, "cmdSend")->click();
        EXPECT_EQ(person.pending(), 0u);
        EXPECT_EQ(field(*window, "txtMsg")->text(), QStringLiteral("Successfully sent 1 file(s)."));
        // The package takes its name from the session and lands below the recipient's folder, then
        // the sender's.
        const QString package = window->session()->FileNameToSend() + QStringLiteral(".zip");
        EXPECT_TRUE(QFile::exists(server.root() + u'/' + QString::fromLatin1(c.folder) +
                                  QStringLiteral("/sender_AT_example_org/") + package));
        person.seen.clear();
    }
}

TEST_F(BadDayTest, AFailedUploadChangesNoStoredSetting) {
    test::writeSetting(home, QStringLiteral("ShowDownloadInfo"), QStringLiteral("True"));
    FtpServer::Options options;
    // The server refuses the upload folder, so the send fails after ShowDownloadInfo was stored as
    // True.
    options.deniedFolders = {QStringLiteral("upload")};
    FtpServer refusing(options);
    ASSERT_TRUE(refusing.isRunning());
    test::writeSetting(home, QStringLiteral("FTPort"), QString::number(refusing.port()));
    const auto window = openWithPassword();
    checkOneFile(*window);
    button(*window, "cmdSend")->click();
    EXPECT_EQ(field(*window, "txtMsg")->text(), QStringLiteral("Error sending files."));
    // The single box is the FTP error. The session's ShowDownlodInfo must still be true after it.
    ASSERT_EQ(person.seen.size(), 1u);  // the FTP box
    EXPECT_TRUE(window->session()->ShowDownlodInfo());

    // The person opens the settings to look for the cause and leaves with OK.
    person.expect(QStringLiteral("frmAppSettings"), ModalAnswerer::press(QStringLiteral("cmdOK")));
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();
    EXPECT_EQ(person.pending(), 0u);
    // The value is read back from disk through a fresh SettingsStore, not from the window's copy.
    const ProgramPaths paths(home.home());
    SessionSettings stored;
    SessionValues values;
    SettingsStore(paths).load(stored, values);
    EXPECT_TRUE(stored.ShowDownloadInfo);
}

TEST_F(BadDayTest, AWrongPasswordBringsTheLoginBackBeforeTheAddressBookAndOnRefresh) {
    test::writeSetting(home, QStringLiteral("ShowAddressBook"), QStringLiteral("1"));
    const auto window = test::openMainWindow();
    // The wrong password makes the first connection fail, which brings up the login before the
    // address book.
    window->session()->setUserPass(QStringLiteral("typo"));
    checkOneFile(*window);
    const QString right = QString::fromLatin1(FtpServer::kPassword);
    // Two logins are queued: the first still wrong, the second right with storing the password
    // checked. The book and its confirmation box follow.
    person.expect(QStringLiteral("frmLogin"),
                  ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPassword"),
                                                             QStringLiteral("still wrong")),
                                      ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    person.expect(
        QStringLiteral("frmLogin"),
        ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPassword"), right),
                            ModalAnswerer::setChecked(QStringLiteral("chkStorePass"), true),
                            ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    expectNewRecipient(QStringLiteral("c@y"));
    button(*window, "cmdSend")->click();
    EXPECT_EQ(person.pending(), 0u);
    EXPECT_EQ(field(*window, "txtMsg")->text(), QStringLiteral("Successfully sent 1 file(s)."));
    // The log says the server was reached once, and only after the login went through.
    EXPECT_EQ(log(*window).count(QStringLiteral("Server connected")), 1);
    const ProgramPaths paths(home.home());
    const QString remembered =
        SettingsStore(paths).ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("FTPPass"));
    // The password was stored because chkStorePass was checked.
    EXPECT_FALSE(remembered.isEmpty());
    EXPECT_NE(remembered, right);  // scrambled
    person.seen.clear();

    // DOWNLOADS: three wrong passwords, then the person is told, with no internal names.
    window->session()->setUserPass(QStringLiteral("typo"));
    showTab(*window, 1);
    // Three logins are answered with a wrong password. Then the box tells the person, so seen
    // holds 3 logins and 1 box, 4 records in all.
    for (int i = 0; i < 3; ++i) {
        person.expect(QStringLiteral("frmLogin"),
                      ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPassword"),
                                                                 QStringLiteral("wrong")),
                                          ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    }
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(person.pending(), 0u);
    ASSERT_EQ(person.seen.size(), 4u);
    const ModalAnswerer::Seen& box = person.seen.back();
    EXPECT_EQ(box.objectName, QStringLiteral("QMessageBox"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("refused the user name or password of ") +
                                  QString::fromLatin1(FtpServer::kUser)))
        << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QStringLiteral("Ftp")));
    person.seen.clear();

    // The right one on the first offer lists the folder.
    person.expect(QStringLiteral("frmLogin"),
                  ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPassword"), right),
                                      ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    // The wrong password is set after the step is queued. The step runs only once the refresh
    // offers the login.
    window->session()->setUserPass(QStringLiteral("typo"));
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(person.pending(), 0u);
    EXPECT_EQ(window->remoteList().list()->topLevelItemCount(), 1);  // the package sent above
}

TEST_F(BadDayTest, WhatThePersonTypedInTheTopFieldsSurvivesAnotherProgram) {
    const auto window = openWithPassword();
    field(*window, "txtFTP")->setText(QStringLiteral("ftp.example.org"));
    field(*window, "txtPort")->setText(QStringLiteral("2121"));
    field(*window, "txtFTPDir")->setText(QStringLiteral("incoming"));
    // Deactivate then activate, as when the person switches to another program and back. What was
    // typed must not be overwritten.
    QEvent away(QEvent::WindowDeactivate);
    QApplication::sendEvent(window.get(), &away);
    QEvent back(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &back);
    EXPECT_EQ(field(*window, "txtFTP")->text(), QStringLiteral("ftp.example.org"));
    EXPECT_EQ(field(*window, "txtPort")->text(), QStringLiteral("2121"));
    EXPECT_EQ(field(*window, "txtFTPDir")->text(), QStringLiteral("incoming"));
}

TEST_F(BadDayTest, EachRunBeginsWithoutWhatTheLastOneLeft) {
    test::writeSetting(home, QStringLiteral("ShowAddressBook"), QStringLiteral("1"));
    const auto window = openWithPassword();
    // A cancelled send leaves "Cancelled" ...
    checkOneFile(*window);
    // Cancel in the book ends the send with "Cancelled" in the status.
    person.expect(QStringLiteral("frmAddressBook"),
                  ModalAnswerer::press(QStringLiteral("cmdCancel")));
    button(*window, "cmdSend")->click();
    ASSERT_EQ(window->statusText(), QStringLiteral("Cancelled"));
    // ... which the next run, a listing, takes away.
    showTab(*window, 1);
    // The listing clears both the status and the message field, so no stale "Cancelled" remains.
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(window->statusText(), QString());
    EXPECT_EQ(field(*window, "txtMsg")->text(), QString());

    // A package that cannot be made does not go on saying that files are being sent.
    showTab(*window, 0);
    checkOneFile(*window, QStringLiteral("gone.bin"));
    // The file is removed after it was listed, so packing meets a file that the tree still shows.
    ASSERT_TRUE(QFile::remove(home.scratch() + QStringLiteral("/files-gone.bin/gone.bin")));
    button(*window, "cmdSend")->click();
    EXPECT_FALSE(person.seen.empty());  // the builder's box said why
    // The message field stays empty rather than saying that files are being sent.
    EXPECT_EQ(field(*window, "txtMsg")->text(), QString());
}

// --- free file mode -----------------------------------------------------------------------

// The files in the tree, as it names them.
QStringList treeFiles(frmTest& window) {
    QStringList files;
    // Only top-level items are read: in this mode the tree shows each file by its full path at the
    // top level.
    QTreeWidget* tree = window.browser().tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        files << tree->topLevelItem(i)->text(0);
    }
    // Sorted, so the order in which files were added does not matter to comparisons.
    files.sort();
    return files;
}

void writeFile(const QString& path) {
    // The paths below lie in folders not made elsewhere; test::writeFile gets them there.
    test::writeFile(path, QByteArray(100, 'x'));
}

// The person types `path` into a file dialog and presses its accept button.
ModalAnswerer::Action choosePath(const QString& path) {
    return [path](QWidget* dialog) {
        // fileNameEdit is the name field of Qt's own file dialog. The typed path is taken with the
        // dialog's Open button.
        ModalAnswerer::setText(QStringLiteral("fileNameEdit"), path)(dialog);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Open)->click();
    };
}

void dropOnTree(frmTest& window, const QList<QUrl>& urls) {
    QWidget* viewport = window.browser().tree()->viewport();
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // A drag must be accepted on enter before the drop is sent, as in a real drag; otherwise no
    // drop follows.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

TEST_F(BadDayTest, FilesAndFoldersComeFromTheMenuAndDropsAndRefreshReadsThemAgain) {
    const QString root = home.scratch() + QStringLiteral("/study");
    writeFile(root + QStringLiteral("/a.dcm"));
    writeFile(root + QStringLiteral("/series/b.dcm"));
    const QString single = home.scratch() + QStringLiteral("/single.bin");
    writeFile(single);
    const QString dropped = home.scratch() + QStringLiteral("/dropped");
    writeFile(dropped + QStringLiteral("/deep/c.dcm"));
    const auto window = openWithPassword();

    // Three sources: a folder from the menu, a single file from the menu and a dropped folder.
    // Files deep inside the folders are listed as well.
    person.expect(QStringLiteral("dlgAddFolder"), choosePath(root));
    window->findChild<QAction*>(QStringLiteral("mnuAddFolder"))->trigger();
    person.expect(QStringLiteral("dlgAddFiles"), choosePath(single));
    window->findChild<QAction*>(QStringLiteral("mnuAddFiles"))->trigger();
    dropOnTree(*window, {QUrl::fromLocalFile(dropped)});
    EXPECT_EQ(person.pending(), 0u);
    EXPECT_EQ(treeFiles(*window), (QStringList{dropped + QStringLiteral("/deep/c.dcm"), single,
                                               root + QStringLiteral("/a.dcm"),
                                               root + QStringLiteral("/series/b.dcm")}));

    // What changed on the disk shows on Refresh.
    writeFile(root + QStringLiteral("/series/new.dcm"));
    // One file added and one removed show that Refresh reads the disk again rather than a kept
    // list.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/a.dcm")));
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(treeFiles(*window), (QStringList{dropped + QStringLiteral("/deep/c.dcm"), single,
                                               root + QStringLiteral("/series/b.dcm"),
                                               root + QStringLiteral("/series/new.dcm")}));

    // Clear list can be taken back with Refresh.
    const QStringList before = treeFiles(*window);
    // Clear empties the tree but keeps what was added. The status points to Refresh, and Refresh
    // brings back the same list.
    button(*window, "cmdClear")->click();
    EXPECT_TRUE(treeFiles(*window).isEmpty());
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("Refresh")))
        << window->statusText().toStdString();
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(treeFiles(*window), before);
    expectNoBox("while adding files");
}

TEST_F(BadDayTest, APlainFileIsRefusedForAnonymizingBeforeAnythingIsPacked) {
    // Anonymizing is on for this test only, overriding the SetUp value.
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("0"));
    const auto window = openWithPassword();
    checkOneFile(*window, QStringLiteral("notes.txt"));
    const QString file = home.scratch() + QStringLiteral("/files-notes.txt/notes.txt");
    button(*window, "cmdSend")->click();
    // A single box, the refusal, naming the file and the Anonymize images setting. It comes before
    // any package or upload.
    ASSERT_EQ(person.seen.size(), 1u);
    EXPECT_TRUE(person.seen.front().text.contains(file + QStringLiteral(" cannot be anonymized: ")))
        << person.seen.front().text.toStdString();
    EXPECT_TRUE(person.seen.front().text.contains(QStringLiteral("Anonymize images")));
    EXPECT_EQ(filesBelow(server.root()), QStringList());
    EXPECT_EQ(packagesIn(home.home()), QStringList());
    // The message field stays empty, since nothing was sent.
    EXPECT_EQ(field(*window, "txtMsg")->text(), QString());
}

}  // namespace
}  // namespace quillbox
