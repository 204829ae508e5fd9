// The send button end to end: the real window, session and FTP server; the person scripted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeWidget>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "kit/FtpServer.h"
#include "kit/StandInViewerFixture.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::FtpServer;
using test::ModalAnswerer;

using test::filesBelow;

// The entry names of a zip archive, as Info-ZIP lists them.
QStringList zipEntries(const QString& archive) {
    // Runs unzip -Z1, which prints one entry name per line. Empty pieces, such as the one after
    // the final newline, are removed, and the names are sorted so that comparisons do not depend
    // on archive order. After a minute's wait without finishing, it records a failure and returns
    // whatever output was read.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    EXPECT_TRUE(unzip.waitForFinished(60000));
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n');
    names.removeAll(QString());
    names.sort();
    return names;
}

// Packages left in the program folder (the package itself, the zip writer's intermediate).
QStringList packagesIn(const QString& programFolder) {
    // Covers a finished package, intermediates named like name.zip.something, and .tmp files.
    // QDir::Hidden also lists dot-files.
    return QDir(programFolder)
        .entryList({QStringLiteral("*.zip"), QStringLiteral("*.zip.*"), QStringLiteral("*.tmp")},
                   QDir::Files | QDir::Hidden);
}

// Each test gets a fresh temp home, a running FTP server with an upload folder, and station
// settings written for that server. Members are built in declaration order (home, server, person)
// and destroyed in reverse.
class UploadFromWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ASSERT in SetUp stops the test before its body runs if the server is not up.
        ASSERT_TRUE(server.isRunning());
        QDir(server.root()).mkpath(QStringLiteral("upload"));
        test::stationOn(server).writeTo(home);
    }

    // Plain files to send as they are.
    QString plainFolder(const QString& name, const QStringList& files, qint64 size = 3000) {
        // The folder path ends in a slash, so each file name can be appended directly.
        const QString folder = home.scratch() + u'/' + name + u'/';
        QDir().mkpath(folder);
        for (const QString& file : files) {
            // Fills size bytes with random data one 32-bit word at a time, bytes.size()/4 words in
            // all. With size 3000, all 750 words are random; a size not divisible by 4 keeps its
            // last one to three bytes zero. Random content barely compresses, so the package stays
            // about as large as the input.
            QByteArray bytes(size, '\0');
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                                  bytes.size() / 4);
            test::writeFile(folder + file, bytes);
        }
        return folder;
    }

    // Gives the session the server's password so a send can log in without a wrong-password path;
    // the refused-login test uses a wrong one instead.
    std::unique_ptr<frmTest> openWithPassword() {
        auto window = test::openMainWindow();
        window->session()->setUserPass(QString::fromLatin1(FtpServer::kPassword));
        return window;
    }

    // A missing button is reported by name, and null is returned.
    QPushButton* button(frmTest& window, const char* name) {
        auto* found = window.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString field(frmTest& window, const char* name) {
        return window.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    }
    // lblInfo is a plain-text log of the send steps, not a label.
    QString log(frmTest& window) {
        return window.findChild<QPlainTextEdit*>(QStringLiteral("lblInfo"))->toPlainText();
    }

    // The window says Cancelled and is ready again; nothing half-sent is on the server, no package
    // left in the program folder, and no box was shown.
    void expectCancelledWithNothingLeft(frmTest& window, const QString& uploadedThere) {
        EXPECT_EQ(field(window, "txtMsg"), QStringLiteral("Cancelled"));
        EXPECT_EQ(window.statusText(), QStringLiteral("Cancelled"));
        EXPECT_TRUE(log(window).endsWith(QStringLiteral("\nCancelled")))
            << log(window).toStdString();
        EXPECT_TRUE(button(window, "cmdSend")->isEnabled());
        EXPECT_FALSE(button(window, "cmdCancel")->isEnabled());
        // Nothing half-sent on the server, no package left here.
        EXPECT_TRUE(filesBelow(uploadedThere).isEmpty())
            << filesBelow(uploadedThere).join(u' ').toStdString();
        EXPECT_TRUE(packagesIn(home.home()).isEmpty())
            << packagesIn(home.home()).join(u' ').toStdString();
        for (const ModalAnswerer::Seen& box : person.seen) {
            ADD_FAILURE() << "a box after Cancel: " << box.text.toStdString();
        }
    }
    // Only top-level items are ticked, which suffices for a flat folder of plain files.
    void checkAllFiles(frmTest& window) {
        QTreeWidget* tree = window.browser().tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
    }
    QString uploaded() const { return server.root() + QStringLiteral("/upload"); }

    test::TempHome home;
    FtpServer server;
    ModalAnswerer person;
};

