#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <functional>
#include <memory>

#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "kit/StandInViewerFixture.h"
#include "viewer/ViewerSender.h"

namespace quillbox {
namespace {

using test::SessionKit;
using test::StandInViewerFixture;
using Progress = std::vector<std::pair<qint32, qint32>>;

QString sopInstanceOf(const QString& path) {
    DcmFileFormat file;
    if (file.loadFile(OFFilename(QFile::encodeName(path).constData())).bad()) {
        return {};
    }
    OFString uid;
    file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    return QString::fromLatin1(uid.c_str());
}

// The SOP instances of images, sorted, to compare what was sent with what arrived.
QStringList instancesOf(const QStringList& paths) {
    QStringList uids;
    for (const QString& path : paths) {
        uids << sopInstanceOf(path);
    }
    uids.sort();
    return uids;
}

// A viewer program that is there but cannot run: not executable, or a binary for another
// system marked executable.
void breakViewerProgram(const StandInViewerFixture& viewer, bool executable) {
    const QString program = viewer.folder() + QStringLiteral("/Viewer.exe");
    QFile::remove(program);
    test::writeFile(program, QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(120, '\0'));
    QFile::setPermissions(program, executable
                                       ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
}

class SendToViewerTest : public ::testing::Test {
  protected:
    // A viewer folder in the scratch space, known to the session's settings.
    std::unique_ptr<StandInViewerFixture> makeViewer(StandInViewerFixture::Options options = {}) {
        auto viewer = std::make_unique<StandInViewerFixture>(
            kit.home.scratch() + QStringLiteral("/viewer"), options);
        EXPECT_TRUE(viewer->isReady());
        kit.settings.ViewerDBPath = viewer->folder();
        kit.settings.LocalAET = viewer->aeTitle();
        return viewer;
    }

    QString unpacked(const QString& name) const {
        return kit.home.path(QStringLiteral("Downloads/") + name + QStringLiteral("/Unpacked"));
    }

    test::WrittenImage image(const QString& path, bool implicitVr = false) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        options.implicitVr = implicitVr;
        return test::writeCtImage(path, options);
    }

    SessionKit kit;
};

// The addresses (as /proc/net/tcp writes them: hexadecimal, host byte order) on which some
// socket of this machine listens on `port`.
QStringList listeningAddresses(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    EXPECT_TRUE(table.open(QIODevice::ReadOnly));
    QStringList addresses;
    const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        // sl, local address:port, remote address:port, state (0A: listening), ...
        if (fields.size() > 3 && fields.at(3) == QLatin1String("0A") &&
            fields.at(1).endsWith(u':' + portHex)) {
            addresses << fields.at(1).section(u':', 0, 0);
        }
    }
    return addresses;
}

// The stand-in viewer serves this machine only: nothing on another interface may reach it.
TEST_F(SendToViewerTest, TheStandInViewerListensOnLoopbackOnly) {
    const auto viewer = makeViewer();
    ASSERT_TRUE(viewer->start());
    EXPECT_EQ(listeningAddresses(viewer->port()), QStringList{QStringLiteral("0100007F")});
}

TEST_F(SendToViewerTest, SendsDcmFilesAtAnyDepthAndReportsEveryFileLookedAt) {
    auto viewer = makeViewer();
    const QString folder = unpacked(QStringLiteral("study"));
    // Packages made from a folder unpack into sub-folders of their own.
    const QStringList expected = {image(folder + QStringLiteral("/a.dcm")).path,
                                  image(folder + QStringLiteral("/Study1/d.dcm")).path,
                                  image(folder + QStringLiteral("/Study1/Series/e.dcm")).path};
    image(folder + QStringLiteral("/b.DCM"));
    test::writeFile(folder + QStringLiteral("/c.txt"), "not an image");

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {folder});

