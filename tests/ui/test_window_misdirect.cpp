// The window cannot be misdirected: what it marks, where a package goes, what it stores and
// what it says match what happened. The real window, session, FTP server and DICOM peers;
// only the person is scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "kit/DicomReceivers.h"
#include "kit/DicomTree.h"
#include "kit/FtpServer.h"
#include "session/clsMain.h"
#include "ui/DicomSettingsGroup.h"
#include "ui/frmAddressBook.h"
#include "ui/frmAppSettings.h"
#include "ui/frmLogin.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::filesBelow;
using test::FtpServer;
using test::ModalAnswerer;

// A port on 127.0.0.1 where nothing listens (taken from the system, then given back).
quint16 closedPort() {
    // Drives the real main window against a local FTP server while ModalAnswerer plays the person.
    // ModalAnswerer answers each expected modal dialog by its object name and records what it
    // showed in person.seen. Each MisdirectTest starts from a fresh home whose settings point at
    // the server and leave files unanonymized. Tests then open a window, list files and register
    // answers with person.expect before the click that raises the dialog. Afterwards they check
    // the tree marks, the files under upload/, the address book file, the settings on disk and the
    // result line.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The listener closes when probe is destroyed on
    // return, so connecting to the returned port is refused unless something else takes it in
    // between.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString settingIn(const test::TempHome& home, const char* key, const char* section = "GENERAL") {
    // Reads the value through a new SettingsStore on the home's files rather than through a
    // window's session, so it shows what was actually written to disk. The section defaults to
    // GENERAL.
    const ProgramPaths paths(home.home());
    return SettingsStore(paths).ReadSetting(QString::fromLatin1(section), QString::fromLatin1(key));
}

class MisdirectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before any window is opened against a server that did
        // not start.
        ASSERT_TRUE(server.isRunning());
        // Arrivals are counted below upload/, so the folder exists before any send.
        QDir(server.root()).mkpath(QStringLiteral("upload"));
        test::stationOn(server).writeTo(home);
        // Plain files go as they are; the test of images turns anonymizing on again.
        test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    }

    std::unique_ptr<frmTest> openWithPassword() {
        auto window = test::openMainWindow();
        // Giving the session the server's password up front means no login dialog appears. The
        // person would otherwise have to answer it as one more modal.
        window->session()->setUserPass(QString::fromLatin1(FtpServer::kPassword));
        return window;
    }

    // Plain random files (as large as their packages) in a folder of their own, listed and
    // checked; sent as they are.
    void checkPlainFiles(frmTest& window, int count, qint64 size = 3000) {
        const QString folder = home.scratch() + QStringLiteral("/plain/");
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            // Each file gets size bytes filled with random 32-bit words. fillRange covers size/4
            // words, so with the default 3000 all 750 words are random; with a size not divisible
            // by 4, the last bytes stay zero.
            QByteArray bytes(size, '\0');
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                                  bytes.size() / 4);
            test::writeFile(folder + QStringLiteral("file%1.bin").arg(i), bytes);
        }
        // Lists the folder in the browser, and checking every node selects all files for the next
        // send.
        window.ReadDir(folder);
        window.browser().setAllChecked(true);
    }

    void writeBook(const QByteArray& lines) {
        test::writeFile(home.path(QStringLiteral("AddressBook.dat")), lines);
    }
    QByteArray book() const { return test::readAll(home.path(QStringLiteral("AddressBook.dat"))); }

    static QPushButton* button(QWidget& parent, const char* name) {
        auto* found = parent.findChild<QPushButton*>(QString::fromLatin1(name));
        // EXPECT_NE records the missing name but still returns nullptr, since gtest's ASSERT
        // macros need a function that returns void.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString resultLine(frmTest& window) {
        return window.findChild<QLineEdit*>(QStringLiteral("txtMsg"))->text();
    }
    QStringList tempFiles() const {
        // QDir::Hidden makes dot-files count as well, so no copy in Temp escapes the emptiness
        // check.
        return QDir(home.path(QStringLiteral("Temp"))).entryList(QDir::Files | QDir::Hidden);
    }

    test::TempHome home;
    FtpServer server;
    ModalAnswerer person;
};

// --- marks -----------------------------------------------------------------------------------

