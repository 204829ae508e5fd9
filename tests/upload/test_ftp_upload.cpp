/*
 * Exercises the FTP upload end to end against a local test server held by a Station, whose send()
 * runs the upload and whose scripted interaction records each dialog, message box and mail call.
 * The first two tests check pure helpers: the user-ID-to-folder mapping and the port rule. The
 * rest check where the package lands, the progress table, the trace lines, the address book flow
 * and how the download message reaches the person. Each case expects send() to return 0 on success
 * and -1 on failure.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>
#include <utility>
#include <vector>

#include "FtpUploadStation.h"
#include "core/SessionContext.h"
#include "kit/Failures.h"
#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/SessionKit.h"
#include "kit/TempHome.h"
#include "upload/DownloadMessage.h"
#include "upload/FtpUpload.h"

namespace quillbox {
namespace {

using test::FtpServer;
using test::Station;
using Kind = test::ScriptedInteraction::Kind;
using Progress = std::vector<std::pair<qint32, qint32>>;

TEST(FtpUpload, UserIDToDirName) {
    // Each pair maps a user ID to the expected folder name. '.', apostrophe, '+' and ',' become
    // '_' and every '@' becomes "_AT_". Letters, digits, '-' and '_' pass unchanged, and an empty
    // ID gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"j.o'n+x,y@h", "j_o_n_x_y_AT_h"},
        {"a.b@x", "a_b_AT_x"},
        {"A@B@c.D", "A_AT_B_AT_c_D"},
        {"plain-name_1", "plain-name_1"},
        {"", ""},
    };
    for (const auto& [id, dir] : cases) {
        // The ID is streamed after the assertion so a failing row names its input.
        EXPECT_EQ(UserIDToDirName(QString::fromUtf8(id)), QString::fromUtf8(dir)) << id;
    }
}

TEST(FtpUpload, PortRules) {
    // Zero falls back to the FTP default port 21; every value from 1 to 65535 is returned as
    // given.
    EXPECT_EQ(ftpPortFromSetting(0), 21);
    EXPECT_EQ(ftpPortFromSetting(1), 1);
    EXPECT_EQ(ftpPortFromSetting(32768), 32768);
    EXPECT_EQ(ftpPortFromSetting(65535), 65535);
    // One below and one above the valid range, plus a far value; each must throw rather than be
    // clamped.
    for (const qint32 bad : {-1, 65536, 70000}) {
        const auto failure = test::failureOf([&] { ftpPortFromSetting(bad); });
        ASSERT_TRUE(failure) << bad << " accepted";
        EXPECT_EQ(failure->error().number, errors::kOverflow);
        // The description must quote both the rejected value and the allowed range, so the error
        // box explains itself.
        EXPECT_TRUE(failure->error().description.contains(QString::number(bad)));
        EXPECT_TRUE(failure->error().description.contains(QStringLiteral("1 and 65535")));
    }
}

TEST(FtpUpload, SendsIntoTheUploadDirectoryWithTheBlockProgressTable) {
    // Expected progress is a list of (bytes sent, total) pairs, one per completed 10,000-byte
    // block. A final pair for the partial last block appears only when the file spans more than
    // one block. So 25050 gives 10000, 20000, then 25050; 10000 gives exactly one pair; 300 gives
    // none.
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
        // The 250000-byte row is built here: 25 full blocks, 10000 through 250000, and no partial
        // block.
        if (c.size == 250000) {
            for (qint32 n = 10000; n <= 250000; n += 10000) {
                c.progress.emplace_back(n, 250000);
            }
        }
        Station station;
        const QByteArray bytes = station.package(c.size);
        // On failure the count of message boxes is printed, which shows whether a box stopped the
        // send.
        ASSERT_EQ(station.send(), 0) << station.ui.messageTexts().size();

        // The upload directory was a single missing level: created.
        const QString remote = station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"));
        EXPECT_EQ(test::readAll(remote), bytes);
        EXPECT_EQ(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files),
                  QStringList{QStringLiteral("0cc175b9c0f1b6a8.zip")});
        EXPECT_EQ(station.progress, c.progress);
        // After a successful send the local package is deleted and the lists are cleared once. The
        // recipient path stays empty because the address book is off.
        EXPECT_FALSE(QFile::exists(station.localPackage()));
        EXPECT_EQ(station.listsCleared, 1);
        EXPECT_EQ(station.settings.RecipientDirPath, QString());
        EXPECT_TRUE(station.ui.callsOf(Kind::Message).empty());
        // No message box and no login dialog: the preset account logs in without asking.
        EXPECT_TRUE(station.ui.callsOf(Kind::Login).empty());

        const QStringList expectedLog{
            QStringLiteral("Internet connection open ("), QStringLiteral("Server connected ("),
            QStringLiteral("Sent file of ") + QString::number(c.size) + QStringLiteral(" bytes"),
            QStringLiteral("Closing FTP session."), QStringLiteral("Removing temporary file(s).")};
        // Each trace line is matched only by its prefix, since the connection lines end with
        // details that vary per run. The count is checked first, so a missing or extra line prints
        // the whole trace.
        ASSERT_EQ(station.debug.size(), expectedLog.size())
            << station.debug.join(u'|').toStdString();
        for (qsizetype i = 0; i < expectedLog.size(); ++i) {
            EXPECT_TRUE(station.debug.at(i).startsWith(expectedLog.at(i)));
        }

        // The download message, shown in the box because mail is off.
        const auto shown = station.ui.callsOf(Kind::DownloadInfo);
        // Exactly one download-info box, because AutoMail is off and ShowDownloadInfo is left as
        // the Station sets it.
        ASSERT_EQ(shown.size(), 1u);
        // The composed message keeps its escapes; the person reads real line breaks.
        EXPECT_TRUE(station.lastMessage.contains(
            QStringLiteral("%0D%0Ahttp://files.example.org/upload/0cc175b9c0f1b6a8.zip %0D%0A")));
        EXPECT_TRUE(shown.front().text.contains(
            QStringLiteral("\r\nhttp://files.example.org/upload/0cc175b9c0f1b6a8.zip \r\n")))
            << shown.front().text.toStdString();
        // The box text has no escaped line breaks left: the escapes are decoded for display only.
        EXPECT_FALSE(shown.front().text.contains(QStringLiteral("%0D%0A")));
    }
}

TEST(FtpUpload, AddressBookSendsIntoRecipientAndSenderFolders) {
    const struct Case {
        const char* what;
        QString userId;
        // The address the scripted address-book dialog returns.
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
        // With the address book on, the send asks for a recipient and files the package two levels
        // below the upload folder: recipient folder, then sender folder.
        station.settings.ShowAddressBook = true;
        station.settings.UserID = c.userId;
        // A stale recipient that the dialog's answer must replace in the settings.
        station.settings.Receipient = QStringLiteral("someone@before");
        // The upload folder exists beforehand, so only the recipient and sender levels need MKD,
        // giving exactly the two commands checked below.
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
        // The chosen address is written to the address book with a CRLF ending.
        EXPECT_EQ(test::readAll(station.home.path(QStringLiteral("AddressBook.dat"))), c.book);
        const QStringList mkd = station.server.commands().filter(QStringLiteral("MKD "));
        const QString dir = QStringLiteral("upload/") + station.settings.RecipientDirPath;
        // For c@y sent by a.b@x the commands are "MKD upload/c_AT_y", then "MKD
        // upload/c_AT_y/a_b_AT_x".
        EXPECT_EQ(mkd, (QStringList{QStringLiteral("MKD ") + c.firstCreated,
                                    QStringLiteral("MKD ") + dir}));
        // The upload changes into that deepest folder before storing.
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
        // nullopt stands for the dialog closed without OK; the other rows return an address that
        // is empty or only blanks.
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
        // All three count as no recipient and fail the send.
        EXPECT_EQ(station.send(), -1);

        // Neither the sender's own folder nor any other received a package.
        EXPECT_EQ(test::filesBelow(station.server.root()), QStringList());
        // No folder was made and no store was issued, so the sender's own folder is not used as a
        // fallback.
        for (const QString& command : station.server.commands()) {
            EXPECT_FALSE(command.startsWith(QStringLiteral("MKD")) ||
                         command.startsWith(QStringLiteral("STOR")))
                << command.toStdString();
        }
        // The address book file stays empty; no blank address is saved.
        EXPECT_EQ(test::readAll(station.home.path(QStringLiteral("AddressBook.dat"))), "");
        const std::vector<QString> messages = station.ui.messageTexts();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages.front().contains(QStringLiteral("no recipient")))
            << messages.front().toStdString();
        EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    }
}

TEST(FtpUpload, MailClientGetsRecipientSubjectAndBodyUnchanged) {
    Station station;
    // AutoMail routes the download message to the mail client instead of the box.
    station.settings.AutoMail = true;
    station.settings.Receipient = QStringLiteral("c+d@y.org");
    // Subject and password carry characters that have meaning in a mailto URL: '&', '#', '%', '=',
    // '+' and an already escaped-looking "%20".
    station.values.MessageSubject = QStringLiteral("Study & more #1 = 100%");
    station.values.ZipFilePassword = QStringLiteral("p+&#%=%20");
    station.package(100);
    ASSERT_EQ(station.send(), 0);
    EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    EXPECT_TRUE(station.debug.contains(QStringLiteral("Attempting to open Email client window.")));
    const auto mail = station.ui.callsOf(Kind::Mail);
    ASSERT_EQ(mail.size(), 1u);

    // StrictMode rejects any unescaped character, so a valid URL proves every reserved character
    // was percent-encoded.
    const QUrl url(mail.front().text, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("c+d@y.org"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Study & more #1 = 100%"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    // After decoding, the body holds real CRLF breaks and the password verbatim, including its
    // literal "%20".
    EXPECT_TRUE(body.startsWith(QStringLiteral(
        "File can be downloaded from:  \r\nhttp://files.example.org/upload/0cc175b9c0f1b6a8.zip "
        "\r\nThe password to unzip the file is: p+&#%=%20\r\n")))
        << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("%0D%0A")));
    // The string handed to the hook equals the message formatted from the same settings and
    // values. So the mailto encoding is applied only on the way to the mail client.
    EXPECT_EQ(station.lastMessage, FormatDownloadMsg(downloadMessageParts(SessionContext{
                                       station.paths, station.settings, station.values,
                                       station.store, station.log, station.ui, station})));
}

TEST(FtpUpload, AMailClientThatCannotOpenEndsInTheGeneralBoxAfterTheSend) {
    // An interaction whose mail client cannot open; it throws a file-not-found session failure.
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
    // FtpUpload is built by hand, not through station.send(). This lets the failing interaction
    // replace station.ui while the hooks still count cleared lists and capture the message.
    const qint32 result = FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                                   station.store, station.log, ui, station},
                                    hooks)
                              .SendFile();
    // The upload itself succeeded: the package is on the server and the lists were cleared once.
    // Yet the mail failure makes the result -1 and takes the general "Error <n> (...) in procedure
    // ..." box.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(test::readAll(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))), bytes);
    ASSERT_EQ(ui.messageTexts().size(), 1u);
    EXPECT_EQ(ui.messageTexts().front(),
              QStringLiteral("Error 53 (File not found: no mail client) in procedure SendFile of "
                             "Class Module clsMain"));
    EXPECT_EQ(station.listsCleared, 1);
}

TEST(FtpUpload, NoMessageAndNoMailWhenDownloadInfoIsOff) {
    Station station;
    // With download info off, AutoMail has no effect: no mail, no box, and the hook never receives
    // a message.
    station.settings.ShowDownloadInfo = false;
    station.settings.AutoMail = true;
    station.package(100);
    ASSERT_EQ(station.send(), 0);
    EXPECT_TRUE(station.ui.callsOf(Kind::Mail).empty());
    EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
    EXPECT_TRUE(station.lastMessage.isEmpty());
}

}  // namespace
}  // namespace quillbox
