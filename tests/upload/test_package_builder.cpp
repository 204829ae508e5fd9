#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <map>
#include <memory>
#include <set>

#include "kit/DicomFactory.h"
#include "kit/ScriptedInteraction.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"
#include "support/Digest.h"
#include "upload/PackageBuilder.h"

namespace quillbox {
namespace {

const QString kExcluded = QStringLiteral("lqsvILQVX");

struct Unzipped {
    int exitCode = -1;
    QString folder;
};

// Info-ZIP's unzip, as the receiving stations open packages. The password is passed as an
// argument and never printed.
Unzipped runUnzip(const QString& package, const QString& password, const QString& folder) {
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-qq")};
    if (!password.isNull()) {
        arguments << QStringLiteral("-P") << password;
    }
    arguments << package << QStringLiteral("-d") << folder;
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), arguments);
    unzip.closeWriteChannel();
    if (!unzip.waitForFinished(60000)) {
        return {};
    }
    return {unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1, folder};
}

class PackageBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[GENERAL]\r\nUser ID=sender@example.org\r\nShowDownloadInfo=True\r\n"
                       "AutoPass=0\r\nGeneratePass=1\r\n");
        session = std::make_unique<clsMain>(ui, home.home());
        session->setLocalAET(QStringLiteral("VIEWER_AE"));
        QObject::connect(
            session.get(), &clsMain::DebugMsg, session.get(), [this](const QString& message) {
                events << QStringLiteral("debug:") + message;
                onSessionThread = onSessionThread && QThread::currentThread() == thread;
            });
        QObject::connect(session.get(), &clsMain::ZipProgress, session.get(),
                         [this](qint32 count, const QString& message) {
                             events << QStringLiteral("zip:%1:").arg(count) + message;
                             onSessionThread =
                                 onSessionThread && QThread::currentThread() == thread;
                         });
    }

    QString image(const QString& name, quint32 seed = 1) {
        test::CtImageOptions options;
        options.rows = 64;
        options.columns = 64;
        options.pixelSeed = seed;
        return test::writeCtImage(QDir(home.scratch()).filePath(name), options).path;
    }
    QString plainFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(home.scratch()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    QString packagePath() const {
        return home.path(session->FileNameToSend() + QStringLiteral(".zip"));
    }
    QStringList generalErrors() const {
        QStringList boxes;
        for (const QString& text : ui.messageTexts()) {
            if (text.endsWith(
                    QStringLiteral(") in procedure PrepareFile of Class Module clsMain"))) {
                boxes << text;
            }
        }
        return boxes;
    }

    test::TempHome home;
    test::ScriptedInteraction ui;
    std::unique_ptr<clsMain> session;
    QStringList events;
    QThread* thread = QThread::currentThread();
    bool onSessionThread = true;
};

TEST(MakePassword, FollowsTheSettingsTable) {
    enum class Kind { Random, Empty, Common };
    struct Case {
        bool showInfo;
        qint32 autoPass;
        qint32 generate;
        Kind expected;
    };
    const Case cases[] = {
        {true, 0, 1, Kind::Random},  {true, 0, 0, Kind::Empty},   {true, 0, 2, Kind::Empty},
        {true, 1, 0, Kind::Common},  {true, 1, 1, Kind::Common},  {false, 0, 1, Kind::Common},
        {false, 0, 0, Kind::Common}, {false, 1, 1, Kind::Common}, {true, 2, 1, Kind::Empty},
        {false, -1, 1, Kind::Empty},
    };
    for (const Case& c : cases) {
        SessionSettings settings;
        settings.ShowDownloadInfo = c.showInfo;
        settings.AutoGeneratePass = c.autoPass;
        settings.GeneratePassword = c.generate;
        settings.CommonPassword = QStringLiteral("station-common");
        const QString password = MakePassword(settings, 6);
        const std::string where = "S=" + std::to_string(c.showInfo) +
                                  " A=" + std::to_string(c.autoPass) +
                                  " G=" + std::to_string(c.generate);
        switch (c.expected) {
            case Kind::Random:
                EXPECT_EQ(password.size(), 6) << where;
                EXPECT_NE(password, MakePassword(settings, 6)) << where;
                break;
            case Kind::Empty:
                EXPECT_TRUE(password.isEmpty()) << where;
                break;
            case Kind::Common:
                EXPECT_EQ(password, QStringLiteral("station-common")) << where;
                break;
        }
    }
    EXPECT_EQ(SessionSettings{}.CommonPassword, QStringLiteral("mervoxal"));
}

