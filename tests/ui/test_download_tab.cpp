// The DOWNLOADS tab end to end: the real window, session, FTP server and stand-in viewer; the
// person scripted.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "kit/FtpServer.h"
#include "kit/StandInViewerFixture.h"
#include "session/ReceiveWorkflow.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::FtpServer;
using test::ModalAnswerer;

using test::filesBelow;

// Every helper below reads this one tree widget, so the checks see the entries exactly as
// displayed, in display order.
QTreeWidget* listOf(frmTest& window) {
    return window.remoteList().list();
}

// The list's entries in display order: a column's texts, or a data role of column 0.
QStringList column(frmTest& window, int index) {
    QStringList values;
    for (int i = 0; i < listOf(window)->topLevelItemCount(); ++i) {
        values << listOf(window)->topLevelItem(i)->text(index);
    }
    return values;
}
QStringList keys(frmTest& window) {
    QStringList values;
    for (int i = 0; i < listOf(window)->topLevelItemCount(); ++i) {
        values << listOf(window)->topLevelItem(i)->data(0, kRemoteKeyRole).toString();
    }
    return values;
}
// Column 0 must match exactly and only once. On no match, a failure is recorded and the returned
// value is null.
QTreeWidgetItem* entryNamed(frmTest& window, const QString& text) {
    const QList<QTreeWidgetItem*> found = listOf(window)->findItems(text, Qt::MatchExactly, 0);
    EXPECT_EQ(found.size(), 1) << text.toStdString();
    return found.value(0);
}
// The icon is kept as an int under kRemoteIconRole, and the colour as the foreground brush of
// column 0; both are compared with the window's own constants or RGB values.
int iconOf(frmTest& window, const char* text) {
    return entryNamed(window, QString::fromLatin1(text))->data(0, kRemoteIconRole).toInt();
}
QColor colourOf(frmTest& window, const char* text) {
    return entryNamed(window, QString::fromLatin1(text))->foreground(0).color();
}

// A double-click as the person makes it: the entry is selected by the first press.
void doubleClick(frmTest& window, const QString& text) {
    // Both clicks land on the centre of the entry's visible rectangle in viewport coordinates.
    // ASSERT_NE here returns from this helper only, so the calling test goes on.
    QTreeWidgetItem* item = entryNamed(window, text);
    ASSERT_NE(item, nullptr);
    QTreeWidget* list = listOf(window);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void setChecked(frmTest& window, const char* text, bool checked) {
    entryNamed(window, QString::fromLatin1(text))
        ->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// EXPECT rather than ASSERT: a misspelled name records a failure and hands back null to the
// caller.
QPushButton* button(frmTest& window, const char* name) {
    auto* found = window.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString log(frmTest& window) {
    return window.findChild<QPlainTextEdit*>(QStringLiteral("lblInfo"))->toPlainText();
}

// Only whole 32-bit words are filled, so a tail of a size not divisible by four stays zero; the 8
// MiB used below is 2097152 full words.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / qsizetype(sizeof(quint32)));
    return bytes;
}

// Each test gets its own temporary home and FTP server, constructed in that field order. SetUp
// then writes station settings for that server and AutoPass=1 into the home before any window
// opens, and the ModalAnswerer scripts whatever boxes appear.
class DownloadTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        // The user's folder exists before any file is put, so a listing of it works even in a test
        // that adds only subfolders.
        QDir().mkpath(userFolder());
        test::stationOn(server).writeTo(home);
        test::writeSetting(home, QStringLiteral("AutoPass"), QStringLiteral("1"));
    }

    // Points the station at another server, as a person changing only the port would.
    void useServer(const FtpServer& which) {
        // Only FTPort is rewritten; the rest of the station settings from SetUp stay as they were.
        test::writeSetting(home, QStringLiteral("FTPort"), QString::number(which.port()));
    }

    // The user's folder on `which` server.
    static QString userFolder(const FtpServer& which) {
        return which.root() + QStringLiteral("/upload/sender_AT_example_org");
    }
    QString userFolder() const { return userFolder(server); }

    void putFile(const QString& relative, const QByteArray& bytes,
                 const QString& folder = QString()) {
        // Without a folder, files go to the default server's user folder; the Esc test passes
        // userFolder(slow) to fill another server.
        test::writeFile((folder.isEmpty() ? userFolder() : folder) + u'/' + relative, bytes);
    }

    // A package of `images` small CT images, packed by Info-ZIP with `password`.
    void putPackage(const QString& relative, int images, const QString& password) {
        // Images are first written under a scratch copy of the relative path, then packed straight
        // onto the server's folder. In the zip arguments, -j drops their folders, -P sets the
        // password and -q keeps the output quiet.
        const QString work = home.scratch() + QStringLiteral("/pack/") + relative;
        QDir().mkpath(work);
        const QString target = userFolder() + u'/' + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QStringList args{QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"), password,
                         target};
        for (int i = 0; i < images; ++i) {
            test::CtImageOptions options = test::smallImage(
                QStringLiteral("Adams^Eve"), QStringLiteral("P-1"), QStringLiteral("1.2.826.7.9"));
            // Each image gets its own pixel seed, so the packed files differ while sharing the
            // same patient and study arguments.
            options.pixelSeed = quint32(i + 1);
            args << test::writeCtImage(work + QStringLiteral("/%1.dcm").arg(i), options).path;
        }
        // This needs a zip program on PATH. A run longer than 30 s or a non-zero exit fails the
        // test and shows zip's error output.
        QProcess zip;
        zip.start(QStringLiteral("zip"), args);
        ASSERT_TRUE(zip.waitForFinished(30000));
        ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    }

    // The window on its DOWNLOADS tab, with the FTP password given.
    std::unique_ptr<frmTest> openDownloads() {
        auto window = test::openMainWindow();
        // The FTP password is set on the session directly, before any command runs, so no test has
        // to answer a prompt for it.
        window->session()->setUserPass(QString::fromLatin1(FtpServer::kPassword));
        window->findChild<QTabWidget*>(QStringLiteral("sstabmain"))->setCurrentIndex(1);
        return window;
    }

    test::TempHome home;
    FtpServer server;
    ModalAnswerer person;
};

