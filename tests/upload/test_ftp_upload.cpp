#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>
#include <utility>
#include <vector>

#include "core/SessionContext.h"
#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/SessionKit.h"
#include "kit/TempHome.h"
#include "upload/DownloadMessage.h"
#include "upload/FtpUpload.h"

namespace quillbox {
namespace {

using test::FtpServer;
using Kind = test::ScriptedInteraction::Kind;
using Progress = std::vector<std::pair<qint32, qint32>>;

// One station sending to one real server: the session's values, a scripted person, and
// what the upload reported.
struct Station : SessionEvents {
    test::TempHome home;
    FtpServer server;
    test::ScriptedInteraction ui;
    ProgramPaths paths{home.home()};
    SessionSettings settings;
    SessionValues values;
    SettingsStore store{paths};
    QStringList debug;
    SessionLog log{paths, [] { return 0; }, [this](const QString& m) { debug << m; }};
    Progress progress;
    int listsCleared = 0;
    QString lastMessage;

    explicit Station(FtpServer::Options options = {}) : server(std::move(options)) {
        values.FTPAddress = QStringLiteral("127.0.0.1");
        values.FTPPort = server.port();
        values.UserName = QString::fromLatin1(FtpServer::kUser);
        values.UserPass = QString::fromLatin1(FtpServer::kPassword);
        values.FTPUploadDir = QStringLiteral("upload");
        values.WWWToDownload = QStringLiteral("http://files.example.org/upload");
        values.ZipFilePassword = QStringLiteral("Ab3xYz");
        values.MessageSubject = QStringLiteral("Images");
        settings.UserID = QStringLiteral("a.b@x");
        settings.ShowDownloadInfo = true;
    }

    void raiseSendProgress(qint32 current, qint32 total) override {
        progress.emplace_back(current, total);
    }
    void raiseZipProgress(qint32, const QString&) override {}

    // A package of `size` bytes where PrepareFile would leave it.
    QByteArray package(qsizetype size, const QString& name = QStringLiteral("0cc175b9c0f1b6a8")) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i) {
            bytes[i] = char((i * 131) ^ (i >> 8));
        }
        values.FileNameToSend = name;
        home.writeFile(name + QStringLiteral(".zip"), bytes);
        return bytes;
    }
    QString localPackage() const {
        return home.path(values.FileNameToSend + QStringLiteral(".zip"));
    }
    QString remote(const QString& relative) const { return server.root() + u'/' + relative; }

    qint32 send() {
        FtpUpload::Hooks hooks{[this] { ++listsCleared; }, &lastMessage};
        return FtpUpload(SessionContext{paths, settings, values, store, log, ui, *this}, hooks)
            .SendFile();
    }
};

TEST(FtpUpload, UserIDToDirName) {
    const std::pair<const char*, const char*> cases[] = {
        {"j.o'n+x,y@h", "j_o_n_x_y_AT_h"},
        {"a.b@x", "a_b_AT_x"},
        {"A@B@c.D", "A_AT_B_AT_c_D"},
        {"plain-name_1", "plain-name_1"},
        {"", ""},
    };
    for (const auto& [id, dir] : cases) {
        EXPECT_EQ(UserIDToDirName(QString::fromUtf8(id)), QString::fromUtf8(dir)) << id;
    }
}