TEST(MakePassword, DrawsUniformlyFromThe53Characters) {
    SessionSettings settings;
    settings.ShowDownloadInfo = true;
    settings.GeneratePassword = 1;
    const QString table = QString::fromLatin1(kPasswordCharacters);
    ASSERT_EQ(table.size(), 53);
    std::map<QChar, int> counts;
    std::set<QString> distinct;
    for (int i = 0; i < 10000; ++i) {
        const QString password = MakePassword(settings, 6);
        ASSERT_EQ(password.size(), 6);
        distinct.insert(password);
        for (QChar c : password) {
            ASSERT_FALSE(kExcluded.contains(c)) << "excluded letter drawn";
            ASSERT_TRUE(table.contains(c));
            ++counts[c];
        }
    }
    EXPECT_GT(distinct.size(), 9990u);
    // 60,000 draws: about 1,132 per character; a clock-seeded or biased draw is far off.
    ASSERT_EQ(counts.size(), 53u);
    for (const auto& [character, count] : counts) {
        EXPECT_GT(count, 950) << QString(character).toStdString();
        EXPECT_LT(count, 1320) << QString(character).toStdString();
    }
}

TEST(BaseName, CutsAtTheLastDotOfTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/scan.001.dcm", "scan.001"}, {"/data/README", "README"}, {"/dir.d/README", "README"},
        {"C:\\images\\a.dcm", "a"},         {"/data/.hidden", ""},      {"a.", "a"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(baseNameOf(QString::fromLatin1(path)), QString::fromLatin1(expected)) << path;
    }
}

TEST_F(PackageBuilderTest, PacksAnonymizedCopiesThatUnzipOpensWithThePassword) {
    session->setMakeCAEFiles(true);
    const QString first = image(QStringLiteral("one.dcm"), 1);
    const QString second = image(QStringLiteral("two.dcm"), 2);
    const QByteArray firstBytes = test::readAll(first);
    QString name;
    EXPECT_EQ(session->AddFileToZip(first, &name), 0);
    EXPECT_EQ(session->AddFileToZip(second), 0);

    const QStringList list = session->packageList();
    ASSERT_EQ(list.size(), 4);
    const QString copy = list.at(0);
    EXPECT_TRUE(copy.startsWith(home.path(QStringLiteral("Temp/")))) << copy.toStdString();
    EXPECT_EQ(name, QFileInfo(copy).completeBaseName());
    EXPECT_EQ(list.at(1), home.path(name + QStringLiteral(".cae")));
    EXPECT_EQ(test::readAll(list.at(1)), QByteArray("VIEWER_AE"));

    home.writeFile(QStringLiteral("tmp.zip"), "left over from a run that failed");
    events.clear();
    ASSERT_TRUE(session->PrepareFile());
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_EQ(test::readAll(first), firstBytes);

    const QString password = session->ZipFilePassword();
    EXPECT_EQ(password.size(), 6);
    EXPECT_EQ(session->FileNameToSend(), MD5File(packagePath()));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("tmp.zip"))));

    // Debug texts and zip progress, in order and on the session's thread.
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first(), QStringLiteral("debug:Added file  to zipped package"));
    EXPECT_EQ(events.last(), QStringLiteral("debug:Preparefile return val = True"));
    int zipEvents = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).startsWith(QStringLiteral("zip:1:"))) {
            ++zipEvents;
            ASSERT_LT(i + 1, events.size());
            EXPECT_EQ(events.at(i + 1), QStringLiteral("debug:") + events.at(i).mid(6));
        }
    }
    EXPECT_GE(zipEvents, 4);
    EXPECT_TRUE(onSessionThread);

    EXPECT_NE(
        runUnzip(packagePath(), QStringLiteral("wrong!"), home.scratch() + QStringLiteral("/bad"))
            .exitCode,
        0);
    const Unzipped opened =
        runUnzip(packagePath(), password, home.scratch() + QStringLiteral("/out"));
    ASSERT_EQ(opened.exitCode, 0);
    QStringList expected;
    for (const QString& entry : list) {
        expected << QFileInfo(entry).fileName();
        EXPECT_EQ(test::readAll(QDir(opened.folder).filePath(QFileInfo(entry).fileName())),
                  test::readAll(entry))
            << QFileInfo(entry).fileName().toStdString();
    }
    expected.sort();
    EXPECT_EQ(QDir(opened.folder).entryList(QDir::Files, QDir::Name), expected);

    session->ClearTempFiles();
    QFile::setPermissions(home.writeFile(QStringLiteral("locked.cae"), "x"),
                          QFileDevice::ReadOwner);
    session->ClearTempFiles();
    EXPECT_TRUE(QDir(home.home()).entryList({QStringLiteral("*.cae")}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(home.path(QStringLiteral("Temp"))).entryList(QDir::Files).size(), 2);
}