// Each listing item is name, time, size and a flag joined by '$', with items separated by '|'.
// Entries appear last item first, and each is keyed K plus its index in the listing, so a/ at
// index 0 becomes K0 and shows last. A flag of 1 on a folder gives the new-folder icon.
TEST(RemoteListTest, ListingTextsBecomeEntriesInReverseWithTheirKeysAndIcons) {
    struct Case {
        const char* listing;
        QStringList texts;
        QStringList keys;
        QList<int> icons;  // of the entries after the up entry
    };
    const QString time = QStringLiteral("15.01.2024 10:15:30");
    const Case cases[] = {
        {"a/$T$0$1|b/$T$0$0|c.zip$T$5$0",
         test::texts({"...", "c.zip", "b/", "a/"}),
         test::texts({"K", "K2", "K1", "K0"}),
         {kRemoteFileIcon, kRemoteFolderIcon, kRemoteNewFolderIcon}},
        // An item too short to show is left out; the others keep their places.
        {"a/$T$0$1|short$T|c.zip$T$5$0",
         test::texts({"...", "c.zip", "a/"}),
         test::texts({"K", "K2", "K0"}),
         {kRemoteFileIcon, kRemoteNewFolderIcon}},
        {"", test::texts({"..."}), test::texts({"K"}), {}},
        // A server's control characters are shown escaped, never handed to the font engine.
        {"ctl\x01\x1b[31mred.zip$T$5$0",
         test::texts({"...", "ctl\\x01\\x1B[31mred.zip"}),
         test::texts({"K", "K0"}),
         {kRemoteFileIcon}},
    };
    test::TempHome home;
    const auto window = test::openMainWindow();
    // One window is reused and refilled for every case, which also checks that each fill replaces
    // what the previous one showed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        // Each $T$ becomes $time$, so every item carries the same time, which column 1 must then
        // show.
        window->remoteList().fill(listingEntries(QString::fromLatin1(c.listing).replace(
                                      QStringLiteral("$T$"), u'$' + time + u'$')),
                                  QString());
        EXPECT_EQ(column(*window, 0), c.texts);
        EXPECT_EQ(keys(*window), c.keys);
        QList<int> icons;
        for (int i = 1; i < listOf(*window)->topLevelItemCount(); ++i) {
            icons << listOf(*window)->topLevelItem(i)->data(0, kRemoteIconRole).toInt();
            EXPECT_EQ(listOf(*window)->topLevelItem(i)->text(1), time);
        }
        EXPECT_EQ(icons, c.icons);
        // The way up offers no check box: it is never part of a request.
        EXPECT_FALSE(listOf(*window)->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
    }
    // What is checked is requested under the server's own name, so that the fetch can refuse
    // it for what it is.
    listOf(*window)->topLevelItem(1)->setCheckState(0, Qt::Checked);
    const std::vector<ChosenFile> chosen = window->remoteList().checkedFiles();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front().path, QStringLiteral("ctl\x01\x1b[31mred.zip"));
}

