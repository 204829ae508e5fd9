// find, retrieve, send --study and listen against real peers: Orthanc as the PACS, storescu
// as a modality pushing to the inbox, pyftpdlib as the server studies are sent on to. Each
// test runs in a network of its own.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "kit/CliRunner.h"
#include "kit/DicomFactory.h"
#include "kit/DicomReceivers.h"
#include "kit/Files.h"
#include "kit/FtpServer.h"
#include "kit/PrivateNetwork.h"
#include "kit/ServerStation.h"
#include "kit/StandInViewerFixture.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

using test::CliRun;

// SetUp configures the CLI under this AE title, Orthanc is given it as the station, and storescu
// names it as the called AE (-aec), so all three must agree.
const QString kStationAe = QStringLiteral("QUILLBOX");

// Writes `images` CT files of 32×32 pixels for one patient into `folder`, all under one new study
// UID handed back through `studyUid`, and returns their paths. Files are named "<id>-<index>.dcm",
// so two studies with different ids can share one folder. The seed i+1 gives each image its own
// pixels: three images get seeds 1, 2 and 3.
QStringList writeStudy(const QString& folder, const QString& name, const QString& id, int images,
                       QString* studyUid) {
    // The second study written into the same folder finds it already there, which mkpath accepts.
    QDir().mkpath(folder);
    *studyUid = test::newTestUid();
    QStringList files;
    for (int i = 0; i < images; ++i) {
        test::CtImageOptions options;
        options.patientName = name;
        options.patientId = id;
        options.studyInstanceUid = *studyUid;
        options.rows = 32;
        options.columns = 32;
        options.pixelSeed = static_cast<quint32>(i + 1);
        files << test::writeCtImage(folder + QStringLiteral("/%1-%2.dcm").arg(id).arg(i), options)
                     .path;
    }
    return files;
}

// Every test gets its own private network and temporary home whose DICOM section names the
// station's AE title, a free loopback port and a timeout of 20. startOrthanc is a separate step,
// so only tests that need a PACS start one and get a PACS section.
class CliPacsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty string means the test is inside its own network; anything else is printed as
        // the reason when the assertion stops the test.
        const QString why = test::enterPrivateNetwork();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        // This one port is where listen accepts associations, and startOrthanc hands it to Orthanc
        // as the station's address.
        stationPort_ = test::freeLoopbackPort();
        setting(QStringLiteral("OwnAETitle"), kStationAe, QStringLiteral("DICOM"));
        setting(QStringLiteral("OwnPort"), QString::number(stationPort_), QStringLiteral("DICOM"));
        setting(QStringLiteral("Timeout"), QStringLiteral("20"), QStringLiteral("DICOM"));
    }

    void setting(const QString& key, const QString& value, const QString& section) {
        test::writeSetting(home_, key, value, section);
    }

    // Starts Orthanc as TESTPACS with its data in the scratch folder and the station registered,
    // then points the PACS section at its DICOM port. ASSERT_TRUE in a void helper only returns
    // from the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void startOrthanc() {
        orthanc_ = std::make_unique<test::OrthancFixture>(
            home_.scratch() + QStringLiteral("/orthanc"), QStringLiteral("TESTPACS"),
            test::OrthancFixture::Station{kStationAe, stationPort_});
        ASSERT_TRUE(orthanc_->isReady());
        setting(QStringLiteral("Host"), QStringLiteral("127.0.0.1"), QStringLiteral("PACS"));
        setting(QStringLiteral("Port"), QString::number(orthanc_->dicomPort()),
                QStringLiteral("PACS"));
        setting(QStringLiteral("AETitle"), QStringLiteral("TESTPACS"), QStringLiteral("PACS"));
    }

    test::TempHome home_;
    quint16 stationPort_ = 0;
    // Stays null unless startOrthanc runs; the unique_ptr ends Orthanc together with the fixture.
    std::unique_ptr<test::OrthancFixture> orthanc_;
};