TEST_F(PackageBuilderTest, PasswordSettingsDecideTheEncryption) {
    struct Case {
        const char* name;
        bool showInfo;
        qint32 generate;
        QString expectedPassword;  // null: a random one
    };
    const Case cases[] = {
        {"no password", true, 0, QString(QLatin1String(""))},
        {"common password", false, 1, QStringLiteral("mervoxal")},
    };
    session->setNotAnonymize(true);
    int run = 0;
    for (const Case& c : cases) {
        session->setShowDownlodInfo(c.showInfo);
        session->setGeneratePassword(c.generate);
        session->ClearFileSpecs();
        // The file handed to PrepareFile itself is added before the run.
        ASSERT_TRUE(
            session->PrepareFile(plainFile(QStringLiteral("note%1.txt").arg(run++), c.name)))
            << c.name;
        EXPECT_EQ(session->packageList().size(), 1);
        EXPECT_EQ(session->ZipFilePassword(), c.expectedPassword) << c.name;
        const QString out = home.scratch() + QStringLiteral("/case%1").arg(run);
        if (c.expectedPassword.isEmpty()) {
            EXPECT_EQ(runUnzip(packagePath(), QString(), out).exitCode, 0) << c.name;
        } else {
            EXPECT_NE(runUnzip(packagePath(), QStringLiteral("other"), out).exitCode, 0) << c.name;
            EXPECT_EQ(runUnzip(packagePath(), c.expectedPassword, out).exitCode, 0) << c.name;
        }
    }
}

TEST_F(PackageBuilderTest, SameBaseNameSharesOneCompanionListedTwice) {
    session->setNotAnonymize(true);
    session->setMakeCAEFiles(true);
    const QString dcm = plainFile(QStringLiteral("a.dcm"), "image");
    const QString txt = plainFile(QStringLiteral("a.txt"), "text");
    QString name;
    session->AddFileToZip(dcm, &name);
    EXPECT_EQ(name, QStringLiteral("a"));
    session->AddFileToZip(txt);
    const QString companion = home.path(QStringLiteral("a.cae"));
    EXPECT_EQ(session->packageList(), (QStringList{dcm, companion, txt, companion}));
    EXPECT_EQ(test::readAll(companion), QByteArray("VIEWER_AEVIEWER_AE"));

    // The package holds the companion once.
    ASSERT_TRUE(session->PrepareFile());
    const Unzipped opened = runUnzip(packagePath(), session->ZipFilePassword(),
                                     home.scratch() + QStringLiteral("/out"));
    ASSERT_EQ(opened.exitCode, 0);
    EXPECT_EQ(
        QDir(opened.folder).entryList(QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("a.cae"), QStringLiteral("a.dcm"), QStringLiteral("a.txt")}));
}

TEST_F(PackageBuilderTest, EmptyListFailsWithTheGeneralErrorBox) {
    EXPECT_FALSE(session->PrepareFile());
    ASSERT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(generalErrors().first().startsWith(QStringLiteral("Error ")))
        << generalErrors().first().toStdString();
    EXPECT_EQ(ui.calls.at(0).title, QStringLiteral("Quillbox"));
}

TEST_F(PackageBuilderTest, AnImageThatCannotBeAnonymizedStopsThePackage) {
    session->AddFileToZip(image(QStringLiteral("good.dcm")));
    events.clear();
    session->AddFileToZip(plainFile(QStringLiteral("broken.dcm"), "not an image at all"));
    EXPECT_EQ(session->packageList().size(), 2);
    EXPECT_EQ(session->packageList().at(1), QString());
    EXPECT_TRUE(events.contains(QStringLiteral("debug:File  added.")));

    EXPECT_FALSE(session->PrepareFile());
    const std::vector<QString> texts = ui.messageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.at(0), QStringLiteral("Problem converting image to anonymous"));
    EXPECT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(QDir(home.home()).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
}

TEST_F(PackageBuilderTest, SamePackageTwiceFailsAtTheMove) {
    session->setNotAnonymize(true);
    session->setShowDownlodInfo(true);
    session->setGeneratePassword(0);  // no random password: the same bytes give the same name
    session->AddFileToZip(plainFile(QStringLiteral("same.txt"), "same content"));
    ASSERT_TRUE(session->PrepareFile());
    const QString first = session->FileNameToSend();
    EXPECT_FALSE(session->PrepareFile());
    EXPECT_EQ(session->FileNameToSend(), first);
    ASSERT_EQ(generalErrors().size(), 1);
    EXPECT_TRUE(
        generalErrors().first().startsWith(QStringLiteral("Error 58 (File already exists")));
}

}  // namespace
}  // namespace quillbox