    EXPECT_TRUE(report.completed()) << report.failure.toStdString();
    EXPECT_EQ(instancesOf(report.sent), instancesOf(expected));
    EXPECT_EQ(instancesOf(report.images), instancesOf(expected));
    EXPECT_EQ(instancesOf(viewer->receivedImages()), instancesOf(expected))
        << viewer->logText().toStdString();
    EXPECT_EQ(kit.sendProgress, Progress(5, {1, 1}));
    ASSERT_EQ(kit.traces.size(), 10) << kit.traces.join(u'\n').toStdString();
    EXPECT_EQ(kit.traces.mid(0, 3),
              (QStringList{QStringLiteral("Attempting to open the Viewer"),
                           QStringLiteral("Viewer opened. Creating DICOM message"),
                           QStringLiteral("Viewer port was found to be ") +
                               QString::number(viewer->port())}));
    EXPECT_TRUE(kit.traces.contains(QStringLiteral("Attempting to send file Study1/Series/e.dcm")));
    EXPECT_EQ(kit.traces.count(QStringLiteral("Image sent.")), 3);
    EXPECT_EQ(kit.traces.back(), QStringLiteral("Closing DICOM communication"));
    EXPECT_TRUE(kit.errorLog().isEmpty()) << kit.errorLog().toStdString();
    // Waiting for the viewer to come up left nothing in its log: no connection dropped
    // before an association, no association refused.
    EXPECT_TRUE(viewer->logErrors().isEmpty()) << viewer->logText().toStdString();
}

TEST_F(SendToViewerTest, SeveralFoldersAndBothLittleEndianEncodingsGoOverOneAssociation) {
    auto viewer = makeViewer();
    ASSERT_TRUE(viewer->start());
    const QString first = unpacked(QStringLiteral("one"));
    const QString second = unpacked(QStringLiteral("two"));
    const QStringList expected = {image(first + QStringLiteral("/x.dcm")).path,
                                  image(second + QStringLiteral("/y.dcm")).path,
                                  image(second + QStringLiteral("/z.dcm"), true).path};

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {first, second});

    EXPECT_TRUE(report.completed()) << report.failure.toStdString();
    EXPECT_EQ(instancesOf(viewer->receivedImages()), instancesOf(expected));
    EXPECT_EQ(kit.sendProgress, (Progress{{1, 2}, {2, 2}, {2, 2}}));
    EXPECT_EQ(viewer->logText().count(QStringLiteral("Association Received")), 1);
    EXPECT_TRUE(viewer->logErrors().isEmpty()) << viewer->logText().toStdString();
}