// Jane gets three images and John two. A wildcard find must list both as eight-field lines; a find
// by ID must give John's UID, name, ID and a last field of 2. Two rounds of retrieve into one
// folder must leave exactly three and two files.
TEST_F(CliPacsTest, FindPrintsOneLinePerStudyAndRetrieveFillsOneFolderPerStudyOnce) {
    ASSERT_NO_FATAL_FAILURE(startOrthanc());
    QString jane;
    QString john;
    const QString in = home_.scratch() + QStringLiteral("/in");
    // QStringList's operator+ joins both studies' paths, so all five files are uploaded in one
    // loop.
    for (const QString& file :
         writeStudy(in, QStringLiteral("DOE^JANE"), QStringLiteral("PID-1"), 3, &jane) +
             writeStudy(in, QStringLiteral("DOE^JOHN"), QStringLiteral("PID-2"), 2, &john)) {
        ASSERT_TRUE(orthanc_->upload(file));
    }

    const CliRun all = test::runCliAt(
        home_.home(),
        {QStringLiteral("find"), QStringLiteral("--patient"), QStringLiteral("DOE*")});
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    QStringList lines = all.out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    ASSERT_EQ(lines.size(), 2) << all.out.toStdString();
    for (const QString& line : lines) {
        EXPECT_EQ(line.split(u'\t').size(), 8) << line.toStdString();
    }
    const CliRun one = test::runCliAt(
        home_.home(), {QStringLiteral("find"), QStringLiteral("--id"), QStringLiteral("PID-2")});
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    const QStringList fields = one.out.trimmed().split(u'\t');
    ASSERT_EQ(fields.size(), 8) << one.out.toStdString();
    EXPECT_EQ(fields.at(0), john);
    EXPECT_EQ(fields.at(1), QStringLiteral("DOE^JOHN"));
    EXPECT_EQ(fields.at(2), QStringLiteral("PID-2"));
    // Field 7 equals the two images written for John.
    EXPECT_EQ(fields.at(7), QStringLiteral("2"));

    const QString out = home_.scratch() + QStringLiteral("/retrieved");
    // Both rounds must print the same two paths, and the file counts are checked only after the
    // second, so a repeated retrieve of the same study must neither fail nor add copies.
    for (int round = 0; round < 2; ++round) {
        const CliRun run = test::runCliAt(
            home_.home(), {QStringLiteral("retrieve"), QStringLiteral("--out"), out, jane, john});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, out + u'/' + jane + u'\n' + out + u'/' + john + u'\n');
    }
    // QDir::Hidden also counts hidden files, so any leftover file in a study folder would change
    // the count.
    EXPECT_EQ(QDir(out + u'/' + jane).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_EQ(QDir(out + u'/' + john).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// What a person may get wrong: each is said in words, with the status of a wrong command
// line where nothing was asked of the PACS.
TEST(CliPacs, WrongInputIsRefusedWithTheReason) {
    // One row per wrong input: the arguments, whether a PACS host and AE title are written first,
    // the expected exit status and a piece of the stderr message. Status 2 goes with a malformed
    // command line; a missing PACS and a UID that is a path give 1.
    struct Case {
        const char* what;
        QStringList arguments;
        bool pacsSet;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"a date that is no date",
         {QStringLiteral("find"), QStringLiteral("--date"), QStringLiteral("2024-01-01")},
         true,
         2,
         "--date wants"},
        {"a range that ends before it begins",
         {QStringLiteral("find"), QStringLiteral("--date"), QStringLiteral("20240201-20240101")},
         true,
         2,
         "ends before it begins"},
        {"a backslash in a name",
         {QStringLiteral("find"), QStringLiteral("--patient"), QStringLiteral("A\\B")},
         true,
         2,
         "backslash"},
        {"no PACS in the settings", {QStringLiteral("find")}, false, 1, "no PACS is set"},
        {"a study UID that is a path",
         {QStringLiteral("retrieve"), QStringLiteral("../../etc")},
         true,
         1,
         "is no study instance UID"},
        {"retrieve without a study", {QStringLiteral("retrieve")}, true, 2, "missing STUDY-UID"},
    };
    // Each case gets a fresh home, so settings written for one case never reach the next;
    // SCOPED_TRACE labels a failure with the row's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempHome home;
        if (c.pacsSet) {
            test::writeSetting(home, QStringLiteral("Host"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("PACS"));
            test::writeSetting(home, QStringLiteral("AETitle"), QStringLiteral("PACS"),
                               QStringLiteral("PACS"));
        }
        const CliRun run = test::runCliAt(home.home(), c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.said))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        // Temp/PACS must not exist after any refusal, so each check has to come before the command
        // creates that folder.
        EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("Temp/PACS"))));
    }
}