TEST(FtpUpload, PortRules) {
    EXPECT_EQ(ftpPortFromSetting(0), 21);
    EXPECT_EQ(ftpPortFromSetting(1), 1);
    EXPECT_EQ(ftpPortFromSetting(32768), 32768);
    EXPECT_EQ(ftpPortFromSetting(65535), 65535);
    for (const qint32 bad : {-1, 65536, 70000}) {
        try {
            ftpPortFromSetting(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const SessionFailure& failure) {
            EXPECT_EQ(failure.error().number, errors::kOverflow);
            EXPECT_TRUE(failure.error().description.contains(QString::number(bad)));
            EXPECT_TRUE(failure.error().description.contains(QStringLiteral("1 and 65535")));
        }
    }
}

TEST(FtpUpload, SendsIntoTheUploadDirectoryWithTheBlockProgressTable) {
    const struct Case {
        qsizetype size;
        Progress progress;
    } cases[] = {
        {25050, {{10000, 25050}, {20000, 25050}, {25050, 25050}}},
        {10000, {{10000, 10000}}},
        {300, {}},
        {250000, {}},  // filled below: every 10,000 bytes, no partial block
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.size);
        if (c.size == 250000) {
            for (qint32 n = 10000; n <= 250000; n += 10000) {
                c.progress.emplace_back(n, 250000);
            }
        }
        Station station;
        const QByteArray bytes = station.package(c.size);
        ASSERT_EQ(station.send(), 0) << station.ui.messageTexts().size();

        // The upload directory was a single missing level: created.
        const QString remote = station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"));
        EXPECT_EQ(test::readAll(remote), bytes);
        EXPECT_EQ(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files),
                  QStringList{QStringLiteral("0cc175b9c0f1b6a8.zip")});
        EXPECT_EQ(station.progress, c.progress);
        EXPECT_FALSE(QFile::exists(station.localPackage()));
        EXPECT_EQ(station.listsCleared, 1);
        EXPECT_EQ(station.settings.RecipientDirPath, QString());
        EXPECT_TRUE(station.ui.callsOf(Kind::Message).empty());
        EXPECT_TRUE(station.ui.callsOf(Kind::Login).empty());

        const QStringList expectedLog{
            QStringLiteral("Internet connection open ("), QStringLiteral("Server connected ("),
            QStringLiteral("Sent file of ") + QString::number(c.size) + QStringLiteral(" bytes"),
            QStringLiteral("Closing FTP session."), QStringLiteral("Removing temporary file(s).")};
        ASSERT_EQ(station.debug.size(), expectedLog.size())
            << station.debug.join(u'|').toStdString();
        for (qsizetype i = 0; i < expectedLog.size(); ++i) {
            EXPECT_TRUE(station.debug.at(i).startsWith(expectedLog.at(i)));
        }

        // The download message, shown in the box because mail is off.
        const auto shown = station.ui.callsOf(Kind::DownloadInfo);
        ASSERT_EQ(shown.size(), 1u);
        // The composed message keeps its escapes; the person reads real line breaks.
        EXPECT_TRUE(station.lastMessage.contains(
            QStringLiteral("%0D%0Ahttp://files.example.org/upload/0cc175b9c0f1b6a8.zip %0D%0A")));
        EXPECT_TRUE(shown.front().text.contains(
            QStringLiteral("\r\nhttp://files.example.org/upload/0cc175b9c0f1b6a8.zip \r\n")))
            << shown.front().text.toStdString();
        EXPECT_FALSE(shown.front().text.contains(QStringLiteral("%0D%0A")));
    }
}