// Red says "sent". A send that was cancelled or failed gives every node its colour back and
// leaves no anonymized copy in Temp; one that arrived keeps its marks.
TEST_F(MisdirectTest, OnlyASendThatArrivedLeavesItsNodesRedAndTempHoldsNoCopyOfAFailedOne) {
    // With anonymizing on, a send writes copies into Temp, which is what the check of Temp after a
    // failure is about.
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("0"));
    const QString folder = home.scratch() + QStringLiteral("/images/");
    QDir().mkpath(folder);
    for (quint32 i = 0; i < 3; ++i) {
        test::CtImageOptions image = test::smallImage(
            QStringLiteral("Adams^Eve"), QStringLiteral("P-1"), QStringLiteral("1.2.826.7.9"));
        // 64x64 pixels and a different seed per image keep the three images small but distinct.
        image.rows = image.columns = 64;
        image.pixelSeed = i + 1;
        test::writeCtImage(folder + QStringLiteral("im%1.dcm").arg(i), image);
    }
    // The book holds only c@y; in the first case Escape closes it before any recipient is chosen.
    writeBook("c@y\r\n");
    const struct Case {
        const char* what;
        bool addressBook;
        bool serverListens;
        bool arrives;
    } cases[] = {
        {"Esc in the address book", true, true, false},
        {"nothing listens at the port", false, false, false},
        {"sent", false, true, true},
    };
    // Each case opens its own window after rewriting the settings, so that window reads this
    // case's ShowAddressBook and FTPort.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeSetting(home, QStringLiteral("ShowAddressBook"),
                           c.addressBook ? QStringLiteral("1") : QStringLiteral("0"));
        test::writeSetting(home, QStringLiteral("FTPort"),
                           QString::number(c.serverListens ? server.port() : closedPort()));
        const auto window = openWithPassword();
        window->ReadDir(folder);
        window->browser().setAllChecked(true);
        // The answer is registered before the click because the address book is modal: click()
        // returns only after the dialog has closed.
        if (c.addressBook) {
            person.expect(QStringLiteral("frmAddressBook"),
                          [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        }
        button(*window, "cmdSend")->click();

        // Keys beginning with IMAGE are the three image nodes; patient, study and series levels
        // are left out.
        QStringList imageKeys =
            test::treeKeys(*window).filter(QRegularExpression(QStringLiteral("^IMAGE")));
        ASSERT_EQ(imageKeys.size(), 3);
        for (const QString& key : imageKeys) {
            const QTreeWidgetItem* node = window->browser().node(key);
            EXPECT_EQ(window->browser().isMarkedHandedOver(key), c.arrives) << key.toStdString();
            // The browser's handed-over flag and the painted colour QColor(192, 0, 0) must both
            // agree with whether the package arrived.
            EXPECT_EQ(node->foreground(0).color() == QColor(192, 0, 0), c.arrives)
                << key.toStdString();
        }
        if (!c.arrives) {
            EXPECT_EQ(tempFiles(), QStringList());
        }
        // All three checked images go into one package, so a send that arrived leaves exactly one
        // file under upload/.
        EXPECT_EQ(filesBelow(server.root() + QStringLiteral("/upload")).size(), c.arrives ? 1 : 0);
        // Clearing what the person saw and recreating an empty upload/ makes the next case count
        // only its own dialogs and arrivals.
        person.seen.clear();
        QDir(server.root() + QStringLiteral("/upload")).removeRecursively();
        QDir(server.root()).mkpath(QStringLiteral("upload"));
    }
}

// --- keys ------------------------------------------------------------------------------------