// quillbox-cli listen in the background, stopped with Ctrl-C by its process id.
class Listener {
  public:
    // Starts listen reading its password from standard input, writes `input` and closes the
    // channel so the child sees the input end. ready_ stays false if the process does not start
    // within 30 s or "listening on port" does not reach stderr within a minute.
    Listener(const QString& home, const QByteArray& input) {
        process_.start(test::cliProgram(),
                       {QStringLiteral("--home"), home, QStringLiteral("listen"),
                        QStringLiteral("--password-stdin")});
        if (!process_.waitForStarted(30000)) {
            return;
        }
        process_.write(input);
        process_.closeWriteChannel();
        ready_ = waitForError(QStringLiteral("listening on port"));
    }
    // A listener still running after a failed assertion is killed, so it does not hold the station
    // port when the fixture ends.
    ~Listener() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    bool ready() const { return ready_; }
    // Waits up to a minute for `text` on standard error.
    bool waitForError(const QString& text) {
        // Polls in 100 ms steps and appends to err_, so text read earlier still counts in later
        // calls and in err(). If the process exits, the loop ends and one last read picks up what
        // it wrote just before.
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            err_ += QString::fromUtf8(process_.readAllStandardError());
            if (err_.contains(text)) {
                return true;
            }
            process_.waitForReadyRead(100);
        }
        err_ += QString::fromUtf8(process_.readAllStandardError());
        return err_.contains(text);
    }
    // Ctrl-C; the exit status.
    int stop() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
        // SIGINT goes straight to the process id. If the process does not end within 30 s, the
        // result is -1, which no test expects, and standard output is not read.
        if (!process_.waitForFinished(30000)) {
            return -1;
        }
        err_ += QString::fromUtf8(process_.readAllStandardError());
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return process_.exitCode();
    }
    const QString& err() const { return err_; }
    const QString& out() const { return out_; }

  private:
    QProcess process_;
    bool ready_ = false;
    QString err_;
    QString out_;
};

// storescu as a modality: true when every image was stored.
bool push(const QString& callingAe, quint16 port, const QStringList& files) {
    QProcess storescu;
    storescu.setProcessChannelMode(QProcess::MergedChannels);
    storescu.start(QStringLiteral("storescu"),
                   QStringList{QStringLiteral("-aet"), callingAe, QStringLiteral("-aec"),
                               kStationAe, QStringLiteral("127.0.0.1"), QString::number(port)} +
                       files);
    // True only if storescu finished within a minute, did not crash and exited 0; the INTRUDER
    // push relies on a refused association ending with a non-zero code.
    return storescu.waitForFinished(60000) && storescu.exitStatus() == QProcess::NormalExit &&
           storescu.exitCode() == 0;
}

