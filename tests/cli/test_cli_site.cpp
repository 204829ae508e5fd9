// quillbox-cli settings shows which values the site-wide file gave.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "kit/CliRunner.h"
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

}  // namespace
}  // namespace quillbox
