/*
 * Tests sending a folder of DICOM images to a storage receiver through sendImagesToViewer and
 * check the returned ViewerSendReport against what the receiver really holds. factsOf reads a
 * file's SOP Instance UID, its transfer syntax and, when the pixels are not encapsulated, its raw
 * pixel bytes. factsBySop keys those facts by UID, so sent and received files are matched whatever
 * their names or the order they arrive in. The DicomDestinationTest fixture owns one SessionKit:
 * start a receiver first, then call aimAt, because the port comes from the receiver. image writes
 * test images into folders below the kit's scratch home.
 */
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <functional>
#include <map>

#include "kit/DicomFactory.h"
#include "kit/DicomReceivers.h"
#include "kit/SessionKit.h"
#include "viewer/ViewerSender.h"

namespace quillbox {
namespace {

using test::SessionKit;

// What a received or sent file is, to compare them.
struct FileFacts {
    // Read from the dataset; stays empty when DCMTK cannot load the file.
    QString sopInstance;
    // Taken from the file meta information, not the dataset, so it is the syntax the file was
    // written in.
    QString transferSyntax;
    QByteArray pixels;  // uncompressed pixel data; empty while it stays compressed
};

// Returns a FileFacts with every field empty when the file cannot be loaded, so an unreadable file
// shows up as an empty SOP UID rather than an error.
FileFacts factsOf(const QString& path) {
    DcmFileFormat file;
    FileFacts facts;
    if (file.loadFile(OFFilename(QFile::encodeName(path).constData())).bad()) {
        return facts;
    }
    OFString text;
    file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, text);
    facts.sopInstance = QString::fromLatin1(text.c_str());
    // text is reused; this value comes from the meta header group.
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, text);
    facts.transferSyntax = QString::fromLatin1(text.c_str());
    // Pixels are copied only when the dataset's original transfer syntax is not encapsulated. For
    // the JPEG, JPEG-LS and RLE files pixels stays empty, and the tests use that as the mark of a
    // compressed file.
    const Uint8* pixels = nullptr;
    unsigned long length = 0;
    if (!DcmXfer(file.getDataset()->getOriginalXfer()).isEncapsulated() &&
        file.getDataset()->findAndGetUint8Array(DCM_PixelData, pixels, &length).good()) {
        // length is the byte count DCMTK reports; QByteArray copies the bytes, so they outlive the
        // DcmFileFormat.
        facts.pixels = QByteArray(reinterpret_cast<const char*>(pixels), qsizetype(length));
    }
    return facts;
}

// Two paths with the same UID keep only the last one, and every unreadable file collapses under
// the empty key. Either way the map shrinks, which the size checks below detect.
std::map<QString, FileFacts> factsBySop(const QStringList& paths) {
    std::map<QString, FileFacts> facts;
    for (const QString& path : paths) {
        FileFacts one = factsOf(path);
        facts[one.sopInstance] = one;
    }
    return facts;
}

// The 32 by 32 size keeps every image small. The first test relies on equal seeds giving equal
// pixels when it builds the uncompressed twins.
test::CtImageOptions smallImage(quint32 seed) {
    test::CtImageOptions options;
    options.rows = 32;
    options.columns = 32;
    options.pixelSeed = seed;
    return options;
}

class DicomDestinationTest : public ::testing::Test {
  protected:
    // Points the kit's destination at a local receiver; the timeout is 5 seconds unless the caller
    // says otherwise.
    void aimAt(const QString& aeTitle, quint16 port, int timeoutSeconds = 5) {
        kit.settings.DestinationHost = QStringLiteral("127.0.0.1");
        kit.settings.DestinationPort = port;
        kit.settings.DestinationAETitle = aeTitle;
        kit.settings.DicomTimeout = timeoutSeconds;
    }

    // Creates the folder below the kit's scratch directory when it is absent and returns its path.
    QString folder(const QString& name) const {
        const QString path = kit.home.scratch() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }

    // An uncompressed image, and (when `tool` is given) its compressed copy in place of it.
    QString image(const QString& path, quint32 seed, const QString& tool = {}) {
        test::CtImageOptions options = smallImage(seed);
        // Without a tool the image is written straight to path.
        if (tool.isEmpty()) {
            return test::writeCtImage(path, options).path;
        }
        // With a tool, an uncompressed copy is written beside the target. The DCMTK tool converts
        // it into path, and the plain copy is then removed, so only the compressed file stays in
        // the folder that is sent.
        const QString plain = path + QStringLiteral(".plain");
        test::writeCtImage(plain, options);
        // This is EXPECT rather than ASSERT because gtest's ASSERT needs a void function. A failed
        // conversion marks the test failed but still returns path.
        EXPECT_TRUE(test::runDicomTool(tool, {plain, path}));
        QFile::remove(plain);
        return path;
    }

    // One kit per fixture; a test that needs a second set of settings builds its own SessionKit.
    SessionKit kit;
};

// Every image arrives once, in its own syntax where the receiver takes it, else decompressed
// without losing a pixel; an image whose syntax a receiver lacks no longer stops the rest.
TEST_F(DicomDestinationTest, EachImageGoesInItsOwnSyntaxOrDecompressed) {
    const QString images = folder(QStringLiteral("images"));
    // The order of a run that used to end after two images: the third is compressed.
    std::map<QString, QString> plainPixelsFrom;  // compressed file -> its uncompressed twin
    QStringList sent;
    // sent.at(i) was written with seed i+1, and the twin loop below mirrors that numbering.
    sent << image(images + QStringLiteral("/1.dcm"), 1)
         << image(images + QStringLiteral("/2.dcm"), 2)
         << image(images + QStringLiteral("/3-jpeg.dcm"), 3, QStringLiteral("dcmcjpeg"))
         << image(images + QStringLiteral("/4-jpegls.dcm"), 4, QStringLiteral("dcmcjpls"))
         << image(images + QStringLiteral("/5-rle.dcm"), 5, QStringLiteral("dcmcrle"))
         << image(images + QStringLiteral("/6.dcm"), 6)
         << image(images + QStringLiteral("/7.dcm"), 7);
    // The pixels every image must arrive with, taken from uncompressed copies made the same way.
    std::map<QString, QByteArray> pixelsBySop;
    // Each twin is a fresh uncompressed image with the same seed. Its pixels become the expected
    // pixels under the original's SOP UID, because compressed originals carry none.
    for (int i = 0; i < sent.size(); ++i) {
        const QString twin = folder(QStringLiteral("twins")) + QStringLiteral("/%1.dcm").arg(i);
        test::writeCtImage(twin, smallImage(quint32(i + 1)));
        pixelsBySop[factsOf(sent.at(i)).sopInstance] = factsOf(twin).pixels;
    }

    // The same folder is sent twice: once to a receiver that takes every transfer syntax and once
    // to one that takes only uncompressed syntaxes. Each receiver writes into its own folder, so
    // receivedFiles shows only its own run.
    for (const bool acceptAll : {true, false}) {
        SCOPED_TRACE(acceptAll ? "receiver takes every syntax"
                               : "receiver takes uncompressed only");
        test::StoreScpFixture scp(
            folder(acceptAll ? QStringLiteral("all") : QStringLiteral("plain")),
            {QStringLiteral("STORESCP"), acceptAll});
        ASSERT_TRUE(scp.isReady());
        aimAt(scp.aeTitle(), scp.port());

        // Only the folder is passed; the sender finds the seven files in it itself.
        const ViewerSendReport report = sendImagesToViewer(kit.context(), {images});

        EXPECT_TRUE(report.completed()) << report.failure.toStdString();
        EXPECT_TRUE(report.failed.isEmpty());
        EXPECT_EQ(report.sent.size(), sent.size());
        EXPECT_EQ(report.destination, QStringLiteral("STORESCP@127.0.0.1:%1").arg(scp.port()));
        const std::map<QString, FileFacts> received = factsBySop(scp.receivedFiles());
        // A count below seven means an image was lost or two arrivals shared a UID; the receiver's
        // log is printed to show which.
        ASSERT_EQ(received.size(), size_t(sent.size())) << scp.logText().toStdString();
        for (const QString& path : sent) {
            const FileFacts original = factsOf(path);
            SCOPED_TRACE(path.toStdString());
            ASSERT_EQ(received.count(original.sopInstance), 1u);
            const FileFacts& arrived = received.at(original.sopInstance);
            // An empty pixels field marks a compressed original, as factsOf sets it.
            const bool compressed = original.pixels.isEmpty();
            // The syntax must be unchanged when the receiver takes everything or the original is
            // uncompressed.
            if (acceptAll || !compressed) {
                EXPECT_EQ(arrived.transferSyntax, original.transferSyntax);
            } else {
                // A compressed image sent to the plain-only receiver must arrive in explicit or
                // implicit little endian, with the same pixels as its uncompressed twin.
                EXPECT_TRUE(arrived.transferSyntax ==
                                QLatin1String(UID_LittleEndianExplicitTransferSyntax) ||
                            arrived.transferSyntax ==
                                QLatin1String(UID_LittleEndianImplicitTransferSyntax))
                    << arrived.transferSyntax.toStdString();
                EXPECT_EQ(arrived.pixels, pixelsBySop.at(original.sopInstance));
            }
        }
    }
}