// Three 128×128 images share one patient and one study UID and differ only in pixel seed. Ticking
// the patient node must send all three in a single package. Send stays disabled and Cancel enabled
// at every progress event.
TEST_F(UploadFromWindowTest, CheckedImagesArriveAsOnePackageWhileTheButtonWaits) {
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    test::writeSetting(home, QStringLiteral("Database Path"), viewer.folder(),
                       QStringLiteral("VIEWER"));
    std::vector<test::CtImageOptions> images;
    for (quint32 i = 0; i < 3; ++i) {
        images.push_back(test::smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1"),
                                          QStringLiteral("1.2.826.7.1")));
        images.back().rows = images.back().columns = 128;
        // Seeds i+1 give 1, 2 and 3, so each image's pixels differ.
        images.back().pixelSeed = i + 1;
    }
    test::fillViewer(viewer.folder(), home.scratch(), images);
    const auto window = openWithPassword();
    window->browser().node(QStringLiteral("PATIENT0"))->setCheckState(0, Qt::Checked);

    std::vector<bool> sendEnabledDuringProgress;
    std::vector<bool> cancelEnabledDuringProgress;
    QStringList statusDuringProgress;
    // window is the receiver context, and each SendProgress emission records the buttons and
    // status as they are mid-send.
    QObject::connect(window->session(), &clsMain::SendProgress, window.get(), [&] {
        sendEnabledDuringProgress.push_back(button(*window, "cmdSend")->isEnabled());
        cancelEnabledDuringProgress.push_back(button(*window, "cmdCancel")->isEnabled());
        statusDuringProgress << window->statusText();
    });
    // The checks that follow run right after click() returns, so the whole send, upload included,
    // must have finished inside it.
    button(*window, "cmdSend")->click();

    EXPECT_EQ(field(*window, "txtMsg"), QStringLiteral("Successfully sent 3 file(s)."));
    // The package on the server is named FileNameToSend() plus ".zip".
    const QString package = window->session()->FileNameToSend() + QStringLiteral(".zip");
    EXPECT_EQ(filesBelow(uploaded()), QStringList{package});
    // One zip entry per image: 3.
    EXPECT_EQ(zipEntries(uploaded() + u'/' + package).size(), 3);
    // At least one progress event must have arrived, or the loop below would check nothing.
    ASSERT_FALSE(sendEnabledDuringProgress.empty());
    for (size_t i = 0; i < sendEnabledDuringProgress.size(); ++i) {
        EXPECT_FALSE(sendEnabledDuringProgress[i]) << "progress event " << i;
        EXPECT_TRUE(cancelEnabledDuringProgress[i]) << "progress event " << i;
    }
    EXPECT_TRUE(statusDuringProgress.last().startsWith(QStringLiteral("Bytes sent: ")))
        << statusDuringProgress.last().toStdString();
    EXPECT_TRUE(button(*window, "cmdSend")->isEnabled());
    EXPECT_FALSE(button(*window, "cmdCancel")->isEnabled());
    // The images handed over are drawn in red; the study and patient are not.
    for (const char* key : {"IMAGE1", "IMAGE2", "IMAGE3"}) {
        // Images handed over are coloured QColor(192, 0, 0); the study node must not be.
        EXPECT_EQ(window->browser().node(QString::fromLatin1(key))->foreground(0).color(),
                  QColor(192, 0, 0))
            << key;
    }
    EXPECT_NE(window->browser().node(QStringLiteral("STUDY1"))->foreground(0).color(),
              QColor(192, 0, 0));
    EXPECT_TRUE(log(*window).contains(QStringLiteral("Removing temporary file(s).")));
    EXPECT_TRUE(person.seen.empty());
}