TEST(FtpUpload, AddressBookSendsIntoRecipientAndSenderFolders) {
    const struct Case {
        const char* what;
        QString userId;
        std::optional<QString> answer;
        QString firstCreated;  // the first directory asked for, as sent
        QString folder;        // where the package lands on disk
        QString receipient;
        QByteArray book;  // AddressBook.dat afterwards
    } cases[] = {
        {"picked c@y", QStringLiteral("a.b@x"), QStringLiteral("c@y"),
         QStringLiteral("upload/c_AT_y"), QStringLiteral("upload/c_AT_y/a_b_AT_x"),
         QStringLiteral("c@y"), "c@y\r\n"},
        {"sender and recipient with . @ + , '", QStringLiteral("j.o'n+x,y@h"),
         QStringLiteral("d.e+f@g.h"), QStringLiteral("upload/d_e_f_AT_g_h"),
         QStringLiteral("upload/d_e_f_AT_g_h/j_o_n_x_y_AT_h"), QStringLiteral("d.e+f@g.h"),
         "d.e+f@g.h\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station station;
        station.settings.ShowAddressBook = true;
        station.settings.UserID = c.userId;
        station.settings.Receipient = QStringLiteral("someone@before");
        QDir(station.server.root()).mkpath(QStringLiteral("upload"));
        station.ui.recipientAnswers.push_back(c.answer);
        const QByteArray bytes = station.package(1234);
        ASSERT_EQ(station.send(), 0);

        EXPECT_EQ(test::readAll(station.remote(c.folder + QStringLiteral("/0cc175b9c0f1b6a8.zip"))),
                  bytes);
        EXPECT_EQ(station.settings.Receipient, c.receipient);
        // The recipient's folder, "/", the sender's folder (the first part empty for an
        // empty address).
        EXPECT_EQ(station.settings.RecipientDirPath,
                  UserIDToDirName(c.receipient) + u'/' + c.folder.section(u'/', -1));
        EXPECT_EQ(test::readAll(station.home.path(QStringLiteral("AddressBook.dat"))), c.book);
        const QStringList mkd = station.server.commands().filter(QStringLiteral("MKD "));
        const QString dir = QStringLiteral("upload/") + station.settings.RecipientDirPath;
        EXPECT_EQ(mkd, (QStringList{QStringLiteral("MKD ") + c.firstCreated,
                                    QStringLiteral("MKD ") + dir}));
        EXPECT_TRUE(station.server.commands().contains(QStringLiteral("CWD ") + dir));
        // The download link names the recipient and sender folders.
        EXPECT_TRUE(station.lastMessage.contains(QStringLiteral("http://files.example.org/upload") +
                                                 station.settings.RecipientDirPath +
                                                 QStringLiteral("/0cc175b9c0f1b6a8.zip ")));
    }
}

TEST(FtpUpload, AnAddressBookClosedWithoutARecipientSendsNothingAnywhere) {
    const struct Case {
        const char* what;
        std::optional<QString> answer;
    } cases[] = {
        {"closed without OK", std::nullopt},
        {"empty address", QString()},
        {"only blanks", QStringLiteral("  ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station station;
        station.settings.ShowAddressBook = true;
        QDir(station.server.root()).mkpath(QStringLiteral("upload"));
        station.ui.recipientAnswers.push_back(c.answer);
        station.package(1234);
        EXPECT_EQ(station.send(), -1);

        // Neither the sender's own folder nor any other received a package.
        EXPECT_EQ(test::filesBelow(station.server.root()), QStringList());
        for (const QString& command : station.server.commands()) {
            EXPECT_FALSE(command.startsWith(QStringLiteral("MKD")) ||
                         command.startsWith(QStringLiteral("STOR")))
                << command.toStdString();
        }
        EXPECT_EQ(test::readAll(station.home.path(QStringLiteral("AddressBook.dat"))), "");
        const std::vector<QString> messages = station.ui.messageTexts();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages.front().contains(QStringLiteral("no recipient")))
            << messages.front().toStdString();
        EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    }
}

TEST(FtpUpload, AFolderTheServerWillNotEnterFailsTheUploadAndStoresNothing) {
    const struct Case {
        const char* what;
        QString uploadDir;
        std::optional<QString> recipient;  // nullopt: address book off
        QStringList existing;              // folders on the server beforehand
        QStringList denied;                // folders the server refuses to enter
        QString refused;                   // the folder the box names
    } cases[] = {
        {"upload folder missing, address book on",
         QStringLiteral("upload"),
         QStringLiteral("c@y"),
         {},
         {},
         QStringLiteral("upload/c_AT_y/a_b_AT_x")},
        {"upload folder two levels missing",
         QStringLiteral("missing/upload"),
         std::nullopt,
         {},
         {},
         QStringLiteral("missing/upload")},
        {"address with a slash",
         QStringLiteral("upload"),
         QStringLiteral("a/b"),
         {QStringLiteral("upload")},
         {},
         QStringLiteral("upload/a/b/a_b_AT_x")},
        {"absolute address",
         QStringLiteral("upload"),
         QStringLiteral("/abs/path"),
         {QStringLiteral("upload")},
         {},
         QStringLiteral("upload//abs/path/a_b_AT_x")},
        {"address climbing out",
         QStringLiteral("upload"),
         QStringLiteral("../../outside"),
         {QStringLiteral("upload")},
         {},
         QStringLiteral("upload/__/__/outside/a_b_AT_x")},
        {"upload folder that cannot be entered",
         QStringLiteral("upload"),
         std::nullopt,
         {QStringLiteral("upload")},
         {QStringLiteral("upload")},
         QStringLiteral("upload")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer::Options options;
        options.deniedFolders = c.denied;
        Station station(options);
        for (const QString& folder : c.existing) {
            QDir(station.server.root()).mkpath(folder);
        }
        station.values.FTPUploadDir = c.uploadDir;
        if (c.recipient) {
            station.settings.ShowAddressBook = true;
            station.ui.recipientAnswers.push_back(*c.recipient);
        }
        station.package(25050);
        EXPECT_EQ(station.send(), -1);

        const auto boxes = station.ui.callsOf(Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front().title, QStringLiteral("VuzuvoRed"));
        EXPECT_TRUE(boxes.front().text.startsWith(
            QStringLiteral("FtpSetCurrentDirectory error code: 550 Message: ")))
            << boxes.front().text.toStdString();
        EXPECT_TRUE(boxes.front().text.contains(c.refused)) << boxes.front().text.toStdString();
        EXPECT_EQ(test::filesBelow(station.server.root()), QStringList());
        EXPECT_FALSE(station.server.commands().join(u' ').contains(QStringLiteral("STOR")));
        // A failure tells nobody but changes no setting.
        EXPECT_TRUE(station.settings.ShowDownloadInfo);
        EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
        EXPECT_FALSE(station.debug.join(u' ').contains(QStringLiteral("Sent file of")));
        EXPECT_FALSE(QFile::exists(station.localPackage()));
        // Nothing was created outside the upload folder either.
        EXPECT_EQ(QDir(station.server.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  c.existing.isEmpty() ? QStringList() : QStringList{QStringLiteral("upload")});
    }
}

TEST(FtpUpload, AskedLoginIsUsedAndAnEmptyUserIsNotAsked) {
    Station station;
    station.values.UserPass.clear();
    station.ui.loginAnswers.push_back(
        {QString::fromLatin1(FtpServer::kUser), QString::fromLatin1(FtpServer::kPassword), false});
    const QByteArray bytes = station.package(500);
    EXPECT_EQ(station.send(), 0);
    const auto login = station.ui.callsOf(Kind::Login);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login.front().list, (QStringList{QString::fromLatin1(FtpServer::kUser), QString()}));
    EXPECT_EQ(station.values.UserPass, QString::fromLatin1(FtpServer::kPassword));

    Station anonymous;
    anonymous.values.UserName.clear();
    anonymous.values.UserPass.clear();
    anonymous.package(500);
    EXPECT_EQ(anonymous.send(), -1);
    EXPECT_TRUE(anonymous.ui.callsOf(Kind::Login).empty());
}

TEST(FtpUpload, AWrongPasswordOffersTheLoginAgainBeforeTheAddressBook) {
    const QString right = QString::fromLatin1(FtpServer::kPassword);
    const QString user = QString::fromLatin1(FtpServer::kUser);
    const struct Case {
        const char* what;
        std::vector<LoginAnswer> answers;  // the person at each offer
        int offers;                        // login dialogs shown
        bool sent;
    } cases[] = {
        {"right on the second offer",
         {{user, QStringLiteral("wrong"), true}, {user, right, true}},
         2,
         true},
        {"wrong three times",
         {{user, QStringLiteral("w1"), true},
          {user, QStringLiteral("w2"), true},
          {user, QStringLiteral("w3"), true}},
         3,
         false},
        {"cancelled", {{user, right, false}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station station;
        station.values.UserPass = QStringLiteral("typo");
        station.settings.ShowAddressBook = true;
        QDir(station.server.root()).mkpath(QStringLiteral("upload"));
        for (const LoginAnswer& answer : c.answers) {
            station.ui.loginAnswers.push_back(answer);
        }
        station.ui.recipientAnswers.push_back(QStringLiteral("c@y"));
        station.package(700);
        EXPECT_EQ(station.send(), c.sent ? 0 : -1);

        const auto logins = station.ui.callsOf(Kind::Login);
        ASSERT_EQ(int(logins.size()), c.offers);
        // Each offer names the user and leaves the password to be typed.
        EXPECT_EQ(logins.back().list, (QStringList{user, QString()}));
        EXPECT_EQ(station.ui.callsOf(Kind::Recipient).size(), c.sent ? 1u : 0u);
        EXPECT_EQ(station.debug.filter(QStringLiteral("Server connected")).size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_TRUE(station.ui.callsOf(Kind::Message).empty());
            continue;
        }
        const auto boxes = station.ui.callsOf(Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes.front().title.isEmpty());  // the program's title
        EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("refused the user name or "
                                                               "password of ") +
                                                user))
            << boxes.front().text.toStdString();
        EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("530")));
        EXPECT_FALSE(station.server.commands().join(u' ').contains(QStringLiteral("STOR")));
    }
}

TEST(FtpUpload, RefusedOpenShowsTheFtpBoxAndStillDeletesThePackage) {
    const struct Case {
        const char* what;
        const char* user;
        const char* password;
        int code;
    } cases[] = {
        {"read-only account", FtpServer::kReader, FtpServer::kReaderPassword, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station station;
        // The folder exists: the reader may enter it, but not store there.
        QDir(station.server.root()).mkpath(QStringLiteral("upload"));
        station.values.UserName = QString::fromLatin1(c.user);
        station.values.UserPass = QString::fromLatin1(c.password);
        station.package(25050);
        EXPECT_EQ(station.send(), -1);

        const auto boxes = station.ui.callsOf(Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front().title, QStringLiteral("VuzuvoRed"));
        EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("FtpOpenFile error code: ") +
                                                  QString::number(c.code) +
                                                  QStringLiteral(" Message: ")))
            << boxes.front().text.toStdString();
        EXPECT_FALSE(boxes.front().text.contains(QString::fromLatin1(c.password)));
        // A failure tells nobody but changes no setting.
        EXPECT_TRUE(station.settings.ShowDownloadInfo);
        EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
        EXPECT_FALSE(QFile::exists(station.localPackage()));
        EXPECT_EQ(station.listsCleared, 1);
        EXPECT_TRUE(station.progress.empty());
        EXPECT_FALSE(QFile::exists(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))));
    }
}

