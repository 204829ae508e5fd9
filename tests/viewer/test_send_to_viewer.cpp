#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "kit/DicomFactory.h"
#include "kit/ScriptedInteraction.h"
#include "kit/StandInViewerFixture.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"

namespace quillbox {
namespace {

using test::ScriptedInteraction;
using test::StandInViewerFixture;
using test::TempHome;

QString sopInstanceOf(const QString& path) {
    DcmFileFormat file;
    if (file.loadFile(OFFilename(QFile::encodeName(path).constData())).bad()) {
        return {};
    }
    OFString uid;
    file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    return QString::fromLatin1(uid.c_str());
}

class SendToViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session = std::make_unique<clsMain>(ui, home.home());
        QObject::connect(session.get(), &clsMain::DebugMsg, session.get(),
                         [this](const QString& m) { traces << m; });
        QObject::connect(session.get(), &clsMain::SendProgress, session.get(),
                         [this](qint32 k, qint32 f) { progress.emplace_back(k, f); });
    }

    // A viewer folder in the scratch space, known to the session.
    std::unique_ptr<StandInViewerFixture> makeViewer(StandInViewerFixture::Options options = {}) {
        auto viewer = std::make_unique<StandInViewerFixture>(
            home.scratch() + QStringLiteral("/viewer"), options);
        session->setViewerDBPath(viewer->folder());
        session->setLocalAET(viewer->aeTitle());
        return viewer;
    }

    test::WrittenImage image(const QString& folder, const QString& name, bool implicitVr = false) {
        QDir().mkpath(folder);
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        options.implicitVr = implicitVr;
        return test::writeCtImage(folder + u'/' + name, options);
    }

    QString errorLog() const {
        return QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
    }

    TempHome home;
    ScriptedInteraction ui;
    std::unique_ptr<clsMain> session;
    QStringList traces;
    std::vector<std::pair<qint32, qint32>> progress;
};