// The User ID is blanked, so the send must stop at the information box before any packing or
// upload.
TEST_F(UploadFromWindowTest, WithoutAUserIdNothingIsSentAndThePersonIsToldWhy) {
    test::writeSetting(home, QStringLiteral("User ID"), QString());
    const QString folder = plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")});
    const auto window = openWithPassword();
    window->ReadDir(folder);
    checkAllFiles(*window);
    window->findChild<QLineEdit*>(QStringLiteral("txtFTP"))->setText(QStringLiteral("elsewhere"));

    person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
    button(*window, "cmdSend")->click();
    ASSERT_EQ(person.seen.size(), 1u);
    EXPECT_EQ(person.seen[0].text,
              QStringLiteral("Please, open the Settings form and enter your ID (e.g. your valid "
                             "e-mail address) before you start."));
    EXPECT_EQ(person.seen[0].icon, QMessageBox::Information);
    // The fields were not even copied into the session.
    EXPECT_EQ(window->session()->FTPAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(window->session()->packageList().isEmpty());
    EXPECT_TRUE(filesBelow(uploaded()).isEmpty());
    EXPECT_TRUE(field(*window, "txtMsg").isEmpty());
}

// With a folder listed but nothing ticked, the click shows no box, writes no message and uploads
// nothing.
TEST_F(UploadFromWindowTest, NothingCheckedDoesNothingVisible) {
    const auto window = openWithPassword();
    window->ReadDir(plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}));
    button(*window, "cmdSend")->click();
    EXPECT_TRUE(person.seen.empty());
    EXPECT_TRUE(field(*window, "txtMsg").isEmpty());
    EXPECT_TRUE(button(*window, "cmdSend")->isEnabled());
    EXPECT_TRUE(filesBelow(uploaded()).isEmpty());
}

TEST_F(UploadFromWindowTest, AMistypedPortEndsTheCommandWithABoxAndTheButtonBack) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    const auto window = openWithPassword();
    window->ReadDir(plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}));
    checkAllFiles(*window);
    struct Case {
        const char* port;
        const char* shown;
    };
    // "21x" is not a number and must give a box starting "Type mismatch". "99999999999" is too
    // large and must give "Overflow". Each case clears seen and registers a fresh answer, because
    // the same window is reused.
    for (const Case& c : {Case{"21x", "Type mismatch"}, Case{"99999999999", "Overflow"}}) {
        window->findChild<QLineEdit*>(QStringLiteral("txtPort"))
            ->setText(QString::fromLatin1(c.port));
        person.seen.clear();
        person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
        button(*window, "cmdSend")->click();
        ASSERT_EQ(person.seen.size(), 1u) << c.port;
        EXPECT_TRUE(person.seen[0].text.startsWith(QString::fromLatin1(c.shown)))
            << person.seen[0].text.toStdString();
        // The box has no icon and the program's name as its title.
        EXPECT_EQ(person.seen[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(person.seen[0].title, QStringLiteral("Quillbox"));
        EXPECT_TRUE(button(*window, "cmdSend")->isEnabled());
        EXPECT_TRUE(field(*window, "txtMsg").isEmpty());
    }
    // After both bad ports, the session still has the server's port, so neither text reached it.
    EXPECT_EQ(window->session()->FTPPort(), server.port());
    EXPECT_TRUE(filesBelow(uploaded()).isEmpty());
}

// A refused login shows the FTP box and, as every failure, leaves its error-log line.
TEST_F(UploadFromWindowTest, ARefusedLoginShowsTheFtpBoxAndIsLogged) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    const auto window = test::openMainWindow();
    // A wrong password is set directly so the server answers the login with 530.
    window->session()->setUserPass(QStringLiteral("not-the-password"));
    window->ReadDir(plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}));
    checkAllFiles(*window);
    // The login is offered again; the person gives up, and is told what the server refused.
    person.expect(QStringLiteral("frmLogin"), ModalAnswerer::press(QStringLiteral("cmdCancel")));
    person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
    button(*window, "cmdSend")->click();

    // The boxes must come in order: first the login dialog, then the message naming the refusal
    // and the 530 code.
    ASSERT_EQ(person.seen.size(), 2u);
    EXPECT_EQ(person.seen[0].objectName, QStringLiteral("frmLogin"));
    EXPECT_TRUE(person.seen[1].text.contains(QStringLiteral("refused the user name or password")))
        << person.seen[1].text.toStdString();
    EXPECT_TRUE(person.seen[1].text.contains(QStringLiteral("530")));
    const QString errorLog =
        QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
    // Matches a tab-separated line: the code 530, one field without tabs, then SendFile and CRLF
    // at the end of the line.
    EXPECT_TRUE(
        errorLog.contains(QRegularExpression(QStringLiteral("\t530\t[^\t]*\tSendFile\r\n"))))
        << errorLog.toStdString();
    // The error log must never contain the typed password.
    EXPECT_FALSE(errorLog.contains(QStringLiteral("not-the-password")));
    EXPECT_TRUE(filesBelow(uploaded()).isEmpty());
}