TEST(FtpUpload, ServerStoppedMidUploadLeavesNothingUnderTheFinalName) {
    Station station;
    station.package(48 * 1024 * 1024);
    // Stop the server at the first progress event: the transfer is under way.
    struct StopOnProgress : SessionEvents {
        Station& s;
        explicit StopOnProgress(Station& st) : s(st) {}
        void raiseSendProgress(qint32 c, qint32 t) override {
            s.raiseSendProgress(c, t);
            s.server.stop();
        }
        void raiseZipProgress(qint32, const QString&) override {}
    } events(station);
    FtpUpload::Hooks hooks{[&] { ++station.listsCleared; }, &station.lastMessage};
    const qint32 result = FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                                   station.store, station.log, station.ui, events},
                                    hooks)
                              .SendFile();
    EXPECT_EQ(result, -1);
    // Three retries with growing pauses, one trace line each, before the box.
    const QStringList retries = station.debug.filter(QStringLiteral("; retry "));
    ASSERT_EQ(retries.size(), 3) << station.debug.join(u'\n').toStdString();
    EXPECT_TRUE(retries.at(0).endsWith(QStringLiteral("retry 1 of 3 in 1 s")));
    EXPECT_TRUE(retries.at(1).endsWith(QStringLiteral("retry 2 of 3 in 2 s")));
    EXPECT_TRUE(retries.at(2).endsWith(QStringLiteral("retry 3 of 3 in 4 s")));
    const auto boxes = station.ui.callsOf(Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("InternetWriteFile error code: ")))
        << boxes.front().text.toStdString();
    EXPECT_EQ(boxes.front().title, QStringLiteral("VuzuvoRed"));
    EXPECT_FALSE(station.progress.empty());
    EXPECT_FALSE(QFile::exists(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))));
    EXPECT_FALSE(QFile::exists(station.localPackage()));
    // A failure tells nobody but changes no setting.
    EXPECT_TRUE(station.settings.ShowDownloadInfo);
    EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
}