TEST_F(SendToViewerTest, SendsOnlyLowerCaseDcmFilesAndReportsEveryFileLookedAt) {
    auto viewer = makeViewer();
    ASSERT_TRUE(viewer->isReady());
    const QString folder = home.path(QStringLiteral("Downloads/study/Unpacked"));
    const test::WrittenImage sent = image(folder, QStringLiteral("a.dcm"));
    image(folder, QStringLiteral("b.DCM"));
    QFile text(folder + QStringLiteral("/c.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();

    session->setFolderForManualSend(folder);
    EXPECT_EQ(session->SendToViewer(), 0);

    const QStringList received = viewer->receivedImages();
    ASSERT_EQ(received.size(), 1) << viewer->logText().toStdString();
    EXPECT_EQ(sopInstanceOf(received.front()), sent.sopInstanceUid);
    EXPECT_EQ(progress, (std::vector<std::pair<qint32, qint32>>{{1, 1}, {1, 1}, {1, 1}}));
    EXPECT_EQ(traces,
              (QStringList{
                  QStringLiteral("Attempting to open the Viewer"),
                  QStringLiteral("Viewer opened. Creating DICOM message"),
                  QStringLiteral("Viewer port was found to be ") + QString::number(viewer->port()),
                  QStringLiteral("Attempting to send file a.dcm"), QStringLiteral("Image sent."),
                  QStringLiteral("Closing DICOM communication")}));
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
}

TEST_F(SendToViewerTest, ManualSendReplacesTheExtractedFoldersAndAllFoldersGoOverOneRun) {
    auto viewer = makeViewer();
    ASSERT_TRUE(viewer->start());
    const QString first = home.path(QStringLiteral("Downloads/one/Unpacked"));
    const QString second = home.path(QStringLiteral("Downloads/two/Unpacked"));
    image(first, QStringLiteral("x.dcm"));
    // Both little-endian encodings in one association.
    image(second, QStringLiteral("y.dcm"));
    image(second, QStringLiteral("z.dcm"), true);

    session->setFolderForManualSend(second);
    EXPECT_EQ(session->UnpackedFolders(), QStringList{second});
    EXPECT_EQ(session->FolderForManualSend(), second);
    session->SendToViewer();
    EXPECT_EQ(viewer->receivedImages().size(), 2) << errorLog().toStdString();
    EXPECT_EQ(progress, (std::vector<std::pair<qint32, qint32>>{{1, 1}, {1, 1}}));
}

TEST_F(SendToViewerTest, WithoutViewerProgramOrFoldersNothingStarts) {
    // No viewer folder set at all.
    session->setFolderForManualSend(home.scratch());
    session->SendToViewer();
    EXPECT_EQ(traces, QStringList{QStringLiteral("Viewer not found.")});

    // A viewer, but nothing extracted yet: it is not even started.
    traces.clear();
    clsMain fresh(ui, home.home());
    auto viewer = makeViewer();  // after the start, which loads the settings afresh
    ASSERT_TRUE(fresh.UnpackedFolders().isEmpty());
    QStringList freshTraces;
    QObject::connect(&fresh, &clsMain::DebugMsg, &fresh,
                     [&freshTraces](const QString& m) { freshTraces << m; });
    fresh.SendToViewer();
    EXPECT_TRUE(freshTraces.isEmpty());
    EXPECT_FALSE(QFile::exists(viewer->folder() + QStringLiteral("/viewer.pid")));
}

// Each fault ends the run at once: logged under SendToViewer, nothing (more) sent, and the
// closing trace missing.
TEST_F(SendToViewerTest, FaultsOfTheViewerAreLoggedAndEndTheRun) {
    struct Case {
        const char* what;
        std::function<void(StandInViewerFixture&, const QString& folder)> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"refuses the association", nullptr, "Association"},
        {"does not listen",
         [](StandInViewerFixture& viewer, const QString&) {
             QFile program(viewer.folder() + QStringLiteral("/Viewer.exe"));
             program.open(QIODevice::WriteOnly | QIODevice::Truncate);
             program.write("#!/bin/sh\nexit 0\n");
         },
         "Association"},
        {"has no listenport",
         [](StandInViewerFixture& viewer, const QString&) {
             QFile ini(viewer.folder() + QStringLiteral("/Viewer2.ini"));
             ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
             ini.write("[query_scu]\r\nq_localAET=VIEWERAE\r\n");
             // Nothing waits for this viewer to come up, so it must not start a receiver
             // that could outlive the test.
             QFile program(viewer.folder() + QStringLiteral("/Viewer.exe"));
             program.open(QIODevice::WriteOnly | QIODevice::Truncate);
             program.write("#!/bin/sh\nexit 0\n");
         },
         "listenport"},
        {"cannot store the image",
         [](StandInViewerFixture& viewer, const QString&) {
             ASSERT_TRUE(viewer.start());
             QDir(viewer.folder() + QStringLiteral("/Incoming")).removeRecursively();
         },
         "refused with status 0x"},
        {"gets a file that is no DICOM",
         [](StandInViewerFixture&, const QString& folder) {
             QFile::remove(folder + QStringLiteral("/1-image.dcm"));
             QFile bad(folder + QStringLiteral("/0-broken.dcm"));
             bad.open(QIODevice::WriteOnly);
             bad.write("garbage");
         },
         "\tSendToViewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome caseHome;
        ScriptedInteraction caseUi;
        clsMain caseSession(caseUi, caseHome.home());
        QStringList caseTraces;
        QObject::connect(&caseSession, &clsMain::DebugMsg, &caseSession,
                         [&caseTraces](const QString& m) { caseTraces << m; });
        StandInViewerFixture::Options options;
        options.refuse = c.arrange == nullptr;
        StandInViewerFixture viewer(caseHome.scratch() + QStringLiteral("/viewer"), options);
        ASSERT_TRUE(viewer.isReady());
        caseSession.setViewerDBPath(viewer.folder());
        caseSession.setLocalAET(viewer.aeTitle());
        const QString folder = caseHome.path(QStringLiteral("Downloads/s/Unpacked"));
        QDir().mkpath(folder);
        test::CtImageOptions small;
        small.rows = small.columns = 8;
        test::writeCtImage(folder + QStringLiteral("/1-image.dcm"), small);
        if (c.arrange) {
            c.arrange(viewer, folder);
        }
        caseSession.setFolderForManualSend(folder);
        caseSession.SendToViewer();

        const QString log =
            QString::fromLatin1(test::readAll(caseHome.path(QStringLiteral("Logs/Error.log"))));
        EXPECT_TRUE(log.contains(QStringLiteral("\tSendToViewer"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.toStdString();
        EXPECT_FALSE(caseTraces.contains(QStringLiteral("Closing DICOM communication")));
        EXPECT_FALSE(caseTraces.contains(QStringLiteral("Image sent.")));
        EXPECT_TRUE(viewer.receivedImages().isEmpty());
    }
}

}  // namespace
}  // namespace quillbox
