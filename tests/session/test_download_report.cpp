// What a front end says after a download, for each way a file can fare.
#include <gtest/gtest.h>

#include "session/DownloadReport.h"

namespace quillbox {
namespace {

// Builds a record that was fetched and unpacked into a fixed folder, with `images` unpacked paths
// 0.dcm, 1.dcm… and imagesSent set to `sent`. For example, through("x/a.zip", 2, 1) gives two
// paths and imagesSent 1.
RecordReport through(const char* path, int images, int sent) {
    RecordReport record;
    record.path = QString::fromLatin1(path);
    record.fetched = true;
    record.unpack = UnpackState::Unpacked;
    record.unpackFolder = QStringLiteral("/station/Downloads/x/Unpacked");
    for (int i = 0; i < images; ++i) {
        record.unpackedImages << QStringLiteral("/station/Downloads/x/Unpacked/%1.dcm").arg(i);
    }
    record.imagesSent = sent;
    return record;
}

// Marks the viewer as found, lists `images` paths /i/0.dcm… and copies the first `sent` of them
// into sent. For example, (3, 2) sends /i/0.dcm and /i/1.dcm and leaves /i/2.dcm unsent.
ViewerSendReport viewerTook(int images, int sent) {
    ViewerSendReport report;
    report.viewerFound = true;
    for (int i = 0; i < images; ++i) {
        report.images << QStringLiteral("/i/%1.dcm").arg(i);
        if (i < sent) {
            report.sent << report.images.back();
        }
    }
    return report;
}

// Same images as viewerTook, but with toNode and a destination set. The sentences then read
// "stored at" the destination instead of "sent to the viewer".
ViewerSendReport atNode(int images, int sent) {
    ViewerSendReport report = viewerTook(images, sent);
    report.toNode = true;
    report.destination = QStringLiteral("ORTHANC@pacs.example:4242");
    return report;
}

// kAll and kErrors are the extraction texts that open the status line; kUnpacked is the start of
// every line for x/a.zip, before its image count.
const QString kAll = QStringLiteral("All files extracted.");
const QString kErrors = QStringLiteral("Files extracted with errors!.");
const QString kUnpacked =
    QStringLiteral("x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, ");

// The window's sentences for one run.
struct ProseCase {
    const char* name;
    ReceiveOutcome outcome;
    std::vector<RecordReport> records;
    QString extractionText;
    std::optional<ViewerSendReport> viewer;
    QStringList lines;
    QString status;
};

// Fills a ReceiveResult from the case, runs downloadReport once, and checks both the window's
// lines and the status text; SCOPED_TRACE names the failing case.
void expectProse(const ProseCase& c) {
    SCOPED_TRACE(c.name);
    ReceiveResult result;
    result.outcome = c.outcome;
    result.records = c.records;
    result.extractionText = c.extractionText;
    result.viewer = c.viewer;
    const DownloadReport report = downloadReport(result);
    EXPECT_EQ(downloadReportLines(report), c.lines);
    EXPECT_EQ(downloadStatusText(report), c.status);
}

TEST(DownloadReportTest, FilesNotFetchedOrNotUnpackedAreNamedInTheStatus) {
    // A record with a path and a fetch failure but never fetched; its line gives the failure text
    // after "not fetched:".
    RecordReport notFetched;
    notFetched.path = QStringLiteral("x/gone.zip");
    notFetched.fetchFailure = QStringLiteral("550 No such file");
    RecordReport notUnpacked = through("x/bad.zip", 0, 0);
    notUnpacked.unpack = UnpackState::Failed;
    notUnpacked.unpackFailure = QStringLiteral("not a zip archive");
    // Only the path is set, with no failure text, so its line ends "not fetched." with no reason.
    RecordReport untouched;
    untouched.path = QStringLiteral("x/a.zip");
    // When all succeeds, the status is the extraction text alone. With errors, only the
    // not-fetched file's line follows kErrors, not the one that failed to unpack. A cancelled
    // run's status is "Cancelled", with no viewer report.
    const ProseCase cases[] = {
        {"everything through",
         ReceiveOutcome::Received,
         {through("x/a.zip", 2, 2)},
         kAll,
         viewerTook(2, 2),
         {kUnpacked + QStringLiteral("2 images sent to the viewer.")},
         kAll},
        {"one file missing, one not a package",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 1, 1), notFetched, notUnpacked},
         kErrors,
         viewerTook(1, 1),
         {kUnpacked + QStringLiteral("1 image sent to the viewer."),
          QStringLiteral("x/gone.zip: not fetched: 550 No such file"),
          QStringLiteral("x/bad.zip: fetched, not unpacked: not a zip archive")},
         kErrors + QStringLiteral(" x/gone.zip: not fetched: 550 No such file")},
        {"cancelled while fetching",
         ReceiveOutcome::Cancelled,
         {untouched},
         QString(),
         std::nullopt,
         {QStringLiteral("x/a.zip: not fetched.")},
         QStringLiteral("Cancelled")},
    };
    for (const ProseCase& c : cases) {
        expectProse(c);
    }
}