TEST_F(DownloadTabTest, RefreshListsTheServerFolderNewFoldersOnceAndWhatIsHereInGreen) {
    QDir(userFolder()).mkpath(QStringLiteral("a"));
    QDir(userFolder()).mkpath(QStringLiteral("b"));
    putFile(QStringLiteral("c.zip"), "12345");
    // b/ and c.zip get local copies under Downloads, while a/ gets none; the colour checks below
    // depend on that.
    QDir().mkpath(home.path(QStringLiteral("Downloads/b")));
    home.writeFile(QStringLiteral("Downloads/c.zip"), "12345");
    const auto window = openDownloads();
    QTreeWidget* list = listOf(*window);
    EXPECT_EQ(list->topLevelItemCount(), 0);  // the tab change loads nothing
    QStringList captions;
    for (int i = 0; i < list->columnCount(); ++i) {
        captions << list->headerItem()->text(i);
    }
    EXPECT_EQ(captions, test::texts({"Remote File names/Folders", "Time", "Size"}));
    EXPECT_FALSE(list->header()->sectionsClickable());

    button(*window, "cmdRefresh")->click();
    // The session's own order, last listed first, each keyed by its place in the listing.
    const ListResult listed = listFolder(*window->session());
    ASSERT_EQ(listed.entries.size(), 3u);
    QStringList texts{QStringLiteral("...")};
    QStringList expectedKeys{QStringLiteral("K")};
    for (auto it = listed.entries.rbegin(); it != listed.entries.rend(); ++it) {
        texts << it->name;
        expectedKeys << QStringLiteral("K%1").arg(it->position);
    }
    EXPECT_EQ(column(*window, 0), texts);
    EXPECT_EQ(keys(*window), expectedKeys);
    EXPECT_EQ(entryNamed(*window, QStringLiteral("c.zip"))->text(2), QStringLiteral("5"));
    EXPECT_EQ(iconOf(*window, "a/"), kRemoteNewFolderIcon);
    EXPECT_EQ(iconOf(*window, "b/"), kRemoteNewFolderIcon);
    EXPECT_EQ(iconOf(*window, "c.zip"), kRemoteFileIcon);
    // Green marks what already exists under Downloads, so b/ and c.zip are green while a/, absent
    // locally, stays white.
    EXPECT_EQ(colourOf(*window, "a/"), QColor(255, 255, 255));
    EXPECT_EQ(colourOf(*window, "b/"), QColor(0, 255, 0));
    EXPECT_EQ(colourOf(*window, "c.zip"), QColor(0, 255, 0));

    // Listed once, the folders are no longer new.
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(iconOf(*window, "a/"), kRemoteFolderIcon);
    EXPECT_EQ(iconOf(*window, "b/"), kRemoteFolderIcon);

    // A listing that fails keeps what the list shows and says so.
    window->session()->setUserPass(QStringLiteral("wrong"));
    // The wrong password set just above makes this listing fail; the checks below show that the
    // old entries stay on screen.
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(column(*window, 0), texts);
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("The folder could not be listed")))
        << window->statusText().toStdString();
}

