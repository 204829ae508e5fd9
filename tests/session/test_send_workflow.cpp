// The send button's workflow against a real FTP server: what it says, what it leaves behind.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include "kit/DicomFactory.h"
#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/SyslogCapture.h"
#include "kit/TempHome.h"
#include "session/SendWorkflow.h"

namespace quillbox {
namespace {

using test::FtpServer;
using Steps = std::vector<std::pair<WorkflowStep, QString>>;

class SendWorkflowTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        QDir(server.root()).mkpath(QStringLiteral("upload"));
        test::stationOn(server).applyToSession(session);
        session.setNotAnonymize(true);  // plain files go as they are
        settings.AutoGeneratePass = 1;
    }

    QString file(const QString& name, const QByteArray& bytes = "some bytes") {
        return test::writeFile(home.scratch() + u'/' + name, bytes);
    }

    SendResult send(const QStringList& files) {
        return sendFiles(
            session, files,
            [this](WorkflowStep step, const QString& text) { steps.emplace_back(step, text); },
            [this](qsizetype index) {
                handedOver.push_back(index);
                if (index == cancelAfterHandOver) {
                    ui.cancelAtPump = 0;  // the person presses Cancel now
                }
            });
    }

    // The packages that arrived under their final names.
    QStringList packagesOnServer() const {
        return QDir(server.root() + QStringLiteral("/upload"))
            .entryList({QStringLiteral("*.zip")}, QDir::Files);
    }

    // The entry names of a package on the server, as Info-ZIP lists them.
    QStringList entriesOf(const QString& package) const {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-Z1"), server.root() + QStringLiteral("/upload/") + package});
        EXPECT_TRUE(unzip.waitForFinished(30000));
        return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList companions() const {
        return QDir(home.home()).entryList({QStringLiteral("*.cae")}, QDir::Files);
    }

    // Packages (and the zip writer's intermediate) left in the program folder.
    QStringList localPackages() const {
        return QDir(home.home()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    }

    // Puts the station back as SetUp left it, with no steps and no answers given yet.
    void resetStation() {
        steps.clear();
        ui = test::ScriptedInteraction{};
        settings.UserID = QString::fromLatin1(FtpServer::kUser);
        session.setUserPass(QString::fromLatin1(FtpServer::kPassword));
        session.setNotAnonymize(true);
        session.setMakeCAEFiles(false);
    }

    // No package on the server, in the package list, or beside it in the program folder.
    void expectNothingOfTheSendLeft() const {
        EXPECT_TRUE(packagesOnServer().isEmpty()) << packagesOnServer().join(u' ').toStdString();
        EXPECT_TRUE(session.packageList().isEmpty())
            << session.packageList().join(u' ').toStdString();
        EXPECT_TRUE(companions().isEmpty());
        EXPECT_TRUE(localPackages().isEmpty()) << localPackages().join(u' ').toStdString();
    }

    FtpServer server;
    test::TempHome home;
    SessionSettings settings;
    test::ScriptedInteraction ui;
    clsMain session{ui, home.home(), settings};
    Steps steps;
    std::vector<qsizetype> handedOver;
    qsizetype cancelAfterHandOver = -1;  // Cancel once this file was handed over
};

TEST_F(SendWorkflowTest, SendsThePackageAndSaysSoWithTheFileCount) {
    session.setMakeCAEFiles(true);
    const SendResult result = send({file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))});

    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_EQ(result.fileCount, 2);
    EXPECT_EQ(result.statusText, QStringLiteral("Successfully sent 2 file(s)."));
    EXPECT_EQ(steps,
              (Steps{{WorkflowStep::Packing, QStringLiteral("sending 2 file(s) in a package...")},
                     {WorkflowStep::Uploading, QString()}}));
    EXPECT_EQ(handedOver, (std::vector<qsizetype>{0, 1}));
    ASSERT_EQ(packagesOnServer().size(), 1);
    EXPECT_EQ(packagesOnServer().front(), session.FileNameToSend() + QStringLiteral(".zip"));
    EXPECT_TRUE(session.packageList().isEmpty());
    EXPECT_TRUE(companions().isEmpty()) << companions().join(u' ').toStdString();
}

