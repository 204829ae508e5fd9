// The DOWNLOADS tab's workflows against a real FTP server, Info-ZIP packages and the stand-in
// viewer: the listing as entries, and the per-file report of a download.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "kit/DicomFactory.h"
#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/StandInViewerFixture.h"
#include "kit/SyslogCapture.h"
#include "kit/TempHome.h"
#include "session/ReceiveWorkflow.h"

namespace quillbox {
namespace {

using test::FtpServer;
using Steps = std::vector<std::pair<WorkflowStep, QString>>;

// One receiving station, reader@site-b.org, against a real FTP server. The session is built from
// ui, home and settings declared above it, and tests change settings after construction and expect
// the session to follow.
class ReceiveWorkflowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        test::stationOn(server, QStringLiteral("reader@site-b.org")).applyToSession(session);
        // With value 1, packages open with settings.CommonPassword, the password putPackage packs
        // with, so no password prompt is involved.
        settings.AutoGeneratePass = 1;
        // The user folder must exist on the server before packages or files are written into it.
        QDir().mkpath(userFolder());
    }

    // This station's folder on the server, its address written with @ as _AT_ and dots as
    // underscores.
    QString userFolder() const {
        return server.root() + QStringLiteral("/upload/reader_AT_site-b_org");
    }

    // A package of `images` CT images in the user's folder, packed by Info-ZIP with the
    // common password.
    void putPackage(const QString& path, int images) {
        // Images are written to a scratch folder named after the package path, e.g.
        // scratch/study/p.zip/0.dcm.
        const QString work = home.scratch() + u'/' + path;
        QDir().mkpath(work);
        // zip -q runs quietly, -j stores bare file names so entries unpack as 0.dcm, 1.dcm and so
        // on, and -P sets the password. The archive path comes before the files.
        QStringList args{QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-P"),
                         settings.CommonPassword, userFolder() + u'/' + path};
        for (int i = 0; i < images; ++i) {
            test::CtImageOptions options;
            options.rows = options.columns = 8;
            // Seeds 1, 2 and onward keep each image's pixels distinct.
            options.pixelSeed = quint32(i + 1);
            args << test::writeCtImage(work + QStringLiteral("/%1.dcm").arg(i), options).path;
        }
        // The archive's parent folder, such as the user folder's study, is created before zip
        // runs.
        QDir().mkpath(QFileInfo(userFolder() + u'/' + path).absolutePath());
        QProcess zip;
        zip.start(QStringLiteral("zip"), args);
        // Waits up to 30 seconds; a nonzero exit code fails the test.
        ASSERT_TRUE(zip.waitForFinished(30000));
        ASSERT_EQ(zip.exitCode(), 0);
    }

    // Requests the given server paths through chooseByPath and records every progress step with
    // its text in steps, in the order receiveFiles reports them.
    ReceiveResult receive(const QStringList& paths, bool toViewer) {
        ReceiveOptions options;
        options.sendToViewer = toViewer;
        return receiveFiles(
            session, chooseByPath(session, paths), options,
            [this](WorkflowStep step, const QString& text) { steps.emplace_back(step, text); });
    }

    FtpServer server;
    test::TempHome home;
    SessionSettings settings;
    test::ScriptedInteraction ui;
    clsMain session{ui, home.home(), settings};
    Steps steps;
};