TEST_F(DownloadTabTest, CheckedFilesMakeTheRequestOfTheFolderShownAndFoldersNeverCount) {
    putFile(QStringLiteral("x/p.zip"), "123");
    putFile(QStringLiteral("x/q.zip"), "12345");
    putFile(QStringLiteral("top.zip"), "1");
    const auto window = openDownloads();
    RemoteList& remote = window->remoteList();
    button(*window, "cmdRefresh")->click();
    // Opening x/ changes the current remote folder, but no local folder is made until
    // makeLocalFolder is called further down.
    doubleClick(*window, QStringLiteral("x/"));
    EXPECT_EQ(remote.CurrentRemoteFolder(), QStringLiteral("x/"));
    QStringList shown = column(*window, 0);
    shown.sort();
    EXPECT_EQ(shown, test::texts({"...", "p.zip", "q.zip"}));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("Downloads/x"))));

    setChecked(*window, "p.zip", true);
    setChecked(*window, "q.zip", true);
    QStringList items;
    for (int i = 1; i < listOf(*window)->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = listOf(*window)->topLevelItem(i);
        EXPECT_FALSE(entry->text(1).isEmpty());
        // The expected request names each checked entry as folder plus name, then time and size,
        // joined by '$'. For example, a line starts x/p.zip$ and ends $3, and lines are separated
        // by '|'.
        items << QStringLiteral("x/") + entry->text(0) + u'$' + entry->text(1) + u'$' +
                     entry->text(2);
    }
    EXPECT_EQ(entryNamed(*window, QStringLiteral("p.zip"))->text(2), QStringLiteral("3"));
    EXPECT_EQ(entryNamed(*window, QStringLiteral("q.zip"))->text(2), QStringLiteral("5"));
    EXPECT_EQ(filesToGetText(remote.checkedFiles()), items.join(u'|'));
    EXPECT_TRUE(remote.makeLocalFolder());
    EXPECT_TRUE(QFileInfo(home.path(QStringLiteral("Downloads/x"))).isDir());

    // A double-click on a file asks the server nothing.
    const qsizetype commands = server.commands().size();
    doubleClick(*window, QStringLiteral("p.zip"));
    EXPECT_EQ(server.commands().size(), commands);
    EXPECT_EQ(remote.shownFolder(), QStringLiteral("x/"));

    // Back at the top level the last opened folder is remembered, but files there are
    // requested without a folder, and checked folders are left out.
    doubleClick(*window, QStringLiteral("..."));
    EXPECT_EQ(remote.CurrentRemoteFolder(), QStringLiteral("x/"));
    EXPECT_EQ(remote.shownFolder(), QString());
    // chkAll checks every entry, the folder x/ included. Yet the request holds only top.zip, with
    // no folder prefix, because the shown folder is the top level even though CurrentRemoteFolder
    // still says x/.
    window->findChild<QCheckBox*>(QStringLiteral("chkAll"))->click();
    EXPECT_EQ(entryNamed(*window, QStringLiteral("x/"))->checkState(0), Qt::Checked);
    const QTreeWidgetItem* top = entryNamed(*window, QStringLiteral("top.zip"));
    EXPECT_EQ(filesToGetText(remote.checkedFiles()),
              QStringLiteral("top.zip$") + top->text(1) + QStringLiteral("$1"));

    // With only folders checked there is nothing to download.
    setChecked(*window, "top.zip", false);
    // With only x/ checked, Send must show exactly one information box and write nothing under
    // Downloads.
    person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
    button(*window, "cmdSend")->click();
    ASSERT_EQ(person.seen.size(), 1u);
    EXPECT_EQ(person.seen[0].text, QStringLiteral("No files to download."));
    EXPECT_EQ(person.seen[0].icon, QMessageBox::Information);
    EXPECT_TRUE(filesBelow(home.path(QStringLiteral("Downloads"))).isEmpty());
}