// An upload shorter than the rate tick still ends with its average rate, never "@0".
TEST_F(UploadFromWindowTest, AShortUploadEndsWithItsAverageRate) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    const auto window = openWithPassword();
    // 20000 bytes is small enough for the upload to finish within one rate tick.
    window->ReadDir(plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}, 20000));
    checkAllFiles(*window);
    button(*window, "cmdSend")->click();

    ASSERT_EQ(filesBelow(uploaded()).size(), 1);
    // The status must read "Bytes sent: N  (@R kbytes/s)", with N possibly grouped by spaces and
    // two spaces before the bracket.
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("^Bytes sent: ([0-9 ]+)  \\(@([0-9.,]+) kbytes/s\\)$"))
            .match(window->statusText());
    ASSERT_TRUE(shown.hasMatch()) << window->statusText().toStdString();
    const qint64 packageBytes =
        QFileInfo(uploaded() + u'/' + filesBelow(uploaded()).front()).size();
    // Spaces are removed before comparing, so a shown "20 154" would compare as 20154 with the
    // package's size on the server.
    EXPECT_EQ(shown.captured(1).remove(u' ').toLongLong(), packageBytes);
    // QLocale parses the rate, so a locale decimal comma reads correctly; zero would mean no
    // average was computed.
    EXPECT_GT(QLocale().toDouble(shown.captured(2)), 0.0) << window->statusText().toStdString();
}