// An image the receiver cannot take is named with its reason, and the next one still goes.
TEST_F(DicomDestinationTest, ImageThatCannotBeStoredIsReportedAndTheRunGoesOn) {
    // This receiver runs with the fixture's default options, and the checks below expect it to
    // decline the unknown SOP class.
    test::StoreScpFixture scp(folder(QStringLiteral("scp")), {});
    ASSERT_TRUE(scp.isReady());
    aimAt(scp.aeTitle(), scp.port());
    const QString images = folder(QStringLiteral("images"));
    const QString first = image(images + QStringLiteral("/1.dcm"), 1);
    const QString broken = images + QStringLiteral("/2-broken.dcm");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has 128 zero bytes, the DICM magic and then filler bytes that form no valid
    // elements. Its preamble looks like DICOM, but its structure does not parse.
    file.write(QByteArray(128, '\0') + "DICM" + QByteArray(40, '\x7f'));
    file.close();
    // A SOP class no storage receiver knows: storescp turns its context down.
    test::CtImageOptions unknownClass = smallImage(3);
    // extend lets the test change the dataset; here it replaces the CT SOP Class UID.
    unknownClass.extend = [](DcmItem& item) {
        item.putAndInsertString(DCM_SOPClassUID, "1.2.826.0.1.3680043.2.1143.999.1");
    };
    const QString strange =
        test::writeCtImage(images + QStringLiteral("/3-strange.dcm"), unknownClass).path;
    const QString last = image(images + QStringLiteral("/4.dcm"), 4);

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {images});

    // The files come in the file system's order.
    QStringList sent = report.sent;
    // Sorted so the comparison does not depend on directory order; 1.dcm sorts before 4.dcm.
    sent.sort();
    EXPECT_EQ(sent, (QStringList{first, last}));
    std::map<QString, QString> failed;
    // failed holds images the receiver turned down, keyed by path. skipped, checked further down,
    // holds files that were never sent because they could not be read as DICOM.
    for (const SkippedImage& image : report.failed) {
        failed[image.path] = image.reason;
    }
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[strange].contains(QStringLiteral("no presentation context")))
        << failed[strange].toStdString();
    // A file whose structure does not hold is never read as DICOM: skipped with its reason.
    ASSERT_EQ(report.skipped.size(), 1);
    EXPECT_EQ(report.skipped.front().path, broken);
    EXPECT_FALSE(report.skipped.front().reason.isEmpty());
    EXPECT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    // The run counts as incomplete even though failure stays empty: one failed image and one
    // skipped file are enough.
    EXPECT_FALSE(report.completed());
    // Only 1.dcm and 4.dcm reach the receiver.
    EXPECT_EQ(scp.receivedFiles().size(), 2);
    const QString log = kit.errorLog();
    // The error log names the failed C-STORE together with the file's path.
    EXPECT_TRUE(log.contains(QStringLiteral("C-STORE of ") + strange)) << log.toStdString();
    EXPECT_TRUE(kit.traces.contains(QStringLiteral("Closing DICOM communication")));
}