// Alt with a letter no mnemonic takes types nothing into any field of any dialog; plain keys
// still type.
TEST_F(MisdirectTest, AltLettersReachNoFieldOfAnyDialog) {
    const auto window = test::openMainWindow();
    using Open = std::function<std::unique_ptr<QDialog>()>;
    // Each Open builds a fresh dialog, so text typed in one case cannot carry over into the next.
    const Open settings = [] {
        auto dialog = std::make_unique<frmAppSettings>(false, nullptr);
        SettingsForm form;
        form.ftpAddress = QStringLiteral("127.0.0.1");
        dialog->fill(form);
        return std::unique_ptr<QDialog>(std::move(dialog));
    };
    const Open login = [] {
        return std::make_unique<frmLogin>(QStringLiteral("sender@example.org"), QString());
    };
    const Open book = [] {
        return std::make_unique<frmAddressBook>(QStringList{QStringLiteral("c@y")});
    };
    const struct Case {
        const char* field;
        Open open;
    } cases[] = {
        {"txtIP", settings},        {"txtUpDir", settings},      {"txtPass", settings},
        {"txtDicomHost", settings}, {"txtOwnAETitle", settings}, {"spnRetries", settings},
        {"txtUserName", login},     {"txtPassword", login},      {"txtSendTo", book},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::unique_ptr<QDialog> dialog = c.open();
        dialog->show();
        QWidget* field = dialog->findChild<QWidget*>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        const auto text = [&] {
            // Spin boxes are read through their shown text; every other field listed is read as a
            // QLineEdit.
            if (auto* spin = qobject_cast<QSpinBox*>(field)) {
                return spin->text();
            }
            return qobject_cast<QLineEdit*>(field)->text();
        };
        const QString before = text();
        // Q, Z, X, J and 7 are pressed with Alt on the focused field, and the text must stay
        // exactly as it was.
        for (const Qt::Key key : {Qt::Key_Q, Qt::Key_Z, Qt::Key_X, Qt::Key_J, Qt::Key_7}) {
            QTest::keyClick(field, key, Qt::AltModifier);
        }
        EXPECT_EQ(text(), before);
        // A plain 5 afterwards, a digit that the spin box accepts as well, shows that the field
        // still takes input. So the unchanged text above is not just a field that ignores every
        // key.
        QTest::keyClick(field, Qt::Key_5);
        EXPECT_NE(text(), before) << "plain keys must still type";
    }
}

// --- recipients ------------------------------------------------------------------------------

struct RecipientCase {
    const char* what;
    // Pairs of dialog object name and answer, registered in this order before the send; pending()
    // must be 0 afterwards, so every step is used.
    std::vector<std::pair<QString, ModalAnswerer::Action>> steps;
    const char* arrivesIn;  // below upload/; "" when nothing may arrive
    QByteArray bookAfter;
    const char* boxSays;  // a part of the one box shown; "" for none
};

// What the person does in the address book (holding "c@y") and in the boxes it shows.
std::vector<RecipientCase> recipientCases() {
    // One answer that sets the address field and presses OK.
    const auto type = [](const char* address) {
        return ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtSendTo"), QString::fromLatin1(address)),
             ModalAnswerer::press(QStringLiteral("cmdOK"))});
    };
    const ModalAnswerer::Action cancel = ModalAnswerer::press(QStringLiteral("cmdCancel"));
    const QString box = QStringLiteral("QMessageBox");
    const QString dialog = QStringLiteral("frmAddressBook");
    // In the first two cases the book opens again after the box and is cancelled, so nothing is
    // sent. In the third, Yes adds the address, and the package goes to new_AT_example_org, the
    // address with @ and dots replaced, under the sender's folder.
    return {
        {"a word that is no address",
         {{dialog, type("x")}, {box, ModalAnswerer::pressMessageButton()}, {dialog, cancel}},
         "",
         "c@y\r\n",
         "\"x\" is not an e-mail address"},
        {"a new address, then Back",
         {{dialog, type("new@example.org")},
          {box, ModalAnswerer::pressMessageButton(QMessageBox::No)},
          {dialog, cancel}},
         "",
         "c@y\r\n",
         "is not in the address book yet"},
        {"a new address, added",
         {{dialog, type("new@example.org")},
          {box, ModalAnswerer::pressMessageButton(QMessageBox::Yes)}},
         "new_AT_example_org/sender_AT_example_org",
         "c@y\r\nnew@example.org\r\n",
         "is not in the address book yet"},
        {"a known address", {{dialog, type("c@y")}}, "c_AT_y/sender_AT_example_org", "c@y\r\n", ""},
    };
}