TEST_F(UploadFromWindowTest, RememberMyPasswordStoresItScrambledAndUncheckingClearsIt) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    const auto window = test::openMainWindow();
    ASSERT_TRUE(window->session()->UserPass().isEmpty());
    window->ReadDir(plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}));
    const ProgramPaths paths(home.home());
    const SettingsStore store(paths);
    const QString password = QString::fromLatin1(FtpServer::kPassword);
    // The key is taken from the session so the expected stored value can be computed with the same
    // ScrambleText.
    const QString key = window->session()->settings().ScrambleKey;
    const auto storedPassword = [&] {
        return store.ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("FTPPass"));
    };

    struct Case {
        bool remember;
        const char* button;
        QString stored;
    };
    // The cases run in order on one window and one settings file. The first stores the scrambled
    // password. The second, Cancel, writes nothing, so the first's value is still expected. The
    // third, OK with the box unticked, clears it.
    const Case cases[] = {
        {true, "cmdOK", ScrambleText(password, key)},
        // Cancel writes nothing; the typed texts are still used for the upload.
        {false, "cmdCancel", ScrambleText(password, key)},
        {false, "cmdOK", QString()},
    };
    for (const Case& c : cases) {
        // The password is cleared before each round so that the login dialog appears every time.
        window->session()->setUserPass(QString());
        checkAllFiles(*window);
        person.seen.clear();
        // onDialog sees every dialog, and on frmLogin it checks that the user name is filled in
        // from the station settings.
        person.onDialog = [&](QWidget* dialog) {
            if (dialog->objectName() == QStringLiteral("frmLogin")) {
                EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->text(),
                          QString::fromLatin1(FtpServer::kUser));
            }
        };
        person.expect(QStringLiteral("frmLogin"),
                      ModalAnswerer::all(
                          {ModalAnswerer::setText(QStringLiteral("txtPassword"), password),
                           ModalAnswerer::setChecked(QStringLiteral("chkStorePass"), c.remember),
                           ModalAnswerer::press(QString::fromLatin1(c.button))}));
        button(*window, "cmdSend")->click();
        EXPECT_EQ(field(*window, "txtMsg"), QStringLiteral("Successfully sent 1 file(s)."))
            << c.button << ' ' << c.remember;
        ASSERT_EQ(person.seen.size(), 1u);
        EXPECT_EQ(storedPassword(), c.stored) << c.button << ' ' << c.remember;
        // Whatever is stored, the plain password never appears in it.
        EXPECT_FALSE(storedPassword().contains(password));
    }
}