TEST_F(SendToViewerTest, SendsAnExplicitListOfFiles) {
    auto viewer = makeViewer();
    // A viewer folder given relative to the working folder starts all the same, although the
    // viewer starts in its own folder.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(kit.home.scratch()));
    const auto restore = qScopeGuard([&workingFolder] { QDir::setCurrent(workingFolder); });
    kit.settings.ViewerDBPath = QStringLiteral("viewer");
    const QString folder = unpacked(QStringLiteral("run"));
    const QString first = image(folder + QStringLiteral("/a.dcm")).path;
    const QString nested = image(folder + QStringLiteral("/deeper/b.dcm")).path;
    image(folder + QStringLiteral("/not-listed.dcm"));
    test::writeFile(folder + QStringLiteral("/c.txt"), "text");
    const QString missing = folder + QStringLiteral("/gone.dcm");

    const ViewerSendReport report = sendFilesToViewer(
        kit.context(), {first, folder + QStringLiteral("/c.txt"), nested, missing});

    EXPECT_EQ(report.images, (QStringList{first, nested}));
    EXPECT_EQ(report.sent, (QStringList{first, nested}));
    EXPECT_EQ(report.skipped, (QList<SkippedImage>{{missing, QStringLiteral("not found")}}));
    EXPECT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_FALSE(report.completed());  // one image named was not there
    EXPECT_EQ(kit.sendProgress, (Progress{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(viewer->receivedImages().size(), 2);
    EXPECT_TRUE(report.startFailure.isEmpty()) << report.startFailure.toStdString();
}

TEST_F(SendToViewerTest, WithoutViewerProgramOrAnythingToSendNothingStarts) {
    // No viewer folder set at all.
    ViewerSendReport report = sendImagesToViewer(kit.context(), {kit.home.scratch()});
    EXPECT_FALSE(report.viewerFound);
    EXPECT_FALSE(report.completed());
    EXPECT_EQ(kit.traces, QStringList{QStringLiteral("Viewer not found.")});

    // A viewer, but nothing extracted yet: it is not even started.
    kit.traces.clear();
    auto viewer = makeViewer();
    report = sendImagesToViewer(kit.context(), {});
    EXPECT_TRUE(report.viewerFound);
    EXPECT_FALSE(report.completed());
    EXPECT_TRUE(kit.traces.isEmpty());
    EXPECT_FALSE(QFile::exists(viewer->folder() + QStringLiteral("/viewer.pid")));
}

// Folders that hold no image, or only files that must not be opened or are no DICOM: what
// can be sent goes, the rest is named, and the run is no success when an image is missing.
TEST_F(SendToViewerTest, WhatIsNoRegularDicomFileIsSkippedAndNamed) {
    auto viewer = makeViewer();
    const QString folder = unpacked(QStringLiteral("mixed"));
    const QString good = image(folder + QStringLiteral("/good.dcm")).path;
    const QString elsewhere = image(kit.home.scratch() + QStringLiteral("/outside.dcm")).path;
    // A named pipe would block whoever opens it for reading.
    const QString fifo = folder + QStringLiteral("/pipe.dcm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = folder + QStringLiteral("/link.dcm");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    // Zeros, as a package of zeros unpacks, and text: neither begins like DICOM.
    const QString zeros = folder + QStringLiteral("/zeros.dcm");
    test::writeFile(zeros, QByteArray(1 << 20, '\0'));
    const QString text = folder + QStringLiteral("/notes.dcm");
    test::writeFile(text, "Study notes, not an image\n");
    // A folder may carry the name too; its images are sent like any other.
    const QString inFolder = image(folder + QStringLiteral("/series.dcm/in.dcm")).path;

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {folder});

    EXPECT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_EQ(instancesOf(report.sent), instancesOf({good, inFolder}));
    EXPECT_EQ(instancesOf(viewer->receivedImages()), instancesOf({good, inFolder}));
    QList<SkippedImage> skipped = report.skipped;
    std::sort(skipped.begin(), skipped.end(),
              [](const SkippedImage& a, const SkippedImage& b) { return a.path < b.path; });
    EXPECT_EQ(skipped, (QList<SkippedImage>{{link, QStringLiteral("not a regular file")},
                                            {text, QStringLiteral("not a DICOM file")},
                                            {fifo, QStringLiteral("not a regular file")},
                                            {zeros, QStringLiteral("not a DICOM file")}}));
    EXPECT_FALSE(report.completed());

    // Nothing to send where images were expected is no success either.
    struct Case {
        const char* what;
        QStringList files;  // relative to a fresh folder; "*.txt" and "*.DCM" hold text
    };
    const Case cases[] = {
        {"an empty folder", {}},
        {"no lower-case .dcm name", {QStringLiteral("a.DCM"), QStringLiteral("b.txt")}},
        {"only a file that is no DICOM", {QStringLiteral("x.dcm")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString empty = unpacked(QString::fromLatin1(c.what).replace(u' ', u'-'));
        QDir().mkpath(empty);
        for (const QString& name : c.files) {
            test::writeFile(empty + u'/' + name, "text");
        }
        const ViewerSendReport none = sendImagesToViewer(kit.context(), {empty});
        EXPECT_TRUE(none.sent.isEmpty());
        EXPECT_FALSE(none.completed());
    }
}

// The viewer program is there but cannot run: that is a failure of its own, logged, and the
// images still go to a viewer that already listens.
TEST_F(SendToViewerTest, ViewerProgramThatCannotStartIsAFailureOfItsOwn) {
    struct Case {
        const char* what;
        bool executable;
        bool alreadyListening;
    };
    const Case cases[] = {
        {"not executable, nothing listens", false, false},
        {"a foreign binary, nothing listens", true, false},
        {"not executable, the viewer runs already", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionKit caseKit;
        StandInViewerFixture viewer(caseKit.home.scratch() + QStringLiteral("/viewer"));
        ASSERT_TRUE(viewer.isReady());
        if (c.alreadyListening) {
            ASSERT_TRUE(viewer.start());
        }
        breakViewerProgram(viewer, c.executable);
        caseKit.settings.ViewerDBPath = viewer.folder();
        caseKit.settings.LocalAET = viewer.aeTitle();
        const QString folder = caseKit.home.path(QStringLiteral("Downloads/s/Unpacked"));
        image(folder + QStringLiteral("/1.dcm"));

        const ViewerSendReport report = sendImagesToViewer(caseKit.context(), {folder});

        EXPECT_FALSE(report.completed());
        EXPECT_FALSE(report.startFailure.isEmpty());
        EXPECT_TRUE(caseKit.traces.contains(QStringLiteral("Viewer could not be started.")))
            << caseKit.traces.join(u'\n').toStdString();
        const QString log = caseKit.errorLog();
        EXPECT_TRUE(log.contains(QStringLiteral("Viewer.exe could not be started")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("\tSendToViewer"))) << log.toStdString();
        EXPECT_EQ(report.sent.size(), c.alreadyListening ? 1 : 0);
        EXPECT_EQ(viewer.receivedImages().size(), c.alreadyListening ? 1 : 0);
        EXPECT_EQ(report.failure.isEmpty(), c.alreadyListening) << report.failure.toStdString();
    }
}

// A fault of the viewer, made before the run, and what it leaves in the log.
struct ViewerFault {
    const char* what;
    StandInViewerFixture::Options options;
    std::function<void(SessionKit&, StandInViewerFixture&)> arrange;
    const char* logged;
    // What the viewer program wrote to its output, found in "Logs/Viewer.log".
    const char* viewerOutput = nullptr;
    // Off: only this image is refused; the run goes on to its end.
    bool endsRun = true;
};

void writeViewerProgram(StandInViewerFixture& viewer, const QByteArray& script) {
    test::writeFile(viewer.folder() + QStringLiteral("/Viewer.exe"), script);
}

std::vector<ViewerFault> viewerFaults() {
    return {
        {"refuses every association",
         {QStringLiteral("VIEWERAE"), true, 0},
         nullptr,
         "rejected the association permanently (no reason given)"},
        {"is addressed with a called AE title not its own",
         {},
         [](SessionKit& kit, StandInViewerFixture&) {
             kit.settings.LocalAET = QStringLiteral("NOTTHEVIEWER");
         },
         "called AE title NOTTHEVIEWER not recognised"},
        {"does not listen",
         {},
         [](SessionKit&, StandInViewerFixture& viewer) {
             writeViewerProgram(viewer,
                                "#!/bin/sh\necho viewer says hello; echo viewer complains >&2\n");
         },
         "nothing listens",
         "viewer says hello\nviewer complains\n"},
        {"has no listenport",
         {},
         [](SessionKit&, StandInViewerFixture& viewer) {
             test::writeFile(viewer.folder() + QStringLiteral("/Viewer2.ini"),
                             "[query_scu]\r\nq_localAET=VIEWERAE\r\n");
             // Nothing waits for this viewer to come up, so it must not start a receiver
             // that could outlive the test.
             writeViewerProgram(viewer, "#!/bin/sh\nexit 0\n");
         },
         "listenport"},
        {"cannot store the image",
         {},
         [](SessionKit&, StandInViewerFixture& viewer) {
             ASSERT_TRUE(viewer.start());
             QDir(viewer.folder() + QStringLiteral("/Incoming")).removeRecursively();
         },
         "refused with status 0xa700",
         nullptr,
         false},
    };
}

void expectTheFaultReported(const ViewerFault& c, const SessionKit& kit,
                            const ViewerSendReport& report, const StandInViewerFixture& viewer) {
    const QString log = kit.errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("\tSendToViewer"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.toStdString();
    if (c.endsRun) {
        EXPECT_TRUE(report.failure.contains(QString::fromLatin1(c.logged)))
            << report.failure.toStdString();
    } else {
        EXPECT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
        ASSERT_EQ(report.failed.size(), 1);
        EXPECT_TRUE(report.failed.front().reason.contains(QString::fromLatin1(c.logged)));
    }
    EXPECT_FALSE(report.completed());
    EXPECT_TRUE(report.sent.isEmpty());
    EXPECT_EQ(kit.traces.contains(QStringLiteral("Closing DICOM communication")), !c.endsRun);
    EXPECT_FALSE(kit.traces.contains(QStringLiteral("Image sent.")));
    EXPECT_TRUE(viewer.receivedImages().isEmpty());
    if (c.viewerOutput) {
        EXPECT_EQ(test::readAll(kit.paths.file(QStringLiteral("Logs/Viewer.log"))),
                  QByteArray(c.viewerOutput));
    }
}

// Each fault of the viewer ends the run at once: logged under SendToViewer in words a person
// can act on, nothing (more) counted, and the closing trace missing. An image the viewer
// cannot take is logged the same way, and the run goes on to its end.
TEST_F(SendToViewerTest, FaultsOfTheViewerAreLoggedAndThoseOfTheAssociationEndTheRun) {
    for (const ViewerFault& c : viewerFaults()) {
        SCOPED_TRACE(c.what);
        SessionKit caseKit;
        StandInViewerFixture viewer(caseKit.home.scratch() + QStringLiteral("/viewer"), c.options);
        ASSERT_TRUE(viewer.isReady());
        caseKit.settings.ViewerDBPath = viewer.folder();
        caseKit.settings.LocalAET = viewer.aeTitle();
        const QString folder = caseKit.home.path(QStringLiteral("Downloads/s/Unpacked"));
        image(folder + QStringLiteral("/1-image.dcm"));
        if (c.arrange) {
            c.arrange(caseKit, viewer);
        }
        const ViewerSendReport report = sendImagesToViewer(caseKit.context(), {folder});
        expectTheFaultReported(c, caseKit, report, viewer);
    }
}

// A viewer that takes its time with each answer: every image still counts only once its
// answer came, in order, and the window is served while the run waits, so the person can
// stop it there.
TEST_F(SendToViewerTest, SlowViewerIsWaitedForWithoutFreezingAndCanBeCancelled) {
    StandInViewerFixture::Options slow;
    slow.responseDelayMs = 300;
    auto viewer = makeViewer(slow);
    ASSERT_TRUE(viewer->start());
    const QString folder = unpacked(QStringLiteral("slow"));
    QStringList expected;
    for (const char* name : {"1.dcm", "2.dcm", "3.dcm"}) {
        expected << image(folder + u'/' + QLatin1String(name)).path;
    }

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {folder});
    EXPECT_TRUE(report.completed()) << report.failure.toStdString();
    EXPECT_EQ(instancesOf(report.sent), instancesOf(expected));
    EXPECT_EQ(instancesOf(viewer->receivedImages()), instancesOf(expected));
    // Far more pumps than files: the window's events were handled during the waits.
    EXPECT_GT(kit.ui.eventPumps, 3 * 3);

    // Cancelled while the viewer still holds back its first answer: nothing counts.
    SessionKit cancelKit;
    cancelKit.settings = kit.settings;
    cancelKit.ui.cancelAtPump = 1;
    const ViewerSendReport cancelled = sendImagesToViewer(cancelKit.context(), {folder});
    EXPECT_EQ(cancelled.failure, QStringLiteral("Cancelled"));
    EXPECT_TRUE(cancelled.sent.isEmpty());
    EXPECT_FALSE(cancelled.completed());
    EXPECT_FALSE(cancelKit.traces.contains(QStringLiteral("Image sent.")));
    EXPECT_TRUE(cancelKit.errorLog().isEmpty()) << cancelKit.errorLog().toStdString();
}

// Images whose structure does not hold (damaged, or nested deep enough to exhaust the stack
// of whatever reads them) are looked at once before anything reads them: each is skipped with
// its reason and the others still reach the viewer.
TEST_F(SendToViewerTest, ImagesWhoseStructureDoesNotHoldAreSkippedWithTheReason) {
    auto viewer = makeViewer();
    const QString folder = unpacked(QStringLiteral("hostile"));
    const QString good = image(folder + QStringLiteral("/good.dcm")).path;
    const QString broken = folder + QStringLiteral("/broken.dcm");
    test::writeFile(broken, QByteArray(128, '\0') + "DICM" + QByteArray(40, '\x7f'));
    const QString deep = folder + QStringLiteral("/deep.dcm");
    test::writeNestedSequences(deep, 6000);

    const ViewerSendReport report = sendImagesToViewer(kit.context(), {folder});

    EXPECT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_EQ(report.sent, QStringList{good});
    EXPECT_EQ(instancesOf(viewer->receivedImages()), instancesOf({good}));
    QStringList reasons;
    for (const SkippedImage& skipped : report.skipped) {
        reasons << QFileInfo(skipped.path).fileName() + QStringLiteral(": ") + skipped.reason;
    }
    reasons.sort();
    ASSERT_EQ(reasons.size(), 2) << reasons.join(u'\n').toStdString();
    EXPECT_TRUE(reasons[0].startsWith(QStringLiteral("broken.dcm: the file ends inside")))
        << reasons[0].toStdString();
    EXPECT_TRUE(reasons[1].startsWith(QStringLiteral("deep.dcm: sequences nested deeper than")))
        << reasons[1].toStdString();
}

}  // namespace
}  // namespace quillbox