TEST(FtpUpload, AFailureOutsideFtpMidUploadTidiesTheServerAndTakesTheGeneralBox) {
    Station station;
    station.package(8 * 1000 * 1000);
    struct FailingWindow : SessionEvents {
        void raiseSendProgress(qint32, qint32) override {
            throw SessionFailure(makeError(errors::kDeviceIoError, QStringLiteral("window")));
        }
        void raiseZipProgress(qint32, const QString&) override {}
    } events;
    const qint32 result = FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                                   station.store, station.log, station.ui, events},
                                    {})
                              .SendFile();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(station.ui.messageTexts(),
              std::vector<QString>{QStringLiteral("Error 57 (Device I/O error: window) in "
                                                  "procedure SendFile of Class Module clsMain")});
    EXPECT_TRUE(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(station.settings.ShowDownloadInfo);
}

TEST(FtpUpload, OtherFailuresTakeTheGeneralErrorBox) {
    {
        SCOPED_TRACE("missing package");
        Station station;
        station.values.FileNameToSend = QStringLiteral("nothere");
        EXPECT_EQ(station.send(), -1);
        const auto boxes = station.ui.callsOf(Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("Error 53 (File not found")));
        EXPECT_TRUE(boxes.front().text.endsWith(
            QStringLiteral(") in procedure SendFile of Class Module clsMain")));
        EXPECT_TRUE(station.settings.ShowDownloadInfo);
        EXPECT_EQ(station.listsCleared, 0);
        EXPECT_FALSE(station.server.commands().join(u' ').contains(QStringLiteral("STOR")));
    }
    {
        SCOPED_TRACE("port 70000");
        Station station;
        station.values.FTPPort = 70000;
        station.package(100);
        EXPECT_EQ(station.send(), -1);
        const auto boxes = station.ui.callsOf(Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("Error 6 (Overflow")));
        EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("70000")));
        EXPECT_TRUE(station.server.commands().isEmpty());
    }
}

