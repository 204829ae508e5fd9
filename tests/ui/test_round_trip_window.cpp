// Two stations, each a window over its own program folder and settings, in one process: what
// one sends through the address book arrives, anonymized, at the other's viewer.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <map>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/SessionSettings.h"
#include "kit/DicomFactory.h"
#include "kit/FtpServer.h"
#include "kit/StandInViewerFixture.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::FtpServer;
using test::ModalAnswerer;

using test::dcmFilesIn;
using test::identitiesIn;
using test::ImageIdentity;

// Reports a missing button by name as a non-fatal failure and returns null.
QPushButton* button(frmTest& window, const char* name) {
    auto* found = window.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Expects exactly two entries, the way up followed by one other. It returns the last entry, after
// recording a failure if the count differs.
QTreeWidgetItem* onlyEntryAfterTheUpEntry(frmTest& window) {
    QTreeWidget* list = window.remoteList().list();
    EXPECT_EQ(list->topLevelItemCount(), 2);
    return list->topLevelItem(list->topLevelItemCount() - 1);
}

// visualItemRect is in viewport coordinates, so both events go to the viewport. A press and
// release come before the double click, as with a real mouse.
void doubleClick(QTreeWidget* list, QTreeWidgetItem* item) {
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Points to a home owned by the test; it does not own it.
struct StationHome {
    const test::TempHome* home;
    QString userId;
};

// Both stations on the one server, passwords made by the program; the sender picks its
// recipient from the address book.
void writeStations(const FtpServer& server, const StationHome& sender, const StationHome& reader) {
    // Each station gets its account on the server, a password the program generates (AutoPass 1),
    // and no download information box.
    for (const StationHome& station : {sender, reader}) {
        test::stationOn(server, station.userId).writeTo(*station.home);
        test::writeSetting(*station.home, QStringLiteral("AutoPass"), QStringLiteral("1"));
        test::writeSetting(*station.home, QStringLiteral("ShowDownloadInfo"),
                           QStringLiteral("False"));
    }
    // Only the sender shows the address book, which is where it picks its recipient.
    test::writeSetting(*sender.home, QStringLiteral("ShowAddressBook"), QStringLiteral("True"));
}

// Two images of one patient with different pixel seeds, written as 0.dcm and 1.dcm into the
// folder; the folder is expected to end with "/".
QStringList writeTwoImagesOfEveAdams(const QString& folder) {
    QDir().mkpath(folder);
    QStringList originals;
    for (int i = 0; i < 2; ++i) {
        test::CtImageOptions image = test::smallImage(QStringLiteral("Adams^Eve"),
                                                      QStringLiteral("P-4711"), test::newTestUid());
        image.pixelSeed = quint32(i + 1);
        originals << test::writeCtImage(folder + QStringLiteral("%1.dcm").arg(i), image).path;
    }
    return originals;
}

// The viewer holds exactly the unpacked images, and they are not the originals.
void expectTheViewerHoldsAnonymizedCopies(const test::StandInViewerFixture& viewer,
                                          const QStringList& unpacked,
                                          const QStringList& originals) {
    // Each map is keyed by SOP Instance UID. Every image that arrived must match one unpacked
    // file, must match no original, and must carry a changed patient name and ID.
    const std::map<QString, ImageIdentity> arrived = identitiesIn(viewer.receivedImages());
    const std::map<QString, ImageIdentity> sent = identitiesIn(unpacked);
    const std::map<QString, ImageIdentity> original = identitiesIn(originals);
    ASSERT_EQ(arrived.size(), 2u);
    for (const auto& [sop, identity] : arrived) {
        EXPECT_EQ(sent.count(sop), 1u) << sop.toStdString();
        EXPECT_EQ(original.count(sop), 0u) << "a new SOP Instance UID";
        EXPECT_NE(identity.patientName, QStringLiteral("Adams^Eve"));
        EXPECT_NE(identity.patientId, QStringLiteral("P-4711"));
    }
}

// The person types an address the book does not hold yet and confirms adding it.
void expectNewRecipient(ModalAnswerer& person, const QString& address) {
    // The address book first, then the confirmation box answered with Yes.
    person.expect(QStringLiteral("frmAddressBook"),
                  ModalAnswerer::all({ModalAnswerer::setText(QStringLiteral("txtSendTo"), address),
                                      ModalAnswerer::press(QStringLiteral("cmdOK"))}));
    person.expect(QStringLiteral("QMessageBox"),
                  ModalAnswerer::pressMessageButton(QMessageBox::Yes));
}

// After the described box and status, one line says where the images are now; the trace pane
// stays behind "Details".
void expectOutcomeOfTwoImagesInTheViewer(frmTest& station) {
    const QString outcome = station.outcomeText();
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("All files extracted. ")))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.endsWith(QStringLiteral("2 of 2 images stored in the viewer.")))
        << outcome.toStdString();
    EXPECT_FALSE(station.findChild<QPlainTextEdit*>(QStringLiteral("lblInfo"))->isVisible());
}