TEST_F(ReceiveWorkflowTest, ListingTurnsIntoEntriesAndAFailedListingSaysSo) {
    putPackage(QStringLiteral("study/p.zip"), 1);
    QFile top(userFolder() + QStringLiteral("/note.txt"));
    ASSERT_TRUE(top.open(QIODevice::WriteOnly));
    top.write("12345");
    top.close();

    // Without a folder, the listing covers the user folder itself. Entries are looked up by name
    // below, so their order is not assumed.
    const ListResult listed = listFolder(session);
    ASSERT_EQ(listed.outcome, ListOutcome::Listed);
    ASSERT_EQ(listed.entries.size(), 2u);
    std::map<QString, ListedEntry> byName;
    for (const ListedEntry& entry : listed.entries) {
        byName[entry.name] = entry;
    }
    // Folders carry a trailing "/", and sizes are text: note.txt holds five bytes, so its size
    // reads "5".
    EXPECT_TRUE(byName.at(QStringLiteral("study/")).isFolder);
    EXPECT_TRUE(byName.at(QStringLiteral("study/")).isNew);
    EXPECT_FALSE(byName.at(QStringLiteral("note.txt")).isFolder);
    EXPECT_EQ(byName.at(QStringLiteral("note.txt")).size, QStringLiteral("5"));
    // A folder named without its "/" is the same folder.
    const ListResult inside = listFolder(session, QStringLiteral("study"));
    ASSERT_EQ(inside.entries.size(), 1u);
    EXPECT_EQ(inside.entries[0].name, QStringLiteral("p.zip"));

    // With a password the server does not take, the outcome is Failed, not Listed with no entries.
    session.setUserPass(QStringLiteral("wrong"));
    EXPECT_EQ(listFolder(session).outcome, ListOutcome::Failed);
}

TEST_F(ReceiveWorkflowTest, AGoodPackageReachesTheViewerWithAReportPerFile) {
    // The viewer lives in scratch; the two settings below route the session's viewer sends to it.
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    settings.ViewerDBPath = viewer.folder();
    settings.LocalAET = viewer.aeTitle();
    putPackage(QStringLiteral("study/p.zip"), 2);

    const ReceiveResult result = receive({QStringLiteral("study/p.zip")}, true);

    EXPECT_EQ(result.outcome, ReceiveOutcome::Received);
    // The request carried the size the listing showed.
    EXPECT_EQ(session.downloadList().records.at(0).size,
              QFileInfo(userFolder() + QStringLiteral("/study/p.zip")).size());
    // Steps come in exactly this order; Fetching and SendingToViewer carry no text, and the count
    // reads "1 files".
    EXPECT_EQ(steps, (Steps{{WorkflowStep::Fetching, QString()},
                            {WorkflowStep::Fetched, QStringLiteral("1 files downloaded.")},
                            {WorkflowStep::Extracting,
                             QStringLiteral("Download finished - starting extracting files....")},
                            {WorkflowStep::Extracted, QStringLiteral("All files extracted.")},
                            {WorkflowStep::SendingToViewer, QString()}}));
    EXPECT_EQ(result.extractionText, QStringLiteral("All files extracted."));
    ASSERT_EQ(result.records.size(), 1u);
    const RecordReport& record = result.records[0];
    EXPECT_TRUE(record.fetched);
    EXPECT_EQ(record.unpack, UnpackState::Unpacked);
    // The unpack folder is reported with native separators, while unpackedImages holds paths as
    // home.path builds them. The -j packing puts 0.dcm and 1.dcm directly in Unpacked.
    EXPECT_EQ(record.unpackFolder,
              QDir::toNativeSeparators(home.path(QStringLiteral("Downloads/study/Unpacked"))));
    EXPECT_EQ(record.unpackedImages,
              (QStringList{home.path(QStringLiteral("Downloads/study/Unpacked/0.dcm")),
                           home.path(QStringLiteral("Downloads/study/Unpacked/1.dcm"))}));
    EXPECT_EQ(record.imagesSent, 2);
    ASSERT_TRUE(result.viewer.has_value());
    EXPECT_TRUE(result.viewer->completed());
    EXPECT_EQ(viewer.receivedImages().size(), 2);
}