// Destinations that cannot be reached or used end the run soon, saying why, with nothing sent.
TEST_F(DicomDestinationTest, UnusableDestinationsEndInBoundedTimeWithTheirReason) {
    // Serves the case that must end with a timeout.
    test::SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    // The port of a SilentPort that is gone by the time the lambda returns; its case expects
    // nothing to listen there.
    const quint16 closedPort = [] {
        test::SilentPort gone;
        return gone.port();
    }();
    struct Case {
        const char* what;
        std::function<void(SessionSettings&)> arrange;
        const char* reason;
    };
    // Each case changes one setting from a valid baseline, and its reason must appear both in
    // report.failure and in the error log. SEVENTEEN_LETTERS has 17 characters, one over the DICOM
    // limit of 16 for an AE title.
    const Case cases[] = {
        {"does not answer", [&](SessionSettings& s) { s.DestinationPort = silent.port(); },
         "timeout"},
        {"nobody listens", [&](SessionSettings& s) { s.DestinationPort = closedPort; },
         "nothing listens there"},
        {"host with a blank",
         [](SessionSettings& s) { s.DestinationHost = QStringLiteral("pacs .example"); },
         "[DICOM] settings: the destination host holds blanks"},
        {"host like an option",
         [](SessionSettings& s) { s.DestinationHost = QStringLiteral("-oProxy"); },
         "is no host name or address"},
        {"port out of range", [](SessionSettings& s) { s.DestinationPort = 70000; },
         "port is not a number from 1 to 65535"},
        {"called AE title too long",
         [](SessionSettings& s) { s.DestinationAETitle = QStringLiteral("SEVENTEEN_LETTERS"); },
         "longer than 16 characters"},
        {"own AE title empty", [](SessionSettings& s) { s.OwnAETitle = QStringLiteral("  "); },
         "the calling AE title is empty"},
    };
    const QString images = folder(QStringLiteral("images"));
    // One image is enough, since every case must end without sending it.
    image(images + QStringLiteral("/1.dcm"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh kit per case, so no case's settings or log carry into the next. A DicomTimeout
        // of 2 seconds keeps the timeout case well inside the 20 second bound, and port 104 is
        // only a baseline that arrange replaces where a case needs it.
        SessionKit caseKit;
        caseKit.settings.DestinationHost = QStringLiteral("127.0.0.1");
        caseKit.settings.DestinationPort = 104;
        caseKit.settings.DestinationAETitle = QStringLiteral("STORESCP");
        caseKit.settings.DicomTimeout = 2;
        c.arrange(caseKit.settings);
        QElapsedTimer clock;
        clock.start();

        const ViewerSendReport report = sendImagesToViewer(caseKit.context(), {images});

        // Generous against a slow machine; without the bound the run would hang for good.
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_TRUE(report.failure.contains(QString::fromLatin1(c.reason)))
            << report.failure.toStdString();
        EXPECT_TRUE(caseKit.errorLog().contains(QString::fromLatin1(c.reason)));
        EXPECT_TRUE(report.sent.isEmpty());
        EXPECT_FALSE(report.completed());
    }
}

// Orthanc keeps what it was sent: its REST API shows each instance with its own values; a
// called AE title not its own is turned down with that reason.
TEST_F(DicomDestinationTest, OrthancStoresTheImagesAndRefusesAnotherCalledAeTitle) {
    // Orthanc answers to the AE title ORTHANC; the end of the test calls it with another title.
    test::OrthancFixture orthanc(folder(QStringLiteral("orthanc")), QStringLiteral("ORTHANC"));
    ASSERT_TRUE(orthanc.isReady());
    const QString images = folder(QStringLiteral("images"));
    std::map<QString, QString> patientBySop;
    // The three images get patient IDs PAT-1 to PAT-3, recorded by SOP UID so that each stored
    // instance can be matched back.
    for (quint32 i = 1; i <= 3; ++i) {
        test::CtImageOptions options = smallImage(i);
        options.patientId = QStringLiteral("PAT-%1").arg(i);
        const test::WrittenImage written =
            test::writeCtImage(images + QStringLiteral("/%1.dcm").arg(i), options);
        patientBySop[written.sopInstanceUid] = options.patientId;
    }
    aimAt(QStringLiteral("ORTHANC"), orthanc.dicomPort());

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {images});

    EXPECT_TRUE(report.completed()) << report.failure.toStdString();
    EXPECT_EQ(report.destination, QStringLiteral("ORTHANC@127.0.0.1:%1").arg(orthanc.dicomPort()));
    // Orthanc's REST list of instance IDs; exactly three means nothing was lost and nothing was
    // stored twice.
    const auto instances = orthanc.get(QStringLiteral("/instances"));
    ASSERT_TRUE(instances && instances->isArray());
    ASSERT_EQ(instances->array().size(), 3);
    for (const QJsonValue id : instances->array()) {
        // simplified-tags maps tag names to values, from which the SOP UID and PatientID are read.
        const auto tags = orthanc.get(QStringLiteral("/instances/") + id.toString() +
                                      QStringLiteral("/simplified-tags"));
        ASSERT_TRUE(tags && tags->isObject());
        const QString sop = tags->object().value(QStringLiteral("SOPInstanceUID")).toString();
        ASSERT_EQ(patientBySop.count(sop), 1u) << sop.toStdString();
        EXPECT_EQ(tags->object().value(QStringLiteral("PatientID")).toString(),
                  patientBySop.at(sop));
    }

    // Copies the working settings and changes only the called AE title, so the refusal can come
    // only from that title.
    SessionKit wrongKit;
    wrongKit.settings = kit.settings;
    wrongKit.settings.DestinationAETitle = QStringLiteral("NOTORTHANC");
    const ViewerSendReport refused = sendImagesToViewer(wrongKit.context(), {images});
    EXPECT_TRUE(
        refused.failure.contains(QStringLiteral("called AE title NOTORTHANC not recognised")))
        << refused.failure.toStdString();
    EXPECT_TRUE(refused.sent.isEmpty());
}

