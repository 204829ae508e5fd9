// quillbox-cli settings shows which values the site-wide file gave.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTcpServer>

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

}  // namespace
}  // namespace quillbox
