// A station sending JPEG-LS copies to one receiving: whatever its viewer takes, the viewer gets
// the pixel values the sender's images had. Real FTP server, real DICOM receivers: DCMTK's
// storescp accepting every syntax it knows, and the stand-in viewer, which takes only
// uncompressed images.
#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include "kit/DecodedPixels.h"
#include "kit/DicomFactory.h"
#include "kit/FtpServer.h"
#include "kit/ScanImages.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/StandInViewerFixture.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"

namespace quillbox {
namespace {

// Received images are counted as compressed only when their transfer syntax equals this string
// exactly.
const QString kJpegLsLossless = QStringLiteral("1.2.840.10008.1.2.4.80");

// DCMTK's storescp as the viewer of a viewer folder: "Viewer.exe" does nothing, the receiver
// runs already, listening on a free loopback port and accepting every transfer syntax it
// knows (+xa). Stopped by its process id.
class StorescpViewer {
  public:
    // Steps run in order: the output folder, a free port, the viewer's ini holding that port and
    // AE title, a stub Viewer.exe, then storescp. storescp starts asynchronously, so callers must
    // wait for waitUntilListening before anything is sent.
    explicit StorescpViewer(const QString& folder) : folder_(folder) {
        QDir().mkpath(received());
        port_ = test::freeLoopbackPort();
        // The session reads the port and AE title of this viewer folder from this ini, so its
        // values must match the storescp command line below; its lines are joined with \r\n.
        QFile ini(folder + QStringLiteral("/Viewer2.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(
            QStringLiteral("[general_scp]\r\nlistenport=%1\r\n[query_scu]\r\nq_localAET=%2\r\n")
                .arg(port_)
                .arg(aeTitle())
                .toLatin1());
        ini.close();
        QFile program(folder + QStringLiteral("/Viewer.exe"));
        program.open(QIODevice::WriteOnly);
        program.write("#!/bin/sh\nexit 0\n");
        program.close();
        // Adds owner-execute to the stub script, which exits with status 0 and does nothing else,
        // so only storescp, already running, receives images.
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
        receiver_.setProcessChannelMode(QProcess::MergedChannels);
        // Standard output and error go together into storescp.log in the viewer folder, so the
        // receiver's messages stay available after a failed run.
        receiver_.setStandardOutputFile(folder + QStringLiteral("/storescp.log"));
        receiver_.start(QStringLiteral("storescp"),
                        {QStringLiteral("+xa"), QStringLiteral("--aetitle"), aeTitle(),
                         QStringLiteral("--output-directory"), received(), QString::number(port_)});
    }
    // Kills the receiver only if it still runs, and waits up to 10 s for it to end before the
    // QProcess goes away.
    ~StorescpViewer() {
        if (receiver_.state() != QProcess::NotRunning) {
            receiver_.kill();
            receiver_.waitForFinished(10000);
        }
    }

    // Waits (bounded) until the receiver takes connections.
    bool waitUntilListening() {
        // At most 200 attempts, each a 100 ms connect try plus a 25 ms wait, so about 25 s in all;
        // the loop also ends, returning false, as soon as storescp has exited, for example when it
        // could not bind the port.
        for (int attempt = 0; attempt < 200 && receiver_.state() != QProcess::NotRunning;
             ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port_);
            if (probe.waitForConnected(100)) {
                return true;
            }
            // Serves as a 25 ms pause between probes, and lets the state check above see an exit
            // of storescp.
            receiver_.waitForFinished(25);
        }
        return false;
    }

    QString folder() const { return folder_; }
    QString aeTitle() const { return QStringLiteral("JLSVIEWER"); }
    QString received() const { return folder_ + QStringLiteral("/received"); }
    // Only regular files, sorted by name and returned with full paths; storescp stores each
    // received image as its own file, so the count can be set against the number of images sent.
    QStringList receivedImages() const {
        QStringList files;
        for (const QString& name : QDir(received()).entryList(QDir::Files, QDir::Name)) {
            files << received() + u'/' + name;
        }
        return files;
    }

  private:
    QString folder_;
    quint16 port_ = 0;
    QProcess receiver_;
};

// Members are built in declaration order, so the server, homes, settings and scripted UIs all
// exist before the two clsMain sessions that are constructed from them.
class CompressedRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        // The server's upload folder must exist before either session connects.
        QDir(server.root()).mkpath(QStringLiteral("upload"));
        test::stationOn(server, QStringLiteral("sender@site-a.org")).applyToSession(sender);
        test::stationOn(server, QStringLiteral("reader@site-b.org")).applyToSession(receiver);
        senderSettings.AutoGeneratePass = 1;
        senderSettings.ShowAddressBook = true;
        // Only the sender packs images as JPEG-LS; the receiver's compression setting is left as
        // it is.
        senderSettings.CompressImages = QStringLiteral("JPEG-LS");
        receiverSettings.AutoGeneratePass = 1;
    }

    // Three MR slices, and one image the codec cannot take whole (an overlay bit above Bits
    // Stored), which travels as it is.
    QStringList makeImages(const QString& folder) {
        QStringList images = test::writeScanSeries(folder, test::ScanKind::Mr, 3);
        test::CtImageOptions options;
        options.rows = options.columns = 32;
        // extend overwrites the pixel data: all 32 × 32 values are 1000, and pixel 5 becomes
        // 0x1000 | 1000 = 5096, setting the bit described above. So the codec rejects this image
        // and it travels uncompressed, while the three MR slices are compressed.
        options.extend = [](DcmItem& data) {
            std::vector<Uint16> values(32 * 32, 1000);
            values[5] = 0x1000 | 1000;
            data.putAndInsertUint16Array(DCM_PixelData, values.data(), unsigned(values.size()));
        };
        images << test::writeCtImage(folder + QStringLiteral("/overlay.dcm"), options).path;
        return images;
    }