TEST_F(UploadFromWindowTest, AddressBookAndDownloadInfoAreRealDialogs) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    test::writeSetting(home, QStringLiteral("ShowAddressBook"), QStringLiteral("True"));
    test::writeSetting(home, QStringLiteral("ShowDownloadInfo"), QStringLiteral("True"));
    test::writeSetting(home, QStringLiteral("WWWForDownload"),
                       QStringLiteral("https://files.example.org/upload"));
    // The address book file holds one address per CRLF-ended line; the dialog must pick the
    // second.
    QFile book(home.path(QStringLiteral("AddressBook.dat")));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("first@site-b.example\r\nsecond@site-c.example\r\n");
    book.close();
    const auto window = openWithPassword();
    window->ReadDir(plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}));
    checkAllFiles(*window);

    QString shownMessage;
    person.expect(
        QStringLiteral("frmAddressBook"),
        ModalAnswerer::all({ModalAnswerer::clickListItem(QStringLiteral("lst"),
                                                         QStringLiteral("second@site-c.example")),
                            ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    person.expect(QStringLiteral("frmMessage"), [&](QWidget* dialog) {
        shownMessage =
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("txtMessage"))->toPlainText();
        ModalAnswerer::press(QStringLiteral("cmdCopy"))(dialog);
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    button(*window, "cmdSend")->click();

    EXPECT_EQ(person.pending(), 0u);
    EXPECT_EQ(field(*window, "txtMsg"), QStringLiteral("Successfully sent 1 file(s)."));
    const QString package = window->session()->FileNameToSend() + QStringLiteral(".zip");
    // The upload path is a recipient folder, a sender folder, then the package. The address
    // second@site-c.example becomes second_AT_site-c_example, with "@" turned into "_AT_" and "."
    // into "_".
    EXPECT_EQ(filesBelow(uploaded()),
              QStringList{QStringLiteral("second_AT_site-c_example/") +
                          QStringLiteral("sender_AT_example_org/") + package});
    // The message as the person reads it, with real line breaks and no escapes; the folder
    // follows the address directly.
    EXPECT_FALSE(shownMessage.contains(QStringLiteral("%0D%0A"))) << shownMessage.toStdString();
    EXPECT_FALSE(shownMessage.contains(QStringLiteral("%20"))) << shownMessage.toStdString();
    // The download address has no trailing slash, and the folder must follow it directly, on its
    // own line.
    EXPECT_TRUE(shownMessage.contains(QStringLiteral("\nhttps://files.example.org/upload") +
                                      QStringLiteral("second_AT_site-c_example/") +
                                      QStringLiteral("sender_AT_example_org/") + package))
        << shownMessage.toStdString();
    // cmdCopy must put exactly the shown message on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shownMessage);
}

TEST_F(UploadFromWindowTest, CancelStopsALargeUploadAtOnceAndTheNextSendWorks) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    // A server that takes 8 MB a second: how far the upload gets between the click and the
    // next turn of the event loop then depends on the window, not on the machine's speed.
    FtpServer::Options options;
    // 8 MiB per second.
    options.bytesPerSecond = 8 * 1024 * 1024;
    FtpServer slow(options);
    ASSERT_TRUE(slow.isRunning());
    QDir(slow.root()).mkpath(QStringLiteral("upload"));
    // The station's port is pointed at the slow server instead of the fixture's.
    test::writeSetting(home, QStringLiteral("FTPort"), QString::number(slow.port()));
    const QString uploadedThere = slow.root() + QStringLiteral("/upload");
    // 200 MiB of random data, far more than can be sent before the cancel.
    const qint64 size = 200 * 1024 * 1024;
    const QString big = plainFolder(QStringLiteral("big"), {QStringLiteral("big.bin")}, size);
    const auto window = openWithPassword();
    window->ReadDir(big);
    checkAllFiles(*window);

    bool cancelled = false;
    QElapsedTimer sinceCancel;
    qint32 doneAtCancel = 0;
    qint32 doneAtEnd = 0;
    // doneAtEnd tracks the last progress seen. The first event at or past 4 MiB records
    // doneAtCancel, starts the timer and clicks Cancel, only once.
    QObject::connect(window->session(), &clsMain::SendProgress, window.get(),
                     [&](qint32 done, qint32) {
                         doneAtEnd = done;
                         if (!cancelled && done >= 4 * 1024 * 1024) {
                             cancelled = true;
                             doneAtCancel = done;
                             sinceCancel.start();
                             button(*window, "cmdCancel")->click();
                         }
                     });
    button(*window, "cmdSend")->click();

    ASSERT_TRUE(cancelled);
    // For the record only (the machine's load decides it): from the click to the end.
    RecordProperty("milliseconds_from_cancel_to_end", int(sinceCancel.elapsed()));
    // The run stopped at the next step of the transfer. The progress of the step that was
    // under way when the button was pressed still arrives, and one step may move as much as
    // the sockets' buffers took in at once (a few megabytes on loopback), but nothing near
    // the 196 MB that were left.
    EXPECT_LE(doneAtEnd - doneAtCancel, 16 * 1024 * 1024);
    // The slow server's upload folder is passed, since that is where a half-sent package would be.
    expectCancelledWithNothingLeft(*window, uploadedThere);

    // The next send packs only what is checked now.
    window->ReadDir(plainFolder(QStringLiteral("small"), {QStringLiteral("small.bin")}));
    checkAllFiles(*window);
    button(*window, "cmdSend")->click();
    EXPECT_EQ(field(*window, "txtMsg"), QStringLiteral("Successfully sent 1 file(s)."));
    const QString package = window->session()->FileNameToSend() + QStringLiteral(".zip");
    ASSERT_EQ(filesBelow(uploadedThere), QStringList{package});
    // Only small.bin is in the package, so nothing from the cancelled big file was carried over.
    EXPECT_EQ(zipEntries(uploadedThere + u'/' + package), QStringList{QStringLiteral("small.bin")});
}

TEST_F(UploadFromWindowTest, EscStopsThePackingAndLeavesNoPackage) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    // Two 8 MiB files make packing long enough for ZipProgress to fire before it ends.
    const QString folder =
        plainFolder(QStringLiteral("files"), {QStringLiteral("one.bin"), QStringLiteral("two.bin")},
                    8 * 1024 * 1024);
    const auto window = openWithPassword();
    window->ReadDir(folder);
    checkAllFiles(*window);
    bool pressed = false;
    QObject::connect(window->session(), &clsMain::ZipProgress, window.get(), [&] {
        if (!pressed) {
            pressed = true;
            // Esc is sent to the window from inside the first ZipProgress event, while packing is
            // under way.
            QTest::keyClick(window.get(), Qt::Key_Escape);
        }
    });
    button(*window, "cmdSend")->click();

    ASSERT_TRUE(pressed);
    EXPECT_EQ(field(*window, "txtMsg"), QStringLiteral("Cancelled"));
    EXPECT_TRUE(packagesIn(home.home()).isEmpty())
        << packagesIn(home.home()).join(u' ').toStdString();
    EXPECT_TRUE(filesBelow(uploaded()).isEmpty());
    // The session's package list is empty after Esc, as it is before any send.
    EXPECT_TRUE(window->session()->packageList().isEmpty());
    for (const ModalAnswerer::Seen& box : person.seen) {
        ADD_FAILURE() << "a box after Esc: " << box.text.toStdString();
    }
}

// With AutoMail on, the download message goes to the desktop mail handler instead of a Download
// Info box.
TEST_F(UploadFromWindowTest, TheMailClientGetsTheMessageThroughTheDesktop) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    test::writeSetting(home, QStringLiteral("ShowDownloadInfo"), QStringLiteral("True"));
    test::writeSetting(home, QStringLiteral("AutoMail"), QStringLiteral("True"));
    test::writeSetting(home, QStringLiteral("Subject"), QStringLiteral("Images for you"));
    const auto window = openWithPassword();
    window->ReadDir(plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}));
    checkAllFiles(*window);
    test::UrlRecorder desktop;
    // mailto URLs are routed to the recorder's open slot instead of the system. The handler is
    // unset right after the click because the recorder is a local object.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &desktop, "open");
    button(*window, "cmdSend")->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

    EXPECT_EQ(field(*window, "txtMsg"), QStringLiteral("Successfully sent 1 file(s)."));
    EXPECT_TRUE(person.seen.empty());  // no "Download Info" box
    ASSERT_EQ(desktop.opened.size(), 1);
    const QUrl mail = desktop.opened.front();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    // FullyDecoded turns escapes back into text, so the subject can be matched as written.
    EXPECT_TRUE(mail.query(QUrl::FullyDecoded).contains(QStringLiteral("Images for you")))
        << mail.toString().toStdString();
    EXPECT_TRUE(mail.query(QUrl::FullyDecoded)
                    .contains(window->session()->FileNameToSend() + QStringLiteral(".zip")));
}