TEST(DownloadReportTest, ImagesTheDestinationDidNotTakeAreCountedWithTheReason) {
    // The line switches to "N of M" with a reason whenever fewer images went out than were
    // unpacked, and the status then repeats that line after a space. The count word follows the
    // total: "0 of 1 image", "1 of 2 images".
    ViewerSendReport refused = viewerTook(2, 1);
    refused.failure = QStringLiteral("the viewer refused the image");
    ViewerSendReport nodeRefused = atNode(3, 2);
    nodeRefused.failed << SkippedImage{QStringLiteral("/i/2.dcm"),
                                       QStringLiteral("refused with status 0xa700")};
    const QString halfWay = kUnpacked + QStringLiteral(
                                            "1 of 2 images sent to the viewer: the viewer "
                                            "refused the image");
    const QString noViewer = kUnpacked + QStringLiteral(
                                             "0 of 1 image sent to the viewer: no viewer folder "
                                             "is set in the settings");
    const QString nodeShort = kUnpacked + QStringLiteral(
                                              "2 of 3 images stored at ORTHANC@pacs.example:4242: "
                                              "/i/2.dcm: refused with status 0xa700");
    // The reasons come from the viewer's failure text, from a default ViewerSendReport
    // (viewerFound false, no viewer folder), or as path: reason from failed. At a node, even a
    // full send reads "3 of 3". A package without images gets its own line and an extra status
    // sentence.
    const ProseCase cases[] = {
        {"the viewer stopped half-way",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 2, 1)},
         kAll,
         refused,
         {halfWay},
         kAll + u' ' + halfWay},
        {"no viewer set up",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 1, 0)},
         kAll,
         ViewerSendReport{},
         {noViewer},
         kAll + u' ' + noViewer},
        {"every image stored at a DICOM node",
         ReceiveOutcome::Received,
         {through("x/a.zip", 3, 3)},
         kAll,
         atNode(3, 3),
         {kUnpacked + QStringLiteral("3 of 3 images stored at ORTHANC@pacs.example:4242.")},
         kAll},
        {"one image refused by the node",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 3, 2)},
         kAll,
         nodeRefused,
         {nodeShort},
         kAll + u' ' + nodeShort},
        {"a package without images",
         ReceiveOutcome::Incomplete,
         {through("x/notes.zip", 0, 0)},
         kAll,
         viewerTook(0, 0),
         {QStringLiteral("x/notes.zip: fetched, unpacked into /station/Downloads/x/Unpacked, no "
                         "images in it for the viewer.")},
         kAll + QStringLiteral(" The viewer run was incomplete: no images to send")},
    };
    for (const ProseCase& c : cases) {
        expectProse(c);
    }
}