// A server that refuses renaming gets the package again under its final name. When that
// second store fails too, the send fails: no download message, and neither the package nor
// its temporary copy stays on the server.
TEST(FtpUpload, RefusedRenameSendsAgainUnderTheFinalName) {
    for (const bool secondStoreFails : {false, true}) {
        SCOPED_TRACE(secondStoreFails ? "the second store fails" : "the second store succeeds");
        FtpServer::Options options;
        options.offerRename = false;
        options.failSecondStor = secondStoreFails;
        Station station(options);
        const QByteArray bytes = station.package(123456);
        EXPECT_EQ(station.send(), secondStoreFails ? -1 : 0);
        EXPECT_EQ(station.debug.filter(QStringLiteral("Server refused renaming")).size(), 1);
        const QStringList onServer =
            QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files | QDir::Hidden);
        if (secondStoreFails) {
            EXPECT_TRUE(onServer.isEmpty()) << onServer.join(u' ').toStdString();
            EXPECT_EQ(station.ui.callsOf(Kind::Message).size(), 1u);
            EXPECT_TRUE(station.lastMessage.isEmpty());
            // The failure tells nobody, and changes no setting.
            EXPECT_TRUE(station.settings.ShowDownloadInfo);
        } else {
            EXPECT_EQ(onServer, QStringList{QStringLiteral("0cc175b9c0f1b6a8.zip")});
            EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))),
                      bytes);
            EXPECT_EQ(station.progress.back(), std::make_pair(qint32(123456), qint32(123456)));
        }
    }
}

TEST(FtpUpload, MailClientGetsRecipientSubjectAndBodyUnchanged) {
    Station station;
    station.settings.AutoMail = true;
    station.settings.Receipient = QStringLiteral("c+d@y.org");
    station.values.MessageSubject = QStringLiteral("Study & more #1 = 100%");
    station.values.ZipFilePassword = QStringLiteral("p+&#%=%20");
    station.package(100);
    ASSERT_EQ(station.send(), 0);
    EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    EXPECT_TRUE(station.debug.contains(QStringLiteral("Attempting to open Email client window.")));
    const auto mail = station.ui.callsOf(Kind::Mail);
    ASSERT_EQ(mail.size(), 1u);

    const QUrl url(mail.front().text, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("c+d@y.org"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Study & more #1 = 100%"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith(QStringLiteral(
        "File can be downloaded from:  \r\nhttp://files.example.org/upload/0cc175b9c0f1b6a8.zip "
        "\r\nThe password to unzip the file is: p+&#%=%20\r\n")))
        << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("%0D%0A")));
    EXPECT_EQ(station.lastMessage, FormatDownloadMsg(downloadMessageParts(SessionContext{
                                       station.paths, station.settings, station.values,
                                       station.store, station.log, station.ui, station})));
}

TEST(FtpUpload, AMailClientThatCannotOpenEndsInTheGeneralBoxAfterTheSend) {
    struct NoMailClient : test::ScriptedInteraction {
        void openMailClient(const QString&) override {
            throw SessionFailure(
                makeError(errors::kFileNotFound, QStringLiteral("no mail client")));
        }
    };
    Station station;
    NoMailClient ui;
    station.settings.AutoMail = true;
    const QByteArray bytes = station.package(100);
    FtpUpload::Hooks hooks{[&] { ++station.listsCleared; }, &station.lastMessage};
    const qint32 result = FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                                   station.store, station.log, ui, station},
                                    hooks)
                              .SendFile();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    ASSERT_EQ(ui.messageTexts().size(), 1u);
    EXPECT_EQ(ui.messageTexts().front(),
              QStringLiteral("Error 53 (File not found: no mail client) in procedure SendFile of "
                             "Class Module clsMain"));
    EXPECT_EQ(station.listsCleared, 1);
}