// Images that may show the patient's identity in their pixels: one question per send lists
// them; "no" leaves them out and the result line names them, "yes" packs them, and the
// setting Send packs them without asking.
TEST_F(SendWorkflowTest, ImagesThatMayShowIdentityAreAskedAboutOnceAndNamedWhenLeftOut) {
    session.setNotAnonymize(false);
    test::CtImageOptions plain;
    plain.rows = plain.columns = 8;
    test::CtImageOptions stated = plain;
    stated.extend = [](DcmItem& data) { data.putAndInsertString(DCM_BurnedInAnnotation, "YES"); };
    test::CtImageOptions ultrasound = plain;
    ultrasound.extend = [](DcmItem& data) { data.putAndInsertString(DCM_Modality, "US"); };
    const QStringList files = {
        test::writeCtImage(home.scratch() + QStringLiteral("/ct.dcm"), plain).path,
        test::writeCtImage(home.scratch() + QStringLiteral("/yes.dcm"), stated).path,
        test::writeCtImage(home.scratch() + QStringLiteral("/us.dcm"), ultrasound).path,
    };
    struct Case {
        const char* setting;
        std::optional<bool> answer;  // nullopt: not asked
        int entries;
        QString status;
    };
    const Case cases[] = {
        {"Refuse", false, 1,
         QStringLiteral("Sent 1 of 3 file(s); left out: yes.dcm (may show the patient's identity "
                        "in the image); us.dcm (may show the patient's identity in the image)")},
        {"Refuse", true, 3, QStringLiteral("Successfully sent 3 file(s).")},
        {"Send", std::nullopt, 3, QStringLiteral("Successfully sent 3 file(s).")},
    };
    for (const Case& c : cases) {
        settings.BurnedInAnnotation = QString::fromLatin1(c.setting);
        ui = test::ScriptedInteraction{};
        if (c.answer) {
            ui.burnedInAnswers.push_back(*c.answer);
        }
        const QStringList before = packagesOnServer();
        const SendResult result = send(files);
        ASSERT_EQ(result.outcome, SendOutcome::Sent) << c.setting;
        EXPECT_EQ(result.statusText, c.status);
        const auto questions = ui.callsOf(test::ScriptedInteraction::Kind::BurnedIn);
        ASSERT_EQ(questions.size(), c.answer ? 1u : 0u) << c.setting;
        if (c.answer) {
            EXPECT_EQ(questions.front().list, files.mid(1));
        }
        QStringList added = packagesOnServer();
        for (const QString& old : before) {
            added.removeAll(old);
        }
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(entriesOf(added.front()).size(), c.entries) << c.setting;
    }
}