TEST_F(CliPacsTest, InboxTakesImagesFromKnownCallersOnlyAndFilesThemPrivately) {
    setting(QStringLiteral("AcceptFrom"), QStringLiteral("MODALITY@127.0.0.1"),
            QStringLiteral("DICOM"));
    QString study;
    const QStringList files =
        writeStudy(home_.scratch() + QStringLiteral("/in"), QStringLiteral("DOE^JANE"),
                   QStringLiteral("PID-1"), 2, &study);
    Listener listener(home_.home(), {});
    ASSERT_TRUE(listener.ready()) << listener.err().toStdString();

    EXPECT_TRUE(push(QStringLiteral("MODALITY"), stationPort_, files));
    EXPECT_FALSE(push(QStringLiteral("INTRUDER"), stationPort_, files));
    // The refusal must reach stderr before the listener is stopped; text already gathered by
    // earlier reads also counts.
    EXPECT_TRUE(listener.waitForError(QStringLiteral("INTRUDER from 127.0.0.1")));
    EXPECT_EQ(listener.stop(), 0) << listener.err().toStdString();

    const QString inbox = home_.path(QStringLiteral("Inbox"));
    EXPECT_EQ(QDir(inbox + u'/' + study).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // filesBelow walks the whole inbox, so the two files of the study folder must be all there is,
    // with nothing from the refused push.
    EXPECT_EQ(test::filesBelow(inbox).size(), 2)
        << test::filesBelow(inbox).join(u' ').toStdString();
    // 0x0077 covers every group and other bit of QFileDevice::Permissions, so the inbox may grant
    // nothing beyond its owner.
    EXPECT_EQ(QFileInfo(inbox).permissions() & 0x0077, 0);
    EXPECT_EQ(listener.out().split(u'\n', Qt::SkipEmptyParts).size(), 2)
        << listener.out().toStdString();
    EXPECT_TRUE(test::readAll(home_.path(QStringLiteral("Logs/Error.log")))
                    .contains("INTRUDER from 127.0.0.1 is not in AcceptFrom"));
}

// A study sent on once it is quiet, and never again, also when its images come once more.
TEST_F(CliPacsTest, InboxSendsAQuietStudyOnExactlyOnce) {
    // With AutoSendTo set and a quiet time of one second, a study pushed by MODALITY must be
    // uploaded to the FTP server as one zip. A second push of the same images must not cause a
    // second upload, and the FTP password given on stdin must never show on stderr.
    test::FtpServer server;
    ASSERT_TRUE(server.isRunning());
    QDir(server.root()).mkpath(QStringLiteral("upload"));
    test::stationOn(server).writeTo(home_);
    // These two GENERAL keys hold the same values that writeStation in the send tests uses.
    for (const auto& [key, value] : {std::pair{"AutoPass", "0"}, std::pair{"GeneratePass", "1"}}) {
        setting(QString::fromLatin1(key), QString::fromLatin1(value), QStringLiteral("GENERAL"));
    }
    setting(QStringLiteral("AcceptFrom"), QStringLiteral("MODALITY@127.0.0.1"),
            QStringLiteral("DICOM"));
    setting(QStringLiteral("AutoSendTo"), QStringLiteral("bob@example.org"),
            QStringLiteral("DICOM"));
    setting(QStringLiteral("StudyQuietSeconds"), QStringLiteral("1"), QStringLiteral("DICOM"));
    QString study;
    const QStringList files =
        writeStudy(home_.scratch() + QStringLiteral("/in"), QStringLiteral("DOE^JANE"),
                   QStringLiteral("PID-1"), 3, &study);
    // The FTP password followed by a newline is what --password-stdin reads.
    Listener listener(home_.home(), QByteArray(test::FtpServer::kPassword) + '\n');
    ASSERT_TRUE(listener.ready()) << listener.err().toStdString();

    ASSERT_TRUE(push(QStringLiteral("MODALITY"), stationPort_, files));
    EXPECT_TRUE(listener.waitForError(QStringLiteral("study ") + study +
                                      QStringLiteral(" sent to bob@example.org")))
        << listener.err().toStdString();
    // The same three images arrive again after the study was already sent on.
    ASSERT_TRUE(push(QStringLiteral("MODALITY"), stationPort_, files));
    // Twice the quiet time: a second send would have happened by now.
    QThread::msleep(2500);
    EXPECT_EQ(listener.stop(), 0) << listener.err().toStdString();

    const QStringList uploaded = test::filesBelow(server.root() + QStringLiteral("/upload"));
    EXPECT_EQ(uploaded.filter(QStringLiteral(".zip")).size(), 1)
        << uploaded.join(u' ').toStdString();
    // err_ holds everything the listener wrote, so exactly one " sent to " means exactly one send.
    EXPECT_EQ(listener.err().count(QStringLiteral(" sent to ")), 1) << listener.err().toStdString();
    EXPECT_FALSE(listener.err().contains(QString::fromLatin1(test::FtpServer::kPassword)));
}

}  // namespace
}  // namespace quillbox