TEST_F(ReceiveWorkflowTest, AMissingFileIsReportedWithItsReasonAndTheRunIsNotAllExtracted) {
    putPackage(QStringLiteral("study/p.zip"), 1);

    const ReceiveResult result =
        receive({QStringLiteral("study/p.zip"), QStringLiteral("study/gone.zip")}, false);

    // Records follow the request order. p.zip arrives and unpacks, but gone.zip is not on the
    // server, so only 1 file is counted and extraction reports errors.
    EXPECT_EQ(result.outcome, ReceiveOutcome::Incomplete);
    EXPECT_EQ(result.fetchedCount, 1);
    EXPECT_EQ(result.downloadedText, QStringLiteral("1 files downloaded."));
    EXPECT_EQ(result.extractionText, QStringLiteral("Files extracted with errors!."));
    // No viewer report, because sendToViewer was false.
    EXPECT_FALSE(result.viewer.has_value());
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_TRUE(result.records[0].fetched);
    EXPECT_EQ(result.records[0].unpack, UnpackState::Unpacked);
    EXPECT_FALSE(result.records[1].fetched);
    // The failure text names the missing file.
    EXPECT_TRUE(result.records[1].fetchFailure.contains(QStringLiteral("gone.zip")))
        << result.records[1].fetchFailure.toStdString();
    // Nothing of it was fetched, so nothing of it is unpacked.
    EXPECT_EQ(result.records[1].unpack, UnpackState::NotTried);
    EXPECT_TRUE(result.records[1].unpackedImages.isEmpty());
}

// Four small images of `study` below `stage`, two in a folder and two a folder deeper;
// returns their names relative to `stage`.
QStringList writeStudyInFolders(const QString& stage, const QString& study) {
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        options.pixelSeed = quint32(i + 1);
        // For i = 0 and 1 the image lies in A, and for i = 2 and 3 in A/B, e.g. Study1/A/0.dcm and
        // Study1/A/B/3.dcm.
        const QString name =
            study + (i < 2 ? QStringLiteral("/A/%1.dcm") : QStringLiteral("/A/B/%1.dcm")).arg(i);
        // Creates A or A/B before the image is written into it.
        QDir().mkpath(QFileInfo(stage + u'/' + name).absolutePath());
        test::writeCtImage(stage + u'/' + name, options);
        names << name;
    }
    return names;
}

// Packages made of folders (Info-ZIP zip -r, 7-Zip) unpack into sub-folders of Unpacked; every
// image unpacked in this run reaches the viewer, however deep it lies.
TEST_F(ReceiveWorkflowTest, ImagesInFoldersOfAPackageReachTheViewer) {
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    settings.ViewerDBPath = viewer.folder();
    settings.LocalAET = viewer.aeTitle();
    // Each packer names its program and options, the package path under the user folder and the
    // study folder it packs.
    struct Packer {
        QString program;
        QStringList options;
        QString package;
        QString study;
    };
    // zip -r recurses into the study folder, keeping its paths. 7z a -tzip writes a zip archive,
    // -bd turns off its progress indicator, and -p takes the password joined to it.
    const std::vector<Packer> packers = {
        {QStringLiteral("zip"),
         {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"),
          settings.CommonPassword},
         QStringLiteral("study/zipped.zip"),
         QStringLiteral("Study1")},
        {QStringLiteral("7z"),
         {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"),
          QStringLiteral("-p") + settings.CommonPassword},
         QStringLiteral("study/seven.zip"),
         QStringLiteral("Study2")},
    };
    QStringList expected;
    for (const Packer& packer : packers) {
        const QString stage = home.scratch() + QStringLiteral("/stage-") + packer.study;
        for (const QString& name : writeStudyInFolders(stage, packer.study)) {
            // Both packages lie in study, so all eight images are expected under the same
            // Downloads/study/Unpacked, each at its path inside its package.
            expected << home.path(QStringLiteral("Downloads/study/Unpacked/") + name);
        }
        QDir().mkpath(userFolder() + QStringLiteral("/study"));
        QProcess archiver;
        // Working in the stage folder makes the stored paths start at the study name, e.g.
        // Study1/A/0.dcm.
        archiver.setWorkingDirectory(stage);
        archiver.start(
            packer.program,
            packer.options + QStringList{userFolder() + u'/' + packer.package, packer.study});
        ASSERT_TRUE(archiver.waitForFinished(60000));
        // A failing archiver's output is printed with the failure.
        ASSERT_EQ(archiver.exitCode(), 0) << archiver.readAll().toStdString();
    }

    const ReceiveResult result =
        receive({QStringLiteral("study/zipped.zip"), QStringLiteral("study/seven.zip")}, true);

    EXPECT_EQ(result.outcome, ReceiveOutcome::Received);
    // Four images from each package, eight in all, reach the viewer however deep they lay.
    EXPECT_EQ(viewer.receivedImages().size(), 8);
    ASSERT_TRUE(result.viewer.has_value());
    EXPECT_EQ(result.viewer->sent.size(), 8);
    ASSERT_EQ(result.records.size(), 2u);
    for (const RecordReport& record : result.records) {
        EXPECT_EQ(record.unpackedImages.size(), 4);
        EXPECT_EQ(record.imagesSent, 4);
    }
    // imagesUnpacked gathers the images of all records; both lists are sorted, so only their
    // contents are compared.
    QStringList images = imagesUnpacked(result.records);
    images.sort();
    expected.sort();
    EXPECT_EQ(images, expected);
}