    // Sends `images`, then fetches, unpacks and hands the package to the receiver's viewer.
    void sendAndReceive(const QStringList& images) {
        // Each call adds the paths to the sender's package; the fixture does not clear them
        // afterwards.
        for (const QString& path : images) {
            sender.AddFileToZip(path);
        }
        ASSERT_TRUE(sender.PrepareFile());
        // Queued before SendFile so the scripted UI answers the recipient prompt with the
        // receiver's user ID.
        senderUi.recipientAnswers.push_back(receiverSettings.UserID);
        ASSERT_EQ(sender.SendFile(), 0);

        // The sender's address with '@' written as _AT_ and '.' as _, the folder under which the
        // receiver finds the package.
        const QString folder = QStringLiteral("sender_AT_site-a_org/");
        QString listing;
        ASSERT_TRUE(receiver.GetFTPDirectoryContents(listing, folder));
        QString newest;
        // Entries are separated by '|' and their fields by '$', the name coming first. Each .zip
        // not already in fetched is remembered, and the last one found becomes newest, rebuilt as
        // folder + name $ field 1 $ field 2. The input is rebuilt that way for setFilesToGet.
        for (const QString& entry : listing.split(u'|')) {
            const QStringList fields = entry.split(u'$');
            if (fields.value(0).endsWith(QStringLiteral(".zip")) && !fetched.contains(fields[0])) {
                fetched << fields[0];
                newest = folder + fields[0] + u'$' + fields.value(1) + u'$' + fields.value(2);
            }
        }
        ASSERT_FALSE(newest.isEmpty()) << listing.toStdString();
        receiver.setFilesToGet(newest);
        // GetFiles and ExtractFiles must both return 1; on failure the receiver's Error.log is
        // printed with the assertion.
        ASSERT_EQ(receiver.GetFiles(), 1) << errorLog().toStdString();
        ASSERT_EQ(receiver.ExtractFiles(), 1) << errorLog().toStdString();
        receiver.SendToViewer();
    }

    // Reads the receiver's Logs/Error.log as Latin-1; a clean run must leave it empty.
    QString errorLog() const {
        return QString::fromLatin1(
            test::readAll(receiverHome.path(QStringLiteral("Logs/Error.log"))));
    }

    // The digests of the files' decoded pixel values, sorted.
    static QStringList pixelDigests(const QStringList& files) {
        // Hashes decoded pixel values, not file bytes, so a JPEG-LS file and its uncompressed
        // source match when their pixels match; sorting makes the comparison independent of file
        // names and order.
        QStringList digests;
        for (const QString& file : files) {
            digests << QString::fromLatin1(
                QCryptographicHash::hash(test::decodedPixels(file), QCryptographicHash::Md5)
                    .toHex());
        }
        digests.sort();
        return digests;
    }

    test::FtpServer server;
    test::TempHome senderHome;
    test::TempHome receiverHome;
    SessionSettings senderSettings;
    SessionSettings receiverSettings;
    test::ScriptedInteraction senderUi;
    test::ScriptedInteraction receiverUi;
    clsMain sender{senderUi, senderHome.home(), senderSettings};
    clsMain receiver{receiverUi, receiverHome.home(), receiverSettings};
    QStringList fetched;
};

TEST_F(CompressedRoundTrip, AViewerTakingJpegLsGetsTheCompressedImagesWithTheSamePixels) {
    StorescpViewer viewer(receiverHome.scratch() + QStringLiteral("/jls-viewer"));
    ASSERT_TRUE(viewer.waitUntilListening());
    // Points the receiver session at storescp's folder and AE title, so SendToViewer delivers to
    // it.
    receiverSettings.ViewerDBPath = viewer.folder();
    receiverSettings.LocalAET = viewer.aeTitle();
    const QStringList images = makeImages(senderHome.scratch());

    sendAndReceive(images);
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
    const QStringList received = viewer.receivedImages();
    ASSERT_EQ(received.size(), images.size());
    int compressed = 0;
    for (const QString& image : received) {
        compressed += test::transferSyntaxOf(image) == kJpegLsLossless ? 1 : 0;
    }
    // Exactly three of the four received files must be JPEG-LS, namely the slices; the overlay
    // image arrives in another syntax.
    EXPECT_EQ(compressed, 3) << "the three slices as they were packed, the fourth as it was";
    EXPECT_EQ(pixelDigests(received), pixelDigests(images));
}

TEST_F(CompressedRoundTrip, AViewerTakingOnlyUncompressedImagesGetsThemDecodedWithTheSamePixels) {
    test::StandInViewerFixture viewer(receiverHome.scratch() + QStringLiteral("/plain-viewer"));
    ASSERT_TRUE(viewer.isReady());
    receiverSettings.ViewerDBPath = viewer.folder();
    receiverSettings.LocalAET = viewer.aeTitle();
    const QStringList images = makeImages(senderHome.scratch());

    sendAndReceive(images);
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
    const QStringList received = viewer.receivedImages();
    ASSERT_EQ(received.size(), images.size()) << viewer.logText().toStdString();
    for (const QString& image : received) {
        EXPECT_NE(test::transferSyntaxOf(image), kJpegLsLossless) << image.toStdString();
    }
    EXPECT_EQ(pixelDigests(received), pixelDigests(images));
}

}  // namespace
}  // namespace quillbox