TEST_F(DownloadTabTest, TheDownloadSaysPerFileWhatWasFetchedUnpackedAndSent) {
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    // The viewer fixture's folder is stored as Database Path in the VIEWER group, so sent images
    // land where receivedImages() can count them.
    test::writeSetting(home, QStringLiteral("Database Path"), viewer.folder(),
                       QStringLiteral("VIEWER"));
    const auto window = openDownloads();
    // The package is packed with the session's CommonPassword, so the download can unpack it;
    // bad.zip is not a package at all.
    putPackage(QStringLiteral("x/good.zip"), 2, window->session()->settings().CommonPassword);
    putFile(QStringLiteral("x/bad.zip"), "no package at all");
    putFile(QStringLiteral("x/gone.zip"), "abc");
    button(*window, "cmdRefresh")->click();
    doubleClick(*window, QStringLiteral("x/"));
    window->findChild<QCheckBox*>(QStringLiteral("chkAll"))->click();
    // gone.zip is removed from the server after it was listed and checked, so its fetch fails
    // while the other two are fetched.
    ASSERT_TRUE(QFile::remove(userFolder() + QStringLiteral("/x/gone.zip")));

    // Records cmdSend's enabled state at each SendProgress emission; only the last recorded value
    // is checked.
    bool sendEnabledMeanwhile = false;
    QObject::connect(window->session(), &clsMain::SendProgress, window.get(),
                     [&] { sendEnabledMeanwhile = button(*window, "cmdSend")->isEnabled(); });
    person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
    button(*window, "cmdSend")->click();

    ASSERT_EQ(person.seen.size(), 1u);
    // Two files were fetched, good.zip and bad.zip, even though only one unpacked; gone.zip is not
    // counted.
    EXPECT_EQ(person.seen[0].text, QStringLiteral("2 files downloaded."));
    EXPECT_EQ(person.seen[0].icon, QMessageBox::Information);
    EXPECT_TRUE(sendEnabledMeanwhile);
    // The extraction's caption went with the extraction.
    EXPECT_EQ(window->findChild<QProgressBar*>(QStringLiteral("prgSend"))->format(), QString());
    // Native separators are used because the log writes the unpack folder in that form.
    const QString unpacked =
        QDir::toNativeSeparators(home.path(QStringLiteral("Downloads/x/Unpacked")));
    const QString text = log(*window);
    EXPECT_TRUE(text.contains(QStringLiteral("\nx/good.zip: fetched, unpacked into ") + unpacked +
                              QStringLiteral(", 2 images sent to the viewer.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nx/bad.zip: fetched, not unpacked: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nx/gone.zip: not fetched: "))) << text.toStdString();
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Files extracted with errors!. ")))
        << window->statusText().toStdString();
    EXPECT_EQ(viewer.receivedImages().size(), 2);
    // Once the run is over, Cancel is disabled again.
    EXPECT_FALSE(button(*window, "cmdCancel")->isEnabled());
}

TEST_F(DownloadTabTest, EscStopsADownloadAndNoSecondRunStartsMeanwhile) {
    FtpServer::Options options;
    // At 512 KiB/s the 8 MiB file takes about 16 s, long enough for the clicks below to happen
    // while the fetch is still running.
    options.bytesPerSecond = 512 * 1024;
    FtpServer slow(options);
    ASSERT_TRUE(slow.isRunning());
    useServer(slow);
    putFile(QStringLiteral("x/big.zip"), randomBytes(8 * 1024 * 1024), userFolder(slow));
    const auto window = openDownloads();
    button(*window, "cmdRefresh")->click();
    doubleClick(*window, QStringLiteral("x/"));
    setChecked(*window, "big.zip", true);
    const QStringList shown = column(*window, 0);

    bool pressed = false;
    QStringList refusals;
    QObject::connect(window->session(), &clsMain::FetchProgress, window.get(),
                     [&](qint64 received) {
                         // A zero count is skipped so the transfer is truly under way. The pressed
                         // flag makes the script run once, since progress signals keep arriving
                         // until Esc takes effect.
                         if (pressed || received == 0) {
                             return;
                         }
                         pressed = true;
                         EXPECT_TRUE(button(*window, "cmdCancel")->isEnabled());
                         // Refresh, going up and Send are each tried mid-transfer, and the status
                         // text after each must be the wait refusal.
                         button(*window, "cmdRefresh")->click();
                         refusals << window->statusText();
                         doubleClick(*window, QStringLiteral("..."));
                         refusals << window->statusText();
                         button(*window, "cmdSend")->click();
                         refusals << window->statusText();
                         QTest::keyClick(window.get(), Qt::Key_Escape);
                     });
    button(*window, "cmdSend")->click();

    ASSERT_TRUE(pressed);
    ASSERT_EQ(refusals.size(), 3);
    for (const QString& refusal : refusals) {
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Please wait until the running transfer")))
            << refusal.toStdString();
    }
    // The refused clicks left the listing of x/ unchanged, the partial big.zip is gone from
    // Downloads, and no box appeared.
    EXPECT_EQ(column(*window, 0), shown);
    EXPECT_EQ(window->statusText(), QStringLiteral("Cancelled"));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("Downloads/x/big.zip"))));
    EXPECT_FALSE(button(*window, "cmdCancel")->isEnabled());
    for (const ModalAnswerer::Seen& box : person.seen) {
        ADD_FAILURE() << "a box after Esc: " << box.text.toStdString();
    }
    // The window is free again.
    button(*window, "cmdRefresh")->click();
    EXPECT_EQ(column(*window, 0), test::texts({"...", "x/"}));
}