// A failed fetch does not unpack and send the older copy of that file still on the disk.
TEST_F(ReceiveWorkflowTest, AFailedFetchSendsNothingOfTheOlderLocalCopy) {
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    settings.ViewerDBPath = viewer.folder();
    settings.LocalAET = viewer.aeTitle();
    putPackage(QStringLiteral("study/p.zip"), 2);
    QDir().mkpath(home.path(QStringLiteral("Downloads/study")));
    // The package moves from the server into the local download folder. The server no longer has
    // it, yet a copy lies where a download would land.
    ASSERT_TRUE(QFile::rename(userFolder() + QStringLiteral("/study/p.zip"),
                              home.path(QStringLiteral("Downloads/study/p.zip"))));

    const ReceiveResult result = receive({QStringLiteral("study/p.zip")}, true);

    EXPECT_EQ(result.outcome, ReceiveOutcome::Incomplete);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_FALSE(result.records[0].fetched);
    // The older local copy is neither unpacked nor sent.
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("Downloads/study/Unpacked/0.dcm"))));
    EXPECT_TRUE(viewer.receivedImages().isEmpty());
}

// Requests that cannot go out do nothing at all: no login, nothing fetched.
TEST_F(ReceiveWorkflowTest, RequestsThatCannotGoOutTouchNothing) {
    struct Case {
        const char* name;
        std::vector<ChosenFile> chosen;
        bool withUserId;
        ReceiveOutcome outcome;
        const char* notice;
    };
    // A request that would be valid on its own: path, date and size.
    const ChosenFile good{QStringLiteral("study/p.zip"), QStringLiteral("2026-01-01"),
                          QStringLiteral("1")};
    const Case cases[] = {
        {"no user ID",
         {good},
         false,
         ReceiveOutcome::NoUserId,
         "Please, open the Settings form and enter your ID (e.g. your valid e-mail address) "
         "before you start."},
        {"nothing chosen", {}, true, ReceiveOutcome::NothingChosen, "No files to download."},
        {"a separator in a path",
         {good,
          {QStringLiteral("study/a$b.zip"), QStringLiteral("2026-01-01"), QStringLiteral("1")}},
         true,
         ReceiveOutcome::BadRequest,
         "No such file can be listed: study/a$b.zip"},
        {"a size that is no number",
         {{QStringLiteral("study/p.zip"), QStringLiteral("2026-01-01"), QStringLiteral("big")}},
         true,
         ReceiveOutcome::BadRequest,
         "The chosen files could not be requested; see Logs/Error.log"},
    };
    // The cases run on one server and home. Each checks that no command reached the server and
    // that Downloads stays empty, so the next case starts from the same state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the "no user ID" case clears the user ID; the others set the station's address.
        settings.UserID = c.withUserId ? QStringLiteral("reader@site-b.org") : QString();
        // Called without options or a progress callback; the empty command log checked below shows
        // the request was refused before any connection.
        const ReceiveResult result = receiveFiles(session, c.chosen);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.notice, QString::fromLatin1(c.notice));
        EXPECT_TRUE(result.records.empty());
        EXPECT_TRUE(server.commands().isEmpty()) << server.commands().join(u' ').toStdString();
        EXPECT_TRUE(QDir(home.path(QStringLiteral("Downloads")))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

TEST_F(ReceiveWorkflowTest, CancelDuringTheFetchEndsTheRunWithoutAHalfFile) {
    // This server sends at 256 KiB per second, so the 4 MiB file takes about 16 seconds, and a
    // cancel a few pumps in lands long before the end.
    FtpServer slow([] {
        FtpServer::Options options;
        options.bytesPerSecond = 256 * 1024;
        return options;
    }());
    ASSERT_TRUE(slow.isRunning());
    // Only the port changes; the rest stays as SetUp set it.
    session.setFTPPort(slow.port());
    const QString folder = slow.root() + QStringLiteral("/upload/reader_AT_site-b_org/study");
    QDir().mkpath(folder);
    QFile big(folder + QStringLiteral("/big.zip"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 4 << 20 is 4,194,304 bytes.
    big.write(QByteArray(4 << 20, 'b'));
    big.close();
    ui.cancelAtPump = 5;  // a few pumps into the transfer

    const ReceiveResult result = receive({QStringLiteral("study/big.zip")}, true);

    // Cancelled, with nothing fetched, no extraction text, no viewer report and no message to the
    // person.
    EXPECT_EQ(result.outcome, ReceiveOutcome::Cancelled);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_FALSE(result.records[0].fetched);
    EXPECT_TRUE(result.extractionText.isEmpty());
    EXPECT_FALSE(result.viewer.has_value());
    // No part of big.zip is left in Downloads/study.
    EXPECT_TRUE(
        QDir(home.path(QStringLiteral("Downloads/study"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(ui.messageTexts().empty());
}

// A second package of the same folder unpacks beside the first; only its own images go to
// the viewer, not those the first one left in "Unpacked".
TEST_F(ReceiveWorkflowTest, ASecondPackageOfAFolderSendsOnlyItsOwnImages) {
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    settings.ViewerDBPath = viewer.folder();
    settings.LocalAET = viewer.aeTitle();
    // Five images in first.zip and three in second.zip, both in study, so both unpack into the
    // same Unpacked folder.
    putPackage(QStringLiteral("study/first.zip"), 5);
    putPackage(QStringLiteral("study/second.zip"), 3);

    ASSERT_EQ(receive({QStringLiteral("study/first.zip")}, true).outcome, ReceiveOutcome::Received);
    const ReceiveResult second = receive({QStringLiteral("study/second.zip")}, true);

    EXPECT_EQ(second.outcome, ReceiveOutcome::Received);
    ASSERT_TRUE(second.viewer.has_value());
    // Only second.zip's 3 images go out, though Unpacked now holds 8; the viewer has 5 + 3 = 8 in
    // all.
    EXPECT_EQ(second.viewer->sent.size(), 3);
    EXPECT_EQ(second.records.at(0).imagesSent, 3);
    EXPECT_EQ(viewer.receivedImages().size(), 8);
}

// "Manual send to viewer": the chosen folder replaces whatever the last download unpacked, and
// only its images go to the viewer.
TEST_F(ReceiveWorkflowTest, AManualSendReplacesTheUnpackedFoldersAndSendsOnlyThatFolder) {
    test::StandInViewerFixture viewer(home.scratch() + QStringLiteral("/viewer"));
    ASSERT_TRUE(viewer.isReady());
    settings.ViewerDBPath = viewer.folder();
    settings.LocalAET = viewer.aeTitle();
    putPackage(QStringLiteral("study/p.zip"), 1);
    // Received without the viewer, leaving one unpacked folder for the manual send to replace.
    const ReceiveResult fetched = receive({QStringLiteral("study/p.zip")}, false);
    ASSERT_EQ(fetched.outcome, ReceiveOutcome::Received);
    ASSERT_EQ(session.UnpackedFolders().size(), 1);

    const QString chosen = home.scratch() + QStringLiteral("/chosen");
    QDir().mkpath(chosen);
    for (int i = 0; i < 2; ++i) {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        // Two images written with default options apart from their size, outside any download
        // folder.
        test::writeCtImage(chosen + QStringLiteral("/m%1.dcm").arg(i), options);
    }
    // The chosen folder becomes the only unpacked folder and the folder for manual send, and only
    // its images are sent.
    const ViewerSendReport report = sendFolderToViewer(session, chosen);

    EXPECT_EQ(session.UnpackedFolders(), QStringList{chosen});
    EXPECT_EQ(session.FolderForManualSend(), chosen);
    EXPECT_TRUE(report.completed()) << report.failure.toStdString();
    EXPECT_EQ(report.sent.size(), 2);
    EXPECT_EQ(viewer.receivedImages().size(), 2);
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// One audit line per file asked for: a package that came in with its images counted, one
// that did not with why; each in the station's file and in the system log.
TEST_F(ReceiveWorkflowTest, EveryFileAskedForLeavesOneAuditLine) {
    test::SyslogCapture syslog;
    // The syslog capture must be ready before the receive, so that both entries are caught.
    ASSERT_TRUE(syslog.ready());
    putPackage(QStringLiteral("study/p.zip"), 3);

    // p.zip with 3 images is on the server; gone.zip is not.
    receive({QStringLiteral("study/p.zip"), QStringLiteral("study/gone.zip")}, false);

    const QString text =
        QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Activity.log"))));
    // Activity.log lines end in CRLF. Empty pieces are skipped, leaving one line per requested
    // file.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    const QString from =
        QStringLiteral("127.0.0.1:%1/upload/reader_AT_site-b_org").arg(server.port());
    // The first tab-separated field is left out. The rest are user, operation, package, image
    // count, source and result.
    EXPECT_EQ(lines[0].split(u'\t').mid(1),
              (QStringList{QStringLiteral("reader@site-b.org"), QStringLiteral("receive"),
                           QStringLiteral("study/p.zip"), QStringLiteral("3"), from,
                           QStringLiteral("received")}));
    const QStringList missing = lines[1].split(u'\t');
    // The missing package counts 0 images; the field after the source holds "not received: "
    // followed by the reason.
    EXPECT_EQ(missing.mid(1, 5),
              (QStringList{QStringLiteral("reader@site-b.org"), QStringLiteral("receive"),
                           QStringLiteral("study/gone.zip"), QStringLiteral("0"), from}));
    EXPECT_TRUE(missing.value(6).startsWith(QStringLiteral("not received: ")))
        << lines[1].toStdString();

    // Syslog entries come in request order, each carrying the package and operation as quoted
    // fields.
    for (const char* package : {"study/p.zip", "study/gone.zip"}) {
        const std::optional<QByteArray> line = syslog.next();
        ASSERT_TRUE(line) << package;
        EXPECT_TRUE(line->contains(QByteArray("QUILLBOX_PACKAGE=\"") + package + '"'))
            << line->toStdString();
        EXPECT_TRUE(line->contains("QUILLBOX_OPERATION=\"receive\"")) << line->toStdString();
    }
}

}  // namespace
}  // namespace quillbox