TEST_F(MisdirectTest, TheAddressBookRefusesNonAddressesAndAddsNewOnesOnlyWhenConfirmed) {
    test::writeSetting(home, QStringLiteral("ShowAddressBook"), QStringLiteral("1"));
    const QString box = QStringLiteral("QMessageBox");
    for (const RecipientCase& c : recipientCases()) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same one-entry book and an empty upload/, so book() and
        // arrived reflect only this case.
        writeBook("c@y\r\n");
        QDir(server.root() + QStringLiteral("/upload")).removeRecursively();
        QDir(server.root()).mkpath(QStringLiteral("upload"));
        const auto window = openWithPassword();
        checkPlainFiles(*window, 1);
        for (const auto& [name, action] : c.steps) {
            person.expect(name, action);
        }
        button(*window, "cmdSend")->click();

        EXPECT_EQ(person.pending(), 0u);
        const QStringList arrived = filesBelow(server.root() + QStringLiteral("/upload"));
        // An empty arrivesIn is detected by its first character without building a QString.
        if (*c.arrivesIn == '\0') {
            EXPECT_EQ(arrived, QStringList());
        } else {
            ASSERT_EQ(arrived.size(), 1);
            // Only the folder prefix is checked; the name of the package below it is not fixed by
            // the test.
            EXPECT_TRUE(arrived.front().startsWith(QString::fromLatin1(c.arrivesIn) + u'/'))
                << arrived.front().toStdString();
        }
        EXPECT_EQ(book(), c.bookAfter);
        QStringList boxes;
        // person.seen also records the address book itself, so only QMessageBox entries are
        // collected.
        for (const ModalAnswerer::Seen& seen : person.seen) {
            if (seen.objectName == box) {
                boxes << seen.text;
            }
        }
        if (*c.boxSays == '\0') {
            EXPECT_EQ(boxes, QStringList());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes.front().contains(QString::fromLatin1(c.boxSays)))
                << boxes.front().toStdString();
        }
        person.seen.clear();
    }
}

// --- the stored password -----------------------------------------------------------------------

// A stored password that the server refuses: the login dialog comes back with "Remember my
// password" ticked, so retyping it replaces the stored one instead of wiping it.
TEST_F(MisdirectTest, ARetypedPasswordReplacesAStoredOneInsteadOfWipingIt) {
    const auto window = test::openMainWindow();
    // The key is taken from the session's settings, so the stored value is one the program itself
    // can unscramble.
    const QString key = window->session()->settings().ScrambleKey;
    window->session()->store().WriteSetting(QStringLiteral("GENERAL"), QStringLiteral("FTPPass"),
                                            ScrambleText(QStringLiteral("wrong"), key));
    // The session and the store both hold "wrong", so the first connection is refused and the
    // login dialog appears.
    window->session()->setUserPass(QStringLiteral("wrong"));
    checkPlainFiles(*window, 1);
    bool rememberTicked = false;
    person.expect(QStringLiteral("frmLogin"), [&](QWidget* dialog) {
        // The tick is read before the answer types anything, so it records how the dialog opened.
        rememberTicked = dialog->findChild<QCheckBox*>(QStringLiteral("chkStorePass"))->isChecked();
        ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPassword"),
                                                   QString::fromLatin1(FtpServer::kPassword)),
                            ModalAnswerer::press(QStringLiteral("cmdOK"))})(dialog);
    });
    button(*window, "cmdSend")->click();

    EXPECT_EQ(person.pending(), 0u);
    EXPECT_TRUE(rememberTicked);
    EXPECT_EQ(resultLine(*window), QStringLiteral("Successfully sent 1 file(s)."));
    // Read from disk and unscrambled with the same key, the stored password is now the server's,
    // not "wrong".
    EXPECT_EQ(UnscrambleText(settingIn(home, "FTPPass"), key),
              QString::fromLatin1(FtpServer::kPassword));
}

// A password typed at the login without "Remember my password" serves this run; a later OK
// in the settings dialog does not write it, and one typed there is.
TEST_F(MisdirectTest, APasswordTypedForThisRunIsNotStoredByALaterOkInTheSettings) {
    const auto window = test::openMainWindow();
    checkPlainFiles(*window, 1);
    // No setUserPass here, so the send asks for the password exactly once.
    person.expect(
        QStringLiteral("frmLogin"),
        ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPassword"),
                                                   QString::fromLatin1(FtpServer::kPassword)),
                            ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    button(*window, "cmdSend")->click();
    ASSERT_EQ(resultLine(*window), QStringLiteral("Successfully sent 1 file(s)."));
    // Remember was left unticked, so nothing is stored after the first send.
    ASSERT_EQ(settingIn(home, "FTPPass"), QString());

    // "unset" tells a dialog that never ran apart from one that showed an empty password.
    QString shownPassword = QStringLiteral("unset");
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        shownPassword = dialog->findChild<QLineEdit*>(QStringLiteral("txtPass"))->text();
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();
    EXPECT_EQ(shownPassword, QString());
    EXPECT_EQ(settingIn(home, "FTPPass"), QString());
    // The run keeps what was typed: the next send does not ask again.
    EXPECT_EQ(window->session()->UserPass(), QString::fromLatin1(FtpServer::kPassword));

    // Second round: a password typed in the settings dialog itself is stored, scrambled with the
    // session's key.
    person.expect(QStringLiteral("frmAppSettings"),
                  ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtPass"),
                                                             QStringLiteral("typed-here")),
                                      ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();
    EXPECT_EQ(UnscrambleText(settingIn(home, "FTPPass"), window->session()->settings().ScrambleKey),
              QStringLiteral("typed-here"));
}