// BurnedInAnnotation=Clean: the person sees each blacked-out layout once, before anything
// is sent, with how many images share it; "Send" packs the cleaned copies, "Cancel" sends
// nothing. An image no rule fits is left out and named.
TEST_F(SendWorkflowTest, BlackedOutLayoutsAreShownOnceBeforeAnythingIsSent) {
    session.setNotAnonymize(false);
    settings.BurnedInAnnotation = QStringLiteral("Clean");
    home.writeFile(QStringLiteral("Blackout.txt"),
                   "[Acme banner]\r\nManufacturer = Acme\r\nBox = 0, 0, 8, 2\r\n");
    const auto ultrasound = [this](const char* name, const char* maker, quint32 seed) {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        options.pixelSeed = seed;
        options.extend = [maker](DcmItem& data) {
            data.putAndInsertString(DCM_Modality, "US");
            data.putAndInsertString(DCM_Manufacturer, maker);
        };
        return test::writeCtImage(home.scratch() + u'/' + QString::fromLatin1(name), options).path;
    };
    const QStringList files = {ultrasound("a.dcm", "Acme", 1), ultrasound("b.dcm", "Acme", 2),
                               ultrasound("c.dcm", "Other", 3)};
    for (const bool approve : {false, true}) {
        SCOPED_TRACE(approve ? "Send" : "Cancel");
        ui = test::ScriptedInteraction{};
        ui.blackoutAnswers.push_back(approve);
        const QStringList before = packagesOnServer();
        const SendResult result = send(files);
        ASSERT_EQ(ui.blackoutShown.size(), 1u);
        ASSERT_EQ(ui.blackoutShown.front().size(), 1u);
        const BlackoutPreview& shown = ui.blackoutShown.front().front();
        EXPECT_EQ(shown.rule, QStringLiteral("Acme banner"));
        EXPECT_EQ(shown.images, 2);
        EXPECT_EQ(shown.boxes, QList<QRect>{QRect(0, 0, 8, 2)});
        EXPECT_EQ(ui.blackoutCopiesOnDisk, QStringList{shown.copy});
        if (!approve) {
            EXPECT_EQ(result.outcome, SendOutcome::Cancelled);
            EXPECT_EQ(packagesOnServer(), before);
            // A cancelled send leaves no copy of patient data behind, the cleaned one included.
            EXPECT_FALSE(QFileInfo(shown.copy).exists());
            continue;
        }
        ASSERT_EQ(result.outcome, SendOutcome::Sent);
        EXPECT_TRUE(
            result.statusText.contains(QStringLiteral("c.dcm (may show the patient's "
                                                      "identity in the image, and no "
                                                      "black-out rule fits it")))
            << result.statusText.toStdString();
        QStringList added = packagesOnServer();
        for (const QString& old : before) {
            added.removeAll(old);
        }
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(entriesOf(added.front()).size(), 2);
    }
}

// A way a send ends without the package on the server, and what the window is told.
struct SendFailure {
    const char* name;
    std::function<QStringList(SendWorkflowTest&)> arrange;
    SendOutcome outcome;
    const char* statusText;
    Steps steps;
};

std::vector<SendFailure> sendFailures() {
    const Steps packing{
        {WorkflowStep::Packing, QStringLiteral("sending 1 file(s) in a package...")}};
    const Steps uploading{packing.front(), {WorkflowStep::Uploading, QString()}};
    return {
        {"no user ID",
         [](SendWorkflowTest& t) {
             t.settings.UserID.clear();
             return QStringList{t.file(QStringLiteral("x.txt"))};
         },
         SendOutcome::NoUserId,
         "",
         {}},
        {"nothing queued",
         [](SendWorkflowTest&) { return QStringList{}; },
         SendOutcome::NothingToSend,
         "",
         {}},
        // Refused before packing, in a box that names the file and why.
        {"an image that cannot be anonymized",
         [](SendWorkflowTest& t) {
             t.session.setNotAnonymize(false);
             return QStringList{t.file(QStringLiteral("broken.dcm"), "no DICOM at all")};
         },
         SendOutcome::Failed, "", packing},
        {"a companion file that cannot be written",
         [](SendWorkflowTest& t) {
             t.session.setMakeCAEFiles(true);
             QDir(t.home.home()).mkpath(QStringLiteral("x.cae"));  // a folder in its way
             return QStringList{t.file(QStringLiteral("x.txt"))};
         },
         SendOutcome::Failed, "", packing},
        {"a refused login",
         [](SendWorkflowTest& t) {
             t.session.setUserPass(QStringLiteral("wrong"));
             return QStringList{t.file(QStringLiteral("x.txt"))};
         },
         SendOutcome::UploadFailed, "Error sending files.", uploading},
    };
}

