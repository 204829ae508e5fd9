// Both stations in one process, each with its own program folder and settings, against a real
// FTP server and the stand-in viewer: what one station sends arrives at the other's viewer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <map>

#include "kit/DicomFactory.h"
#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/StandInViewerFixture.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"

namespace quillbox {
namespace {

using test::FtpServer;

using test::dcmFilesIn;
using test::identitiesIn;
using test::ImageIdentity;

// Two stations share one FTP server, each clsMain built from its own home folder, settings and
// scripted UI. Members are built in declaration order, so the server, homes, settings and UIs
// exist before the sessions that take them. receiverHome likewise exists before the viewer placed
// in its scratch folder.
class FullReceive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        // Creates the upload folder under the server root before either station runs; the download
        // address set below ends in the same upload.
        QDir(server.root()).mkpath(QStringLiteral("upload"));
        test::stationOn(server, QStringLiteral("sender@site-a.org")).applyToSession(sender);
        // send() later answers the recipient prompt with receiverSettings.UserID, which nothing
        // else in this fixture sets.
        test::stationOn(server, QStringLiteral("reader@site-b.org")).applyToSession(receiver);
        for (auto* station : {&sender, &receiver}) {
            station->setWWWToDownload(QStringLiteral("http://files.example.org/upload"));
        }
        senderSettings.GeneratePassword = 1;
        senderSettings.ShowAddressBook = true;
        // Points the receiver's viewer target at the viewer fixture's folder and AE title, so
        // SendToViewer delivers where receivedImages() looks.
        receiverSettings.ViewerDBPath = viewer.folder();
        receiverSettings.LocalAET = viewer.aeTitle();
    }

    // Sends `count` new images of one patient from the sender to the receiver; returns the
    // originals' paths and leaves the package password in the sender.
    QStringList send(int count, const QString& patientId) {
        QStringList originals;
        for (int i = 0; i < count; ++i) {
            test::CtImageOptions options;
            options.rows = options.columns = 16;
            options.patientId = patientId;
            // Seeds 1, 2, 3 give each image of one call its own pixels. Files are named after
            // patient and index, e.g. PAT-COMMON-0.dcm and PAT-COMMON-1.dcm for count 2.
            options.pixelSeed = static_cast<quint32>(i + 1);
            originals << test::writeCtImage(senderHome.scratch() +
                                                QStringLiteral("/%1-%2.dcm").arg(patientId).arg(i),
                                            options)
                             .path;
        }
        for (const QString& path : originals) {
            sender.AddFileToZip(path);
        }
        // All files are queued first, then PrepareFile builds the one package from them.
        EXPECT_TRUE(sender.PrepareFile());
        // The recipient answer is queued before SendFile, which takes it from the scripted UI;
        // SendFile reports success as 0.
        senderUi.recipientAnswers.push_back(receiverSettings.UserID);
        EXPECT_EQ(sender.SendFile(), 0);
        return originals;
    }

    // Lists like the DOWNLOADS tab: the sender's folder, then the package in it; returns the
    // FilesToGet entry of the newest package.
    QString chooseNewestPackage() {
        QString top;
        EXPECT_TRUE(receiver.GetFTPDirectoryContents(top, QString()));
        // The listing separates entries with '|' and their fields with '$'; the sender's address
        // appears as the folder sender_AT_site-a_org.
        EXPECT_TRUE(top.startsWith(QStringLiteral("sender_AT_site-a_org/$"))) << top.toStdString();
        QString inside;
        EXPECT_TRUE(
            receiver.GetFTPDirectoryContents(inside, QStringLiteral("sender_AT_site-a_org/")));
        QString chosen;
        // Each call takes the last entry not seen before, and knownPackages keeps what earlier
        // calls saw. So the first round picks the first package, and the second round skips it for
        // the second. With nothing new the result stays empty.
        for (const QString& entry : inside.split(u'|')) {
            const QStringList fields = entry.split(u'$');
            if (!knownPackages.contains(fields.value(0))) {
                knownPackages << fields.value(0);
                // Rebuilds the entry from its folder prefix and first three fields, the form
                // setFilesToGet is given.
                chosen = QStringLiteral("sender_AT_site-a_org/") + fields.value(0) + u'$' +
                         fields.value(1) + u'$' + fields.value(2);
            }
        }
        return chosen;
    }

