// What a front end says after a download, for each way a file can fare.
#include <gtest/gtest.h>

#include "session/DownloadReport.h"

namespace quillbox {
namespace {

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

TEST(DownloadReportTest, EachFileGetsItsLineAndOnlyAFullRunSaysAllFilesExtracted) {
    RecordReport notFetched;
    notFetched.path = QStringLiteral("x/gone.zip");
    notFetched.fetchFailure = QStringLiteral("550 No such file");
    RecordReport notUnpacked = through("x/bad.zip", 0, 0);
    notUnpacked.unpack = UnpackState::Failed;
    notUnpacked.unpackFailure = QStringLiteral("not a zip archive");
    const QString all = QStringLiteral("All files extracted.");
    const QString errors = QStringLiteral("Files extracted with errors!.");
    ViewerSendReport refused = viewerTook(2, 1);
    refused.failure = QStringLiteral("the viewer refused the image");
    ViewerSendReport noViewer;
    ViewerSendReport node = viewerTook(3, 3);
    node.toNode = true;
    node.destination = QStringLiteral("ORTHANC@pacs.example:4242");
    ViewerSendReport nodeRefused = viewerTook(3, 2);
    nodeRefused.toNode = true;
    nodeRefused.destination = node.destination;
    nodeRefused.failed << SkippedImage{QStringLiteral("/i/2.dcm"),
                                       QStringLiteral("refused with status 0xa700")};
    RecordReport untouched;
    untouched.path = QStringLiteral("x/a.zip");

    struct Case {
        const char* name;
        ReceiveOutcome outcome;
        std::vector<RecordReport> records;
        QString extractionText;
        std::optional<ViewerSendReport> viewer;
        QStringList lines;
        QString status;
    };
    const Case cases[] = {
        {"everything through",
         ReceiveOutcome::Received,
         {through("x/a.zip", 2, 2)},
         all,
         viewerTook(2, 2),
         {QStringLiteral("x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, 2 "
                         "images sent to the viewer.")},
         all},
        {"one file missing, one not a package",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 1, 1), notFetched, notUnpacked},
         errors,
         viewerTook(1, 1),
         {QStringLiteral("x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, 1 "
                         "image sent to the viewer."),
          QStringLiteral("x/gone.zip: not fetched: 550 No such file"),
          QStringLiteral("x/bad.zip: fetched, not unpacked: not a zip archive")},
         errors + QStringLiteral(" x/gone.zip: not fetched: 550 No such file")},
        {"all unpacked, the viewer stopped half-way",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 2, 1)},
         all,
         refused,
         {QStringLiteral("x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, 1 of 2 "
                         "images sent to the viewer: the viewer refused the image")},
         all + QStringLiteral(" x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, "
                              "1 of 2 images sent to the viewer: the viewer refused the image")},
        {"no viewer set up",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 1, 0)},
         all,
         noViewer,
         {QStringLiteral("x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, 0 of 1 "
                         "image sent to the viewer: no viewer folder is set in the settings")},
         all + QStringLiteral(" x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, "
                              "0 of 1 image sent to the viewer: no viewer folder is set in the "
                              "settings")},
        {"every image stored at a DICOM node",
         ReceiveOutcome::Received,
         {through("x/a.zip", 3, 3)},
         all,
         node,
         {QStringLiteral("x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, 3 of 3 "
                         "images stored at ORTHANC@pacs.example:4242.")},
         all},
        {"one image refused by the node",
         ReceiveOutcome::Incomplete,
         {through("x/a.zip", 3, 2)},
         all,
         nodeRefused,
         {QStringLiteral("x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, 2 of 3 "
                         "images stored at ORTHANC@pacs.example:4242: /i/2.dcm: refused with "
                         "status 0xa700")},
         all + QStringLiteral(" x/a.zip: fetched, unpacked into /station/Downloads/x/Unpacked, "
                              "2 of 3 images stored at ORTHANC@pacs.example:4242: /i/2.dcm: "
                              "refused with status 0xa700")},
        {"a package without images",
         ReceiveOutcome::Incomplete,
         {through("x/notes.zip", 0, 0)},
         all,
         viewerTook(0, 0),
         {QStringLiteral("x/notes.zip: fetched, unpacked into /station/Downloads/x/Unpacked, no "
                         "images in it for the viewer.")},
         all + QStringLiteral(" The viewer run was incomplete: no images to send")},
        {"cancelled while fetching",
         ReceiveOutcome::Cancelled,
         {untouched},
         QString(),
         std::nullopt,
         {QStringLiteral("x/a.zip: not fetched.")},
         QStringLiteral("Cancelled")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveResult result;
        result.outcome = c.outcome;
        result.records = c.records;
        result.extractionText = c.extractionText;
        result.viewer = c.viewer;
        EXPECT_EQ(downloadReportLines(result), c.lines);
        EXPECT_EQ(downloadStatusText(result), c.status);
    }
}

}  // namespace
}  // namespace quillbox