// Closing mid-send is refused at first. Once the send stops, the window closes itself, drops its
// session, and leaves nothing uploaded or packed.
TEST_F(UploadFromWindowTest, ClosingDuringASendStopsItAndThenCloses) {
    test::writeSetting(home, QStringLiteral("Not anonymize"), QStringLiteral("1"));
    const auto window = openWithPassword();
    window->ReadDir(
        plainFolder(QStringLiteral("files"), {QStringLiteral("a.bin")}, 4 * 1024 * 1024));
    checkAllFiles(*window);
    bool closeAsked = false;
    QObject::connect(window->session(), &clsMain::SendProgress, window.get(), [&] {
        if (!closeAsked) {
            closeAsked = true;
            // The close request is made from inside the first SendProgress event, and close() must
            // return false there.
            EXPECT_FALSE(window->close());  // not while the session is in the middle of it
        }
    });
    button(*window, "cmdSend")->click();
    ASSERT_TRUE(closeAsked);
    EXPECT_FALSE(window->isVisible());
    // A null session shows the window finished closing after the send stopped.
    EXPECT_EQ(window->session(), nullptr);
    EXPECT_TRUE(filesBelow(uploaded()).isEmpty());
    EXPECT_TRUE(packagesIn(home.home()).isEmpty());
}

}  // namespace
}  // namespace quillbox