// Every way a send can end without the package on the server: what the window is told, and
// that nothing of the attempt stays in the package list or beside it.
TEST_F(SendWorkflowTest, EveryFailureSaysWhatHappenedAndLeavesNothingForTheNextSend) {
    for (const SendFailure& c : sendFailures()) {
        SCOPED_TRACE(c.name);
        resetStation();
        const SendResult result = send(c.arrange(*this));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.statusText, QString::fromLatin1(c.statusText));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(result.notice.isEmpty(), c.outcome != SendOutcome::NoUserId);
        EXPECT_EQ(result.error.has_value(), c.outcome == SendOutcome::Failed);
        if (c.outcome == SendOutcome::Failed) {
            // The window's general handler: the description alone, in a box.
            ASSERT_FALSE(ui.messageTexts().empty());
            EXPECT_EQ(ui.messageTexts().back(), result.error->description);
        }
        expectNothingOfTheSendLeft();
        QDir(home.home()).rmdir(QStringLiteral("x.cae"));
    }

    // The next send carries its own file and nothing of the failed ones.
    ui = test::ScriptedInteraction{};
    session.setUserPass(QString::fromLatin1(FtpServer::kPassword));
    session.setNotAnonymize(true);
    const SendResult next = send({file(QStringLiteral("next.txt"))});
    ASSERT_EQ(next.outcome, SendOutcome::Sent);
    ASSERT_EQ(packagesOnServer().size(), 1);
    EXPECT_EQ(entriesOf(packagesOnServer().front()), QStringList{QStringLiteral("next.txt")});
}

// Cancel pressed while the package goes to a slow server: the send ends as cancelled, and
// the package is neither on the server under its name, nor in the list of the next send, nor
// left in the program folder.
TEST_F(SendWorkflowTest, CancelDuringTheUploadEndsCancelledWithNothingLeft) {
    FtpServer::Options options;
    options.bytesPerSecond = 256 * 1024;
    FtpServer slow(options);
    ASSERT_TRUE(slow.isRunning());
    QDir(slow.root()).mkpath(QStringLiteral("upload"));
    session.setFTPPort(slow.port());
    // Pressed once the first bytes are on their way.
    QObject::connect(&session, &clsMain::SendProgress, &session, [this](qint32 done, qint32) {
        if (done > 0 && ui.cancelAtPump < 0) {
            ui.cancelAtPump = ui.eventPumps + 1;
        }
    });

    // Random bytes: the package cannot come out smaller than the file.
    QByteArray bytes(2 << 20, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                  bytes.size() / qsizetype(sizeof(quint32)));
    const SendResult result = send({file(QStringLiteral("big.bin"), bytes)});

    EXPECT_EQ(result.outcome, SendOutcome::Cancelled);
    EXPECT_EQ(result.statusText, QStringLiteral("Cancelled"));
    EXPECT_FALSE(result.error.has_value());
    EXPECT_TRUE(QDir(slow.root() + QStringLiteral("/upload"))
                    .entryList({QStringLiteral("*.zip")}, QDir::Files)
                    .isEmpty());
    EXPECT_TRUE(session.packageList().isEmpty());
    EXPECT_TRUE(localPackages().isEmpty()) << localPackages().join(u' ').toStdString();
}

// Cancel pressed while the chosen files are still being handed over: nothing is packed, and
// the files taken so far do not ride along with the next send.
TEST_F(SendWorkflowTest, CancelWhileFilesAreHandedOverStopsBeforeThePackage) {
    session.setNotAnonymize(false);
    QStringList files;
    for (int i = 0; i < 40; ++i) {
        test::CtImageOptions options;
        options.rows = options.columns = 64;
        options.pixelSeed = quint32(i + 1);
        files
            << test::writeCtImage(home.scratch() + QStringLiteral("/%1.dcm").arg(i), options).path;
    }
    cancelAfterHandOver = 2;
    const SendResult result = send(files);

    EXPECT_EQ(result.outcome, SendOutcome::Cancelled);
    EXPECT_EQ(result.statusText, QStringLiteral("Cancelled"));
    EXPECT_EQ(handedOver, (std::vector<qsizetype>{0, 1, 2}));
    EXPECT_EQ(
        steps,
        (Steps{{WorkflowStep::Packing, QStringLiteral("sending 40 file(s) in a package...")}}));
    EXPECT_TRUE(session.packageList().isEmpty());
    EXPECT_TRUE(localPackages().isEmpty());
    EXPECT_TRUE(packagesOnServer().isEmpty());
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// The fields of each line of the station's audit trail, without the time stamp.
std::vector<QStringList> activityLines(const test::TempHome& home) {
    std::vector<QStringList> lines;
    const QString text =
        QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Activity.log"))));
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        lines.push_back(line.split(u'\t').mid(1));
    }
    return lines;
}