// --- the DICOM test --------------------------------------------------------------------------

// Presses "Test" with host and port as given and returns the answer label once the button is
// usable again (or the deadline passed).
QLabel* pressTest(QWidget& dialog, const QString& host, quint16 port, int waitMs) {
    // Fields are set directly on the open dialog here, not queued through the person.
    ModalAnswerer::setText(QStringLiteral("txtDicomHost"), host)(&dialog);
    ModalAnswerer::setText(QStringLiteral("txtDicomPort"), QString::number(port))(&dialog);
    ModalAnswerer::setText(QStringLiteral("txtDicomAETitle"), QStringLiteral("ANY-SCP"))(&dialog);
    auto* test = dialog.findChild<QPushButton*>(QStringLiteral("cmdDicomTest"));
    test->click();
    const QDeadlineTimer deadline(waitMs);
    // Test stays disabled while the echo runs. Polling every 20 ms ends when it is enabled again
    // or after waitMs, so with a short wait the label may still show the text of a running test.
    while (!test->isEnabled() && !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    return dialog.findChild<QLabel*>(QStringLiteral("lblDicomTest"));
}

TEST_F(MisdirectTest, CancelWhileTestingASilentDicomHostClosesTheDialogAtOnce) {
    // Long enough that waiting for the echo cannot pass for closing at once.
    test::writeSetting(home, QStringLiteral("Timeout"), QStringLiteral("20"),
                       QStringLiteral("DICOM"));
    const auto window = test::openMainWindow();
    QElapsedTimer sinceCancel;
    QString whileTesting;
    {
        test::SilentPort silent;
        person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
            // 300 ms is far below the 20 s timeout, so pressTest returns with the echo still
            // running.
            pressTest(*dialog, QStringLiteral("127.0.0.1"), silent.port(), 300);
            whileTesting = dialog->findChild<QLabel*>(QStringLiteral("lblDicomTest"))->text();
            // The timer starts just before Cancel, so elapsed covers only the closing. 2000 ms is
            // a tenth of the timeout.
            sinceCancel.start();
            ModalAnswerer::press(QStringLiteral("cmdCanlel"))(dialog);
        });
        window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();
        // isValid proves that the answer ran at all, so a settings dialog that never opened cannot
        // pass.
        ASSERT_TRUE(sinceCancel.isValid());
        EXPECT_LT(sinceCancel.elapsed(), 2000);
        EXPECT_EQ(whileTesting, QStringLiteral("Testing..."));
    }
    // The silent port is closed: the echo left behind ends now.
    EXPECT_TRUE(DicomSettingsGroup::finishAbandonedEchoes(30000));
}

// An answer of several lines is shown whole: the label is as high as its text needs.
TEST_F(MisdirectTest, AnEchoAnswerIsWrappedAndShownWhole) {
    const auto window = test::openMainWindow();
    QString answer;
    int needed = 0;
    int given = 0;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        // closedPort makes the echo fail quickly with a refused connection; 20000 ms only bounds
        // the wait.
        QLabel* label = pressTest(*dialog, QStringLiteral("127.0.0.1"), closedPort(), 20000);
        QTest::qWait(50);  // the layout settles after the dialog grew
        answer = label->text();
        // heightForWidth at the label's current width is the height the wrapped text needs; the
        // label must be given at least that.
        needed = label->heightForWidth(label->width());
        given = label->height();
        ModalAnswerer::press(QStringLiteral("cmdCanlel"))(dialog);
    });
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();
    EXPECT_TRUE(answer.contains(QStringLiteral("nothing listens"))) << answer.toStdString();
    // Needing more than one line spacing proves the answer really wraps, so the fit check below is
    // not trivial.
    EXPECT_GT(needed, QFontMetrics(window->font()).lineSpacing()) << "the answer fits one line";
    EXPECT_LE(needed, given);
}