    void receiveAndCheck(const QStringList& originals) {
        const QString entry = chooseNewestPackage();
        ASSERT_FALSE(entry.isEmpty());
        receiver.setFilesToGet(entry);
        // GetFiles and ExtractFiles report success as 1; on failure the receiver's error log is
        // printed.
        ASSERT_EQ(receiver.GetFiles(), 1) << errorLog(receiverHome).toStdString();
        ASSERT_EQ(receiver.ExtractFiles(), 1) << errorLog(receiverHome).toStdString();
        const QString unpacked =
            receiverHome.path(QStringLiteral("Downloads/sender_AT_site-a_org/Unpacked"));
        // Both packages of a test unpack into the same Unpacked folder of the sender's download
        // folder.
        EXPECT_EQ(receiver.UnpackedFolders(), QStringList{QDir::toNativeSeparators(unpacked)});
        receiver.SendToViewer();
        EXPECT_TRUE(errorLog(receiverHome).isEmpty()) << errorLog(receiverHome).toStdString();

        // What the viewer stored is exactly what the package carried: anonymized copies.
        const std::map<QString, ImageIdentity> sent = identitiesIn(dcmFilesIn(unpacked));
        const std::map<QString, ImageIdentity> stored = identitiesIn(viewer.receivedImages());
        const std::map<QString, ImageIdentity> original = identitiesIn(originals);
        // The check is "at least", not "exactly": in the second round Unpacked still holds the
        // first round's 2 images beside its own 3, so 5 are unpacked against 3 originals.
        ASSERT_GE(sent.size(), static_cast<size_t>(originals.size()));
        // Keyed by SOP Instance UID, every unpacked image must be stored by the viewer with the
        // same patient and study, under a UID no original had. Its patient ID and name must also
        // differ from each original's.
        for (const auto& [sop, identity] : sent) {
            ASSERT_EQ(stored.count(sop), 1u) << sop.toStdString();
            EXPECT_EQ(stored.at(sop).patientId, identity.patientId);
            EXPECT_EQ(stored.at(sop).patientName, identity.patientName);
            EXPECT_EQ(stored.at(sop).studyUid, identity.studyUid);
            EXPECT_EQ(original.count(sop), 0u) << "a new SOP Instance UID";
            for (const auto& [originalSop, originalIdentity] : original) {
                EXPECT_NE(identity.patientId, originalIdentity.patientId);
                EXPECT_NE(identity.patientName, originalIdentity.patientName);
            }
        }
    }

    static QString errorLog(const test::TempHome& home) {
        return QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
    }

    FtpServer server;
    test::TempHome senderHome;
    test::TempHome receiverHome;
    SessionSettings senderSettings;
    SessionSettings receiverSettings;
    test::ScriptedInteraction senderUi;
    test::ScriptedInteraction receiverUi;
    // The test changes senderSettings and receiverSettings after these sessions are built and
    // expects each round to follow the new values.
    clsMain sender{senderUi, senderHome.home(), senderSettings};
    clsMain receiver{receiverUi, receiverHome.home(), receiverSettings};
    test::StandInViewerFixture viewer{receiverHome.scratch() + QStringLiteral("/viewer")};
    QStringList knownPackages;
};

TEST_F(FullReceive, PackagesWithTheCommonAndWithAGeneratedPasswordReachTheViewerAnonymized) {
    ASSERT_TRUE(viewer.isReady());
    // The common password on both sides.
    senderSettings.AutoGeneratePass = 1;
    // Value 1 on both sides means the common password, so the receiver is asked for nothing.
    receiverSettings.AutoGeneratePass = 1;
    receiveAndCheck(send(2, QStringLiteral("PAT-COMMON")));
    EXPECT_TRUE(receiverUi.callsOf(test::ScriptedInteraction::Kind::Input).empty());

    // A generated password, passed on by the download message and typed in by the receiver.
    senderSettings.AutoGeneratePass = 0;
    senderSettings.ShowDownloadInfo = true;  // a random password only when it is shown
    receiverSettings.AutoGeneratePass = 0;
    const QStringList originals = send(3, QStringLiteral("PAT-GENERATED"));
    // The generated password is six characters and must appear in the download message the sender
    // made.
    const QString password = sender.ZipFilePassword();
    ASSERT_EQ(password.size(), 6);
    EXPECT_TRUE(sender.lastDownloadMessage().contains(password));
    // Queued before receiving, as the one answer the receiver's password prompt takes.
    receiverUi.inputAnswers.push_back(password);
    receiveAndCheck(originals);
    // One input call over both rounds, the first having made none; the viewer holds 2 + 3 = 5
    // images.
    EXPECT_EQ(receiverUi.callsOf(test::ScriptedInteraction::Kind::Input).size(), 1u);
    EXPECT_EQ(viewer.receivedImages().size(), 5);
}

}  // namespace
}  // namespace quillbox