TEST(FtpUpload, KeepsPumpingEventsWhileTheServerIsSilent) {
    // The person at the window: while the transfer runs, the server goes silent for 300 ms
    // (frozen, then thawed); the window must still get its events, at most every 20 ms.
    struct Window : test::ScriptedInteraction {
        FtpServer* server = nullptr;
        bool sending = false;
        QElapsedTimer frozen;
        int pumpsWhileFrozen = 0;
        void processEvents() override {
            ScriptedInteraction::processEvents();
            if (!sending) {
                return;
            }
            if (!frozen.isValid()) {
                server->pause();
                frozen.start();
            } else if (frozen.elapsed() < 300) {
                ++pumpsWhileFrozen;
            } else {
                server->resume();
                sending = false;
            }
        }
    };
    Station station;
    Window window;
    window.server = &station.server;
    struct StartOnProgress : SessionEvents {
        Station& s;
        Window& w;
        StartOnProgress(Station& st, Window& wi) : s(st), w(wi) {}
        void raiseSendProgress(qint32 c, qint32 t) override {
            s.raiseSendProgress(c, t);
            if (!w.frozen.isValid()) {
                w.sending = true;
            }
        }
        void raiseZipProgress(qint32, const QString&) override {}
    } events(station, window);
    const QByteArray bytes = station.package(64 * 1000 * 1000 + 50);
    FtpUpload::Hooks hooks{[&] { ++station.listsCleared; }, &station.lastMessage};
    ASSERT_EQ(FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                       station.store, station.log, window, events},
                        hooks)
                  .SendFile(),
              0);
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    EXPECT_GE(window.pumpsWhileFrozen, 5);
    EXPECT_LE(window.pumpsWhileFrozen, 300 / 20 + 1);
    EXPECT_EQ(station.progress.size(), 6401u);  // every 10,000 bytes, then the partial block
}

TEST(FtpUpload, NoMessageAndNoMailWhenDownloadInfoIsOff) {
    Station station;
    station.settings.ShowDownloadInfo = false;
    station.settings.AutoMail = true;
    station.package(100);
    ASSERT_EQ(station.send(), 0);
    EXPECT_TRUE(station.ui.callsOf(Kind::Mail).empty());
    EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    EXPECT_TRUE(station.lastMessage.isEmpty());
}