TEST_F(DownloadTabTest, ManualSendTakesTheFolderOfTheChosenFileAndCancelDoesNothing) {
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    test::writeSetting(home, QStringLiteral("Database Path"), viewer.folder(),
                       QStringLiteral("VIEWER"));
    // Two images go into x/Unpacked and one into y/Unpacked, so the count of 2 below shows that
    // only the chosen file's folder was sent.
    const QString folder = home.path(QStringLiteral("Downloads/x/Unpacked"));
    QDir().mkpath(folder);
    QDir().mkpath(home.path(QStringLiteral("Downloads/y/Unpacked")));
    for (int i = 0; i < 2; ++i) {
        test::CtImageOptions options = test::smallImage(
            QStringLiteral("Adams^Eve"), QStringLiteral("P-1"), QStringLiteral("1.2.826.7.9"));
        options.pixelSeed = quint32(i + 1);
        test::writeCtImage(folder + QStringLiteral("/%1.dcm").arg(i), options);
    }
    test::writeCtImage(home.path(QStringLiteral("Downloads/y/Unpacked/other.dcm")));
    const auto window = openDownloads();
    QString startFolder;
    // The hook sees every dialog, and for a file dialog it records the folder it opened in.
    person.onDialog = [&](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            startFolder = files->directory().absolutePath();
        }
    };

    // Closing the file dialog by its title bar must leave no folder chosen and send nothing; it
    // also shows that the dialog starts in Downloads.
    person.expect(QStringLiteral("dlg"), ModalAnswerer::closeByTitleBar());
    button(*window, "cmdSendToViewer")->click();
    EXPECT_EQ(QDir::cleanPath(startFolder),
              QDir::cleanPath(home.path(QStringLiteral("Downloads"))));
    EXPECT_TRUE(window->session()->FolderForManualSend().isEmpty());
    EXPECT_TRUE(viewer.receivedImages().isEmpty());

    // The person types the file's full name and presses Open.
    person.expect(QStringLiteral("dlg"), [&](QWidget* dialog) {
        ModalAnswerer::setText(QStringLiteral("fileNameEdit"),
                               folder + QStringLiteral("/1.dcm"))(dialog);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Open)->click();
    });
    button(*window, "cmdSendToViewer")->click();
    // A pending count of zero shows the scripted file dialog really appeared and was answered.
    EXPECT_EQ(person.pending(), 0u);
    // The stored folder is the chosen file's directory, with native separators and a trailing
    // separator; every image there is sent, not just 1.dcm.
    EXPECT_EQ(window->session()->FolderForManualSend(), QDir::toNativeSeparators(folder + u'/'));
    EXPECT_EQ(viewer.receivedImages().size(), 2);
    EXPECT_TRUE(window->statusText().isEmpty());
    EXPECT_TRUE(log(*window).contains(QStringLiteral("\n2 images sent to the viewer.")))
        << log(*window).toStdString();
}

}  // namespace
}  // namespace quillbox