// Every send that got as far as packing leaves one line, in the station's file and in the
// system log (here a syslog socket of the test's own), whether it went out or not; a send that
// never started leaves none.
TEST_F(SendWorkflowTest, EverySendAttemptLeavesOneAuditLine) {
    test::SyslogCapture syslog;
    ASSERT_TRUE(syslog.ready());
    const QString where = QStringLiteral("127.0.0.1:%1/upload").arg(server.port());
    const QString user = QString::fromLatin1(FtpServer::kUser);

    const SendResult sent = send({file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))});
    ASSERT_EQ(sent.outcome, SendOutcome::Sent);
    const QString package = packagesOnServer().value(0);

    resetStation();
    session.setUserPass(QStringLiteral("wrong-password"));
    ASSERT_EQ(send({file(QStringLiteral("c.txt"))}).outcome, SendOutcome::UploadFailed);

    resetStation();
    settings.UserID.clear();
    ASSERT_EQ(send({file(QStringLiteral("d.txt"))}).outcome, SendOutcome::NoUserId);

    const std::vector<QStringList> lines = activityLines(home);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (QStringList{user, QStringLiteral("send"), package, QStringLiteral("2"),
                                     where, QStringLiteral("sent")}));
    EXPECT_EQ(lines[1].mid(0, 2), (QStringList{user, QStringLiteral("send")}));
    EXPECT_TRUE(lines[1].at(2).endsWith(QStringLiteral(".zip"))) << lines[1].at(2).toStdString();
    EXPECT_EQ(lines[1].mid(3), (QStringList{QStringLiteral("1"), where,
                                            QStringLiteral("not sent: the upload failed")}));

    const std::optional<QByteArray> first = syslog.next();
    ASSERT_TRUE(first);
    // user facility, info: it went out.
    EXPECT_TRUE(first->startsWith("<14>")) << first->toStdString();
    EXPECT_TRUE(first->contains("QUILLBOX_PACKAGE=\"" + package.toUtf8() + '"'))
        << first->toStdString();
    EXPECT_TRUE(first->contains(" QUILLBOX_IMAGES=2 ")) << first->toStdString();
    const std::optional<QByteArray> second = syslog.next();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->startsWith("<12>")) << second->toStdString();  // warning: it did not
    EXPECT_FALSE(second->contains("wrong-password")) << second->toStdString();
    EXPECT_FALSE(syslog.next());
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// A generated password is as long as GeneratedPasswordLength says, and never shorter than 16
// characters for an AES-256 package, which an attacker can search offline at leisure.
TEST(GeneratedPassword, LengthFollowsTheSettingAndTheCipher) {
    struct Case {
        const char* length;  // GeneratedPasswordLength; "" leaves the key out
        const char* cipher;
        qsizetype expected;
    };
    const Case cases[] = {
        {"", "ZipCrypto", 6},     {"10", "ZipCrypto", 10}, {"0", "ZipCrypto", 6},
        {"500", "ZipCrypto", 80}, {"", "AES256", 16},      {"4", "AES256", 16},
        {"24", "AES256", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.length) + " " + c.cipher);
        test::TempHome home;
        test::writeSetting(home, QStringLiteral("PackageCipher"), QString::fromLatin1(c.cipher));
        if (*c.length != '\0') {
            test::writeSetting(home, QStringLiteral("GeneratedPasswordLength"),
                               QString::fromLatin1(c.length));
        }
        SessionSettings settings;
        test::ScriptedInteraction ui;
        clsMain session{ui, home.home(), settings};
        settings.ShowDownloadInfo = true;  // a random password only when it is shown
        settings.GeneratePassword = 1;
        settings.AutoGeneratePass = 0;
        session.setNotAnonymize(true);
        const QString file = test::writeFile(home.scratch() + QStringLiteral("/a.txt"), "bytes");
        ASSERT_EQ(packFiles(session, {file}).outcome, PackOutcome::Packed);
        EXPECT_EQ(session.ZipFilePassword().size(), c.expected);
    }
}

}  // namespace
}  // namespace quillbox