// The cipher follows the file's sentence in the window and is a field of its record on the
// command line; the status line quotes the sentence without it.
TEST(DownloadReportTest, EachPackagesCipherIsInItsLineAndItsRecord) {
    struct Case {
        QString cipher;
        QString sentence;
        QString field;
    };
    // The cipher adds a sentence only to the window's line, never to the status. "none" reads "Not
    // encrypted.", a '+'-joined value "Entries protected differently". An empty cipher adds
    // nothing to the line and writes "-" in the record.
    const Case cases[] = {
        {QStringLiteral("AES-256"), QStringLiteral(" Encrypted with AES-256."),
         QStringLiteral("AES-256")},
        {QStringLiteral("ZipCrypto"), QStringLiteral(" Encrypted with ZipCrypto."),
         QStringLiteral("ZipCrypto")},
        {QStringLiteral("none"), QStringLiteral(" Not encrypted."), QStringLiteral("none")},
        {QStringLiteral("none+AES-256"),
         QStringLiteral(" Entries protected differently: none+AES-256."),
         QStringLiteral("none+AES-256")},
        {QString(), QString(), QStringLiteral("-")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher.toStdString());
        ReceiveResult result;
        result.outcome = ReceiveOutcome::Incomplete;
        result.records = {through("x/a.zip", 2, 1)};
        result.records.front().cipher = c.cipher;
        result.viewer = viewerTook(2, 1);
        result.viewer->failed << SkippedImage{QStringLiteral("/i/1.dcm"),
                                              QStringLiteral("refused")};
        const DownloadReport report = downloadReport(result);
        const QString sentence =
            kUnpacked + QStringLiteral("1 of 2 images sent to the viewer: /i/1.dcm: refused");
        EXPECT_EQ(downloadReportLines(report), QStringList{sentence + c.sentence});
        EXPECT_EQ(downloadStatusText(report), sentence);
        // A record is tab-separated: fetched and path, unpacked=yes, the cipher field, images as
        // the unpacked count, and stored as imagesSent.
        EXPECT_EQ(downloadReportRecords(report).front(),
                  QStringLiteral("fetched x/a.zip\tunpacked=yes\tcipher=") + c.field +
                      QStringLiteral("\timages=2\tstored=1"));
    }
}
// The manual send and a download's viewer step: the window logs the sentence, the command
// line prints its records and the same sentence.
TEST(DownloadReportTest, AViewerRunHasOneSentenceForBothFrontEnds) {
    // One of three stored: /i/x.dcm skipped and /i/2.dcm refused. The sentence names only the
    // refused image; the skipped one shows up only in the records.
    ViewerSendReport shortOfThree = atNode(3, 1);
    shortOfThree.skipped << SkippedImage{QStringLiteral("/i/x.dcm"),
                                         QStringLiteral("not a DICOM file")};
    shortOfThree.failed << SkippedImage{QStringLiteral("/i/2.dcm"),
                                        QStringLiteral("refused with status 0xa700")};
    struct Case {
        const char* name;
        ViewerSendReport report;
        QString sentence;
        QStringList records;
    };
    const QString shortText = QStringLiteral(
        "1 of 3 images stored at ORTHANC@pacs.example:4242: /i/2.dcm: refused with status 0xa700");
    // Each record starts "viewer: ". A full send gives "N image(s) sent" then the sentence. A
    // short one gives one record per skipped image, then one per refused image, then "failed after
    // N image(s)", then the sentence.
    const Case cases[] = {
        {"every image to the viewer",
         viewerTook(2, 2),
         QStringLiteral("2 images sent to the viewer."),
         {QStringLiteral("viewer: 2 image(s) sent"),
          QStringLiteral("viewer: 2 images sent to the viewer.")}},
        {"every image to a node",
         atNode(3, 3),
         QStringLiteral("3 of 3 images stored at ORTHANC@pacs.example:4242."),
         {QStringLiteral("viewer: 3 image(s) sent"),
          QStringLiteral("viewer: 3 of 3 images stored at ORTHANC@pacs.example:4242.")}},
        {"one skipped, one refused",
         shortOfThree,
         shortText,
         {QStringLiteral("viewer: skipped /i/x.dcm: not a DICOM file"),
          QStringLiteral("viewer: refused /i/2.dcm: refused with status 0xa700"),
          QStringLiteral("viewer: failed after 1 image(s); see Logs/Error.log"),
          QStringLiteral("viewer: ") + shortText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewerSummary summary = viewerSummary(c.report);
        EXPECT_EQ(viewerSummaryText(summary), c.sentence);
        EXPECT_EQ(viewerSummaryRecords(summary), c.records);
    }
}

}  // namespace
}  // namespace quillbox