// ViewerCommand is started before sending, with its arguments as written (quotes keep a
// blank inside one), in place of a viewer program.
TEST_F(DicomDestinationTest, ViewerCommandIsStartedBeforeSending) {
    test::StoreScpFixture scp(folder(QStringLiteral("scp")), {});
    ASSERT_TRUE(scp.isReady());
    aimAt(scp.aeTitle(), scp.port());
    // The file name holds blanks and a semicolon, and the command quotes it so that it stays one
    // argument.
    const QString marker = folder(QStringLiteral("marks")) + QStringLiteral("/started; rm -rf x");
    kit.settings.ViewerCommand = QStringLiteral("touch \"") + marker + u'"';
    const QString images = folder(QStringLiteral("images"));
    image(images + QStringLiteral("/1.dcm"), 1);

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {images});

    EXPECT_TRUE(report.completed()) << report.failure.toStdString();
    EXPECT_TRUE(kit.traces.contains(QStringLiteral("Attempting to open the Viewer")));
    EXPECT_EQ(scp.receivedFiles().size(), 1);
    // touch ran with the whole name as one argument: no shell took it apart.
    QDeadlineTimer deadline(10000);
    // The marker is polled every 20 ms for up to 10 seconds, since the test does not count on the
    // command having finished when sending returns.
    while (!QFile::exists(marker) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_TRUE(QFile::exists(marker));
}

}  // namespace
}  // namespace quillbox
