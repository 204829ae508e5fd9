/*
 * Covers how the FTP upload fails: folders the server will not enter, login prompts and wrong
 * passwords, and a store the account may not do. It also covers a server that stops mid-transfer,
 * a failure thrown outside FTP, bad input caught before connecting, and a refused rename.
 * FTP-level failures are expected in a box with a fixed title and a "<call> error code: <code>
 * Message: " prefix. Other failures go to the general "Error <n> (...) in procedure SendFile of
 * Class Module clsMain" box. For each failure the test also checks what is left behind: no file
 * under the final name, ShowDownloadInfo unchanged and no download message.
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

// One row of the refused-folder table; each row's path must end in a 550 refusal on changing
// directory.
struct RefusedFolderCase {
    const char* what;
    QString uploadDir;
    std::optional<QString> recipient;  // nullopt: address book off
    QStringList existing;              // folders on the server beforehand
    QStringList denied;                // folders the server refuses to enter
    QString refused;                   // the folder the box names
};

// The rows show that recipient addresses keep '/', so they can form nested, absolute-looking or
// climbing paths. "/abs/path" gives "upload//abs/path", and "../../outside" has its dots turned
// into underscores, giving "upload/__/__/outside". A missing upload folder is refused here,
// whether it is one level with the address book on or two levels deep.
std::vector<RefusedFolderCase> refusedFolderCases() {
    return {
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
}

TEST(FtpUpload, AFolderTheServerWillNotEnterFailsTheUploadAndStoresNothing) {
    for (const RefusedFolderCase& c : refusedFolderCases()) {
        SCOPED_TRACE(c.what);
        FtpServer::Options options;
        // deniedFolders makes the server refuse to enter the named folders even though they exist.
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
        // The box text starts with the failing call and the server's 550 reply, and then names the
        // folder.
        EXPECT_TRUE(boxes.front().text.startsWith(
            QStringLiteral("FtpSetCurrentDirectory error code: 550 Message: ")))
            << boxes.front().text.toStdString();
        EXPECT_TRUE(boxes.front().text.contains(c.refused)) << boxes.front().text.toStdString();
        EXPECT_EQ(test::filesBelow(station.server.root()), QStringList());
        // No STOR: the folder is checked before any byte is sent.
        EXPECT_FALSE(station.server.commands().join(u' ').contains(QStringLiteral("STOR")));
        // A failure tells nobody but changes no setting.
        EXPECT_TRUE(station.settings.ShowDownloadInfo);
        EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
        EXPECT_FALSE(station.debug.join(u' ').contains(QStringLiteral("Sent file of")));
        // The local package is removed even though nothing was sent.
        EXPECT_FALSE(QFile::exists(station.localPackage()));
        // Nothing was created outside the upload folder either.
        EXPECT_EQ(QDir(station.server.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  c.existing.isEmpty() ? QStringList() : QStringList{QStringLiteral("upload")});
    }
}

TEST(FtpUpload, AskedLoginIsUsedAndAnEmptyUserIsNotAsked) {
    Station station;
    // With no stored password the send asks once, offering the user name and an empty password.
    station.values.UserPass.clear();
    station.ui.loginAnswers.push_back(
        {QString::fromLatin1(FtpServer::kUser), QString::fromLatin1(FtpServer::kPassword), false});
    const QByteArray bytes = station.package(500);
    EXPECT_EQ(station.send(), 0);
    const auto login = station.ui.callsOf(Kind::Login);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login.front().list, (QStringList{QString::fromLatin1(FtpServer::kUser), QString()}));
    // The typed password is kept in the values for the rest of the session.
    EXPECT_EQ(station.values.UserPass, QString::fromLatin1(FtpServer::kPassword));

    Station anonymous;
    anonymous.values.UserName.clear();
    anonymous.values.UserPass.clear();
    anonymous.package(500);
    // With no user name and no password, the send fails without showing a login dialog.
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
        // A stored wrong password makes the first login fail with 530, which leads to the offers.
        station.values.UserPass = QStringLiteral("typo");
        // The address book is on and the upload folder exists, so the recipient dialog shows
        // whether the flow got past login.
        station.settings.ShowAddressBook = true;
        QDir(station.server.root()).mkpath(QStringLiteral("upload"));
        for (const LoginAnswer& answer : c.answers) {
            station.ui.loginAnswers.push_back(answer);
        }
        station.ui.recipientAnswers.push_back(QStringLiteral("c@y"));
        station.package(700);
        EXPECT_EQ(station.send(), c.sent ? 0 : -1);

        const auto logins = station.ui.callsOf(Kind::Login);
        // Offers stop at the first success, after three wrong answers, or at the first answer
        // whose last field is false, which the table calls cancelled.
        ASSERT_EQ(int(logins.size()), c.offers);
        // Each offer names the user and leaves the password to be typed.
        EXPECT_EQ(logins.back().list, (QStringList{user, QString()}));
        // The recipient is asked only after a successful login, and the "Server connected" trace
        // appears only then.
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
        // The server's 530 reply is quoted in the box.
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
        // Read-only account: login and changing into the folder succeed, but STOR is refused with
        // 550.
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
        // The box must not echo the password.
        EXPECT_FALSE(boxes.front().text.contains(QString::fromLatin1(c.password)));
        // A failure tells nobody but changes no setting.
        EXPECT_TRUE(station.settings.ShowDownloadInfo);
        EXPECT_TRUE(station.ui.callsOf(Kind::DownloadInfo).empty());
        EXPECT_FALSE(QFile::exists(station.localPackage()));
        // The failure comes after connecting, so lists are cleared and the local package is
        // deleted. There are no progress events, since no byte was accepted.
        EXPECT_EQ(station.listsCleared, 1);
        EXPECT_TRUE(station.progress.empty());
        EXPECT_FALSE(QFile::exists(station.remote(QStringLiteral("upload/0cc175b9c0f1b6a8.zip"))));
    }
}

TEST(FtpUpload, ServerStoppedMidUploadLeavesNothingUnderTheFinalName) {
    Station station;
    // 48 MiB, large enough that the first progress event comes well before the end.
    station.package(48 * 1024 * 1024);
    // Stop the server at the first progress event: the transfer is under way.
    struct StopOnProgress : SessionEvents {
        Station& s;
        explicit StopOnProgress(Station& st) : s(st) {}
        // After recording the event, the sink stops the server so every later write fails.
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
    // Three retries for the default count, each waiting twice as long as the last: 1 s, 2 s, 4 s.
    ASSERT_EQ(retries.size(), 3) << station.debug.join(u'\n').toStdString();
    EXPECT_TRUE(retries.at(0).endsWith(QStringLiteral("retry 1 of 3 in 1 s")));
    EXPECT_TRUE(retries.at(1).endsWith(QStringLiteral("retry 2 of 3 in 2 s")));
    EXPECT_TRUE(retries.at(2).endsWith(QStringLiteral("retry 3 of 3 in 4 s")));
    const auto boxes = station.ui.callsOf(Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    // After the last retry, the write failure goes to the FTP box.
    EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("InternetWriteFile error code: ")))
        << boxes.front().text.toStdString();
    EXPECT_EQ(boxes.front().title, QStringLiteral("VuzuvoRed"));
    EXPECT_FALSE(station.progress.empty());
    // The partial upload never reached the final name, and the local package is also deleted.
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
        // Throwing from the progress callback models a failure outside FTP during the transfer.
        void raiseSendProgress(qint32, qint32) override {
            throw SessionFailure(makeError(errors::kDeviceIoError, QStringLiteral("window")));
        }
        void raiseZipProgress(qint32, const QString&) override {}
    } events;
    // Empty hooks: nothing counts cleared lists or captures the message here.
    const qint32 result = FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                                   station.store, station.log, station.ui, events},
                                    {})
                              .SendFile();
    EXPECT_EQ(result, -1);
    // The general box shows error 57 with the thrown text.
    EXPECT_EQ(station.ui.messageTexts(),
              std::vector<QString>{QStringLiteral("Error 57 (Device I/O error: window) in "
                                                  "procedure SendFile of Class Module clsMain")});
    // The partial upload is removed from the upload folder on the way out.
    EXPECT_TRUE(QDir(station.remote(QStringLiteral("upload"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(station.settings.ShowDownloadInfo);
}

TEST(FtpUpload, OtherFailuresTakeTheGeneralErrorBox) {
    {
        SCOPED_TRACE("missing package");
        Station station;
        station.values.FileNameToSend = QStringLiteral("nothere");
        // A missing package fails before any FTP store: error 53, lists untouched.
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
        // 70000 fails the port range check with error 6 before any connection, so the server sees
        // no command at all.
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
        // The server refuses the rename from the temporary name, so the package is stored again
        // under its final name.
        options.offerRename = false;
        // failSecondStor makes that second store fail as well.
        options.failSecondStor = secondStoreFails;
        Station station(options);
        const QByteArray bytes = station.package(123456);
        EXPECT_EQ(station.send(), secondStoreFails ? -1 : 0);
        // Exactly one trace line reports the refused rename in both rows.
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
            // The progress ends with the full size for the second store.
            EXPECT_EQ(station.progress.back(), std::make_pair(qint32(123456), qint32(123456)));
        }
    }
}

}  // namespace
}  // namespace quillbox