TEST(RoundTripTest, TwoImagesSentFromStationAReachStationBsViewerAnonymized) {
    const QString password = QStringLiteral("pw-for-both");
    const QString senderId = QStringLiteral("sender@site-a.org");
    const QString readerId = QStringLiteral("reader@site-b.org");
    FtpServer::Options options;
    // Both accounts share one password, which each station's session is given by hand below.
    options.accounts = {{senderId, password}, {readerId, password}};
    FtpServer server(options);
    ASSERT_TRUE(server.isRunning());
    // The server's upload folder exists before the first send.
    QDir(server.root()).mkpath(QStringLiteral("upload"));
    test::TempHome homeA;
    test::TempHome homeB;
    writeStations(server, {&homeA, senderId}, {&homeB, readerId});
    test::StandInViewerFixture viewer(homeB.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    test::writeSetting(homeB, QStringLiteral("Database Path"), viewer.folder(),
                       QStringLiteral("VIEWER"));
    ModalAnswerer person;

    // Station A: two images of a named patient, sent to B through the address book.
    const QString images = homeA.scratch() + QStringLiteral("/images/");
    const QStringList originals = writeTwoImagesOfEveAdams(images);
    SessionSettings settingsA;
    const auto stationA = test::openStationWindow(homeA, settingsA);
    stationA->session()->setUserPass(password);
    stationA->ReadDir(images);
    stationA->browser().setAllChecked(true);
    // Queued before the click, because sending opens the address book and its question as modal
    // dialogs.
    expectNewRecipient(person, readerId);
    button(*stationA, "cmdSend")->click();
    // ASSERT because station B would have nothing to download otherwise.
    ASSERT_EQ(stationA->findChild<QLineEdit*>(QStringLiteral("txtMsg"))->text(),
              QStringLiteral("Successfully sent 2 file(s)."));
    EXPECT_EQ(stationA->outcomeText(), QStringLiteral("2 file(s) sent to reader@site-b.org."));

    // Station B: refresh, open A's folder, check the package, download.
    SessionSettings settingsB;
    const auto stationB = test::openStationWindow(homeB, settingsB);
    stationB->session()->setUserPass(password);
    stationB->findChild<QTabWidget*>(QStringLiteral("sstabmain"))->setCurrentIndex(1);
    button(*stationB, "cmdRefresh")->click();
    QTreeWidgetItem* folder = onlyEntryAfterTheUpEntry(*stationB);
    ASSERT_NE(folder, nullptr);
    // The folder is named after the sender's ID, with "@" as "_AT_" and "." as "_":
    // sender@site-a.org becomes "sender_AT_site-a_org/".
    EXPECT_EQ(folder->text(0), QStringLiteral("sender_AT_site-a_org/"));
    doubleClick(stationB->remoteList().list(), folder);
    QTreeWidgetItem* package = onlyEntryAfterTheUpEntry(*stationB);
    ASSERT_NE(package, nullptr);
    // The package name is the name station A's session sent under, plus ".zip".
    EXPECT_EQ(package->text(0), stationA->session()->FileNameToSend() + QStringLiteral(".zip"));
    package->setCheckState(0, Qt::Checked);
    // B's box after the download is answered with its default button.
    person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
    button(*stationB, "cmdSend")->click();

    EXPECT_EQ(person.pending(), 0u);
    // A's address book and its question about the new address, then B's box.
    ASSERT_EQ(person.seen.size(), 3u);
    EXPECT_EQ(person.seen[2].text, QStringLiteral("1 files downloaded."));
    EXPECT_EQ(stationB->statusText(), QStringLiteral("All files extracted."));
    expectOutcomeOfTwoImagesInTheViewer(*stationB);
    const QStringList unpacked =
        dcmFilesIn(homeB.path(QStringLiteral("Downloads/sender_AT_site-a_org/Unpacked")));
    ASSERT_EQ(unpacked.size(), 2);
    expectTheViewerHoldsAnonymizedCopies(viewer, unpacked, originals);
}

}  // namespace
}  // namespace quillbox