TEST(FtpUpload, SecurityAndRetriesComeFromTheSettingsFile) {
    const struct Case {
        const char* lines;                    // the keys as the settings file holds them
        std::optional<FtpSecurity> security;  // nullopt: refused
        int retries;
    } cases[] = {
        {"", FtpSecurity::None, 3},
        {"FTPSecurity=None\r\nTransferRetries=0\r\n", FtpSecurity::None, 0},
        {"FTPSecurity=explicit\r\nTransferRetries=5\r\n", FtpSecurity::Explicit, 5},
        {"FTPSecurity=ExplicitTrustOnFirstUse\r\n", FtpSecurity::ExplicitTrustOnFirstUse, 3},
        {"FTPSecurity=\r\nTransferRetries=\r\n", FtpSecurity::None, 3},
        {"TransferRetries=many\r\n", FtpSecurity::None, 3},
        {"TransferRetries=-2\r\n", FtpSecurity::None, 0},
        {"FTPSecurity=Explict\r\n", std::nullopt, 3},
        {"FTPSecurity=TLS\r\n", std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::SessionKit kit;
        kit.home.writeFile(QStringLiteral("Quillbox.ini"),
                           QByteArray("[GENERAL]\r\nFTPAddress=127.0.0.1\r\n") + c.lines);
        kit.store.load(kit.settings, kit.values);
        const SessionContext context = kit.context();
        if (!c.security) {
            try {
                sessionLogin(context);
                ADD_FAILURE() << "accepted";
            } catch (const SessionFailure& failure) {
                EXPECT_EQ(failure.error().number, errors::kInvalidProcedureCall);
                EXPECT_TRUE(failure.error().description.contains(
                    QStringLiteral("None, Explicit, ExplicitTrustOnFirstUse")));
            }
            continue;
        }
        const FtpLogin login = sessionLogin(context);
        EXPECT_EQ(login.security, *c.security);
        EXPECT_EQ(login.transferRetries, c.retries);
    }
}

TEST(FtpUpload, TransportAndAccountComeFromTheSettingsFile) {
    const struct Case {
        const char* lines;
        std::optional<Transport> transport;  // nullopt: refused
        quint16 port;
        const char* user;
    } cases[] = {
        {"", Transport::Ftp, 21, "me@example.org"},
        {"TransferProtocol=sftp\r\n", Transport::Sftp, 22, "me@example.org"},
        {"TransferProtocol=SFTP\r\nFTPort=2222\r\nLoginName=radiology\r\n", Transport::Sftp, 2222,
         "radiology"},
        {"TransferProtocol=FTP\r\nLoginName=radiology\r\n", Transport::Ftp, 21, "radiology"},
        {"TransferProtocol=SSH\r\n", std::nullopt, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::SessionKit kit;
        kit.home.writeFile(
            QStringLiteral("Quillbox.ini"),
            QByteArray("[GENERAL]\r\nFTPAddress=127.0.0.1\r\nUser ID=me@example.org\r\n"
                       "SSHKeyFile=/keys/id_ed25519\r\n") +
                c.lines);
        kit.store.load(kit.settings, kit.values);
        const SessionContext context = kit.context();
        if (!c.transport) {
            try {
                sessionLogin(context);
                ADD_FAILURE() << "accepted";
            } catch (const SessionFailure& failure) {
                EXPECT_EQ(failure.error().number, errors::kInvalidProcedureCall);
                EXPECT_TRUE(failure.error().description.contains(QStringLiteral("FTP, SFTP")));
            }
            continue;
        }
        const FtpLogin login = sessionLogin(context);
        EXPECT_EQ(login.transport, *c.transport);
        EXPECT_EQ(login.port, c.port);
        EXPECT_EQ(login.user, QLatin1String(c.user));
        EXPECT_EQ(login.keyFile, QStringLiteral("/keys/id_ed25519"));
        // The User ID still names the folders, whatever the account.
        EXPECT_TRUE(userServerDirectory(context).endsWith(QStringLiteral("me_AT_example_org")));
    }
}

TEST(FtpUpload, SendsOverTlsTrustedOnFirstUse) {
    test::TlsCertificates certificates;
    FtpServer::Options options;
    options.tlsCertificate = certificates.selfSigned();
    Station station(options);
    station.values.FTPSecurity = QStringLiteral("ExplicitTrustOnFirstUse");
    const QByteArray bytes = station.package(250000);
    ASSERT_EQ(station.send(), 0) << station.ui.messageTexts().size();
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    EXPECT_EQ(station.server.commands().value(0), QStringLiteral("AUTH TLS"));
    EXPECT_EQ(station.progress.size(), 25u);
}

TEST(FtpUpload, AConnectionCutAtHalfIsResumedWithOneTraceLineAndOneProgress) {
    FtpServer::Options options;
    options.cutAfterBytes = 25 * 1000 * 1000;
    Station station(options);
    constexpr qint32 kSize = 50 * 1000 * 1000 + 50;
    const QByteArray bytes = station.package(kSize);
    ASSERT_EQ(station.send(), 0) << station.ui.messageTexts().size();

    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    EXPECT_EQ(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(
        station.server.commands().contains(QStringLiteral("APPE 0cc175b9c0f1b6a8.zip.part")));
    const QStringList retries = station.debug.filter(QStringLiteral("; retry "));
    ASSERT_EQ(retries.size(), 1);
    EXPECT_TRUE(retries.front().endsWith(QStringLiteral("retry 1 of 3 in 1 s")));
    // Every 10,000 bytes once and in order, as for an unbroken upload, then the last block.
    ASSERT_EQ(station.progress.size(), size_t(kSize / 10000 + 1));
    for (size_t i = 0; i + 1 < station.progress.size(); ++i) {
        ASSERT_EQ(station.progress[i], std::make_pair(qint32((i + 1) * 10000), kSize)) << i;
    }
    EXPECT_EQ(station.progress.back(), std::make_pair(kSize, kSize));
    EXPECT_TRUE(station.ui.callsOf(Kind::Message).empty());
}

TEST(FtpUpload, CancelStopsTheUploadRemovesItsPartAndTheNextSendWorks) {
    FtpServer::Options slow;
    slow.bytesPerSecond = 1000 * 1000;
    Station station(slow);
    const qsizetype size = 3 * 1000 * 1000;
    const QByteArray bytes = station.package(size);
    station.ui.cancelAtPump = 10;  // about 0.2 s into the transfer
    EXPECT_EQ(station.send(), -1);

    EXPECT_TRUE(station.debug.contains(QStringLiteral("Cancelled")));
    EXPECT_TRUE(station.ui.callsOf(Kind::Message).empty());
    EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    // The transfer stopped part of the way, and nothing of it stays on the server.
    const QStringList transfers = station.server.transfers();
    ASSERT_EQ(transfers.size(), 1);
    EXPECT_LT(transfers.front().section(u' ', 1, 1).toLongLong(), size);
    EXPECT_TRUE(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files).isEmpty());
    // The package waits for the next send, which goes through.
    EXPECT_TRUE(QFile::exists(station.localPackage()));
    EXPECT_EQ(station.listsCleared, 0);

    station.ui.cancelAtPump = -1;
    EXPECT_EQ(station.send(), 0);
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    EXPECT_EQ(station.listsCleared, 1);
}

}  // namespace
}  // namespace quillbox
