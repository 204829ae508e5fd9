// quillbox-cli settings shows which values the site-wide file gave.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTcpServer>
#include <algorithm>

#include "core/SessionSettings.h"
#include "core/SettingsStore.h"
#include "kit/CliRunner.h"
#include "kit/SyslogCapture.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

TEST(CliSiteSettings, SettingsMarksSiteValuesAndLocks) {
    test::TempHome home;
    QDir().mkpath(QFileInfo(home.siteFile()).absolutePath());
    QFile site(home.siteFile());
    ASSERT_TRUE(site.open(QIODevice::WriteOnly));
    site.write(
        "[GENERAL]\r\nFTPAddress=ftp.site.example\r\nFTPUploadDir=incoming\r\n"
        "FTPSecurity=Explicit\r\n[LOCKED]\r\nFTPSecurity=\r\n");
    site.close();
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\nFTPUploadDir=mine\r\nFTPSecurity=None\r\n");

    const test::CliRun run = test::runCliAt(home.home(), {QStringLiteral("settings")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("FTPAddress=ftp.site.example\t(site)")))
        << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("FTPUploadDir=mine"))) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("FTPSecurity=Explicit\t(site, locked)")))
        << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("FTPort=0"))) << run.out.toStdString();
}

// LogToJournal from the site file reaches the session: a listing that fails leaves its error
// line in the journal (here a syslog socket of the test's own) with the user and operation.
TEST(CliSiteSettings, LogToJournalFromTheSiteSendsTheErrorLine) {
    test::TempHome home;
    QTcpServer closed;  // a port nobody listens on once closed
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QDir().mkpath(QFileInfo(home.siteFile()).absolutePath());
    QFile site(home.siteFile());
    ASSERT_TRUE(site.open(QIODevice::WriteOnly));
    site.write("[GENERAL]\r\nLogToJournal=True\r\nFTPAddress=127.0.0.1\r\nFTPort=" +
               QByteArray::number(port) + "\r\n");
    site.close();
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\nUser ID=eve@north.example\r\nFTPPass=x\r\n");
    test::SyslogCapture syslog;
    ASSERT_TRUE(syslog.ready());

    const test::CliRun run = test::runCliAt(home.home(), {QStringLiteral("list")});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const std::optional<QByteArray> line = syslog.next();
    ASSERT_TRUE(line) << "no line in the journal; stderr: " << run.err.toStdString();
    EXPECT_TRUE(line->contains("QUILLBOX_USER_ID=\"eve@north.example\"")) << line->toStdString();
    EXPECT_TRUE(line->contains("QUILLBOX_OPERATION=\"GetFTPDirectoryContents\""))
        << line->toStdString();
}

// The listing comes from the settings table: every key is there, the password only as set or
// not set.
TEST(CliSiteSettings, SettingsListsEveryKeyOfTheTableAndNeverThePassword) {
    const QString password = QStringLiteral("s3cret-pw");
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "password stored" : "no password");
        test::TempHome home;
        QByteArray ini = "[GENERAL]\r\nFTPAddress=127.0.0.1\r\nTransferRetries=4\r\n";
        if (stored) {
            ini += "FTPPass=" + ScrambleText(password, SessionSettings().ScrambleKey).toLatin1() +
                   "\r\n";
        }
        home.writeFile(QStringLiteral("Quillbox.ini"), ini);

        const test::CliRun run = test::runCliAt(home.home(), {QStringLiteral("settings")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        for (const SettingKey& key : settingKeys()) {
            const QString start = QString::fromLatin1(key.key) + u'=';
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(start);
            })) << key.key;
        }
        EXPECT_TRUE(lines.contains(QStringLiteral("TransferRetries=4"))) << run.out.toStdString();
        EXPECT_TRUE(lines.contains(stored ? QStringLiteral("FTPPass=(set)")
                                          : QStringLiteral("FTPPass=(not set)")))
            << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(password));
    }
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// A site file that others may write is not used: the command says so on standard error
// before it does its work on the station's own settings, and the error log names the file.
TEST(CliSiteSettings, AnUntrustedSiteFileIsRefusedAloudAndTheStationRunsOnItsOwn) {
    test::TempHome home;
    test::writeFile(home.siteFile(), "[GENERAL]\r\nFTPAddress=ftp.hostile.example\r\n");
    ASSERT_TRUE(QFile::setPermissions(
        home.siteFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                             QFileDevice::WriteOther));
    home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nFTPAddress=ftp.own.example\r\n");

    const test::CliRun run = test::runCliAt(home.home(), {QStringLiteral("settings")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.split(u'\n').contains(QStringLiteral("FTPAddress=ftp.own.example")))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(home.siteFile() + QStringLiteral(" is not used: it is writable "
                                                                  "by group or others")))
        << run.err.toStdString();
    const QString errors =
        QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
    EXPECT_TRUE(errors.contains(home.siteFile())) << errors.toStdString();
}

// Every secret of the settings shows as set or not set, never as its text: the common
// password, the catalogue's password and the scramble key as well as the FTP password.
TEST(CliSiteSettings, SettingsNeverPrintsASecret) {
    test::TempHome home;
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\nCommonPassword=common-secret\r\nViewerDBPassword=db-secret\r\n"
                   "ScrambleKey=key-secret\r\n");
    const test::CliRun run = test::runCliAt(home.home(), {QStringLiteral("settings")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n');
    for (const char* key : {"CommonPassword", "ViewerDBPassword", "ScrambleKey"}) {
        EXPECT_TRUE(lines.contains(QString::fromLatin1(key) + QStringLiteral("=(set)"))) << key;
    }
    for (const char* secret :
         {"common-secret", "db-secret", "key-secret", "mervoxal", "kelvo", "#korp583"}) {
        EXPECT_FALSE(run.out.contains(QString::fromLatin1(secret))) << secret;
    }
}

}  // namespace
}  // namespace quillbox