// --- the rate --------------------------------------------------------------------------------

// The person takes three seconds in the address book; the rate counts the transfer only.
TEST_F(MisdirectTest, TheUploadRateLeavesOutTheTimeInTheAddressBook) {
    test::writeSetting(home, QStringLiteral("ShowAddressBook"), QStringLiteral("1"));
    writeBook("c@y\r\n");
    const auto window = openWithPassword();
    // 300000 bytes: the threshold below is 300000 / 1000 / 2 = 150 kbytes/s. A rate that counted
    // the three seconds could be at most 300 / 3 = 100.
    constexpr qint64 kSize = 300000;
    checkPlainFiles(*window, 1, kSize);
    person.expect(QStringLiteral("frmAddressBook"), [](QWidget* dialog) {
        // The choice is made by a single-shot timer on the dialog, so the book stays open for
        // three seconds while the event loop keeps running.
        QTimer::singleShot(3000, dialog, [dialog] {
            ModalAnswerer::all(
                {ModalAnswerer::clickListItem(QStringLiteral("lst"), QStringLiteral("c@y")),
                 ModalAnswerer::press(QStringLiteral("cmdOK"))})(dialog);
        });
    });
    QString lastStatus;
    // Each progress signal stores the status text, so after the send lastStatus holds the last
    // rate shown.
    QObject::connect(window->session(), &clsMain::SendProgress, window.get(),
                     [&] { lastStatus = window->statusText(); });
    button(*window, "cmdSend")->click();

    ASSERT_EQ(resultLine(*window), QStringLiteral("Successfully sent 1 file(s)."));
    const QRegularExpressionMatch rate =
        QRegularExpression(QStringLiteral("@([0-9.]+) kbytes/s")).match(lastStatus);
    ASSERT_TRUE(rate.hasMatch()) << lastStatus.toStdString();
    // Counting the three seconds would give at most a third of the package per second.
    EXPECT_GT(rate.captured(1).toDouble(), double(kSize) / 1000.0 / 2.0)
        << lastStatus.toStdString();
}

// --- a disc chosen by its index --------------------------------------------------------------

TEST_F(MisdirectTest, ADicomdirChosenWithAddFilesListsTheImagesOfItsDisc) {
    const test::DicomTree tree = test::makeDicomTree(home.scratch() + QStringLiteral("/tree"));
    QStringList discImages;
    for (const QString& image : tree.images) {
        // The slash keeps a sibling folder whose name merely begins with the disc's name from
        // matching.
        if (image.startsWith(tree.disc + u'/')) {
            // Expected keys are IMAGE followed by the file path, the same form the tree keys are
            // filtered on below.
            discImages << QStringLiteral("IMAGE") + image;
        }
    }
    ASSERT_EQ(discImages.size(), 3);
    const auto window = test::openMainWindow();
    person.expect(QStringLiteral("dlgAddFiles"), [&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        files->setDirectory(tree.disc);
        // Typing DICOMDIR into the dialog's file name field and pressing Open chooses the disc's
        // index rather than single images.
        ModalAnswerer::setText(QStringLiteral("fileNameEdit"), QStringLiteral("DICOMDIR"))(dialog);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Open)->click();
    });
    window->findChild<QAction*>(QStringLiteral("mnuAddFiles"))->trigger();

    EXPECT_EQ(person.pending(), 0u);
    QStringList fileKeys =
        test::treeKeys(*window).filter(QRegularExpression(QStringLiteral("^IMAGE")));
    // Both lists are sorted, since the tree's order need not follow the order of tree.images.
    fileKeys.sort();
    discImages.sort();
    EXPECT_EQ(fileKeys, discImages);
    // Any message box, such as an error while reading the index, fails the test.
    for (const ModalAnswerer::Seen& seen : person.seen) {
        EXPECT_NE(seen.objectName, QStringLiteral("QMessageBox")) << seen.text.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
