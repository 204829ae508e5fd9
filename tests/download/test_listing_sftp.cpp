/*
 * Runs directory listing and file retrieval against a local SFTP server. SftpStation configures a
 * session kit for one station on that server and creates its upload folder. It offers put, which
 * writes a file with a chosen modification time, and listing, which fetches text through
 * GetFTPDirectoryContents. That text is entries joined by '|', each entry being
 * name$time$size$flag, with folders carrying a trailing '/'. The second test checks that one
 * FileRetrieval batch logs in to the SFTP server a single time, counted in the server log.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "download/DirectoryListing.h"
#include "download/DownloadState.h"
#include "download/FileRetrieval.h"
#include "kit/ServerStation.h"
#include "kit/SessionKit.h"
#include "kit/SftpServer.h"
#include "support/GeneralDate.h"

namespace quillbox {
namespace {

using test::SftpServer;

// A receiving station whose server is reached over SFTP, with an account name of its own:
// the User ID still names the folder "upload/Dr_Who_AT_clinic_org".
struct SftpStation {
    // Applies the station's settings to kit.settings and kit.values, then creates the user folder,
    // so the first listing finds that folder empty rather than absent.
    SftpStation() {
        test::stationOn(server, QStringLiteral("Dr.Who@clinic.org"))
            .applyTo(kit.settings, kit.values);
        QDir(server.root()).mkpath(QStringLiteral("upload/Dr_Who_AT_clinic_org"));
    }
    QString put(const QString& relative, const QByteArray& bytes, const QDateTime& modified) {
        const QString path = test::writeFile(
            server.root() + QStringLiteral("/upload/Dr_Who_AT_clinic_org/") + relative, bytes);
        // Access and modification time are both set to the same whole second, so the listed time
        // is predictable.
        const timespec times[2] = {{modified.toSecsSinceEpoch(), 0},
                                   {modified.toSecsSinceEpoch(), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        return path;
    }
    QString listing(const QString& sub = {}) {
        QString text;
        // Fills text by reference; sub is a folder relative to the user folder and ends in '/'.
        GetFTPDirectoryContents(kit.context(), text, sub);
        return text;
    }

    test::SessionKit kit;
    SftpServer server;
};

QDateTime recentMinute(int daysAgo) {
    QDateTime t = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    // Zeroes seconds and milliseconds, so the time matches its formatted form exactly; daysAgo
    // keeps it safely in the past.
    t.setTime(QTime(t.time().hour(), t.time().minute()));
    return t;
}

TEST(ListingOverSftp, TheSameTextAndNewFolderMarksAsOverFtp) {
    SftpStation s;
    ASSERT_TRUE(s.server.isRunning());
    // An empty user folder gives an empty string, with no header and no separator.
    EXPECT_EQ(s.listing(), QString());

    const QDateTime time = recentMinute(10);
    s.put(QStringLiteral("one.zip"), QByteArray(1234, 'x'), time);
    const QString timeText = formatGeneralDate(time.toLocalTime());
    // The time appears as a local general date, the size in full, and files carry flag 0.
    EXPECT_EQ(s.listing(), QStringLiteral("one.zip$") + timeText + QStringLiteral("$1234$0"));

    // A folder is listed with its trailing "/" and opens one level down.
    const QDateTime folderTime = recentMinute(20);
    // Writing a.zip creates the folder and so moves its mtime; that is why the folder time is set
    // only afterwards, and its result checked.
    s.put(QStringLiteral("study one/a.zip"), "aaa", time);
    const QString folder =
        s.server.root() + QStringLiteral("/upload/Dr_Who_AT_clinic_org/study one");
    const timespec times[2] = {{folderTime.toSecsSinceEpoch(), 0},
                               {folderTime.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
    const QStringList entries = s.listing().split(u'|');
    // Two entries are expected, one.zip and the folder; the listing of the root does not descend
    // into the folder.
    ASSERT_EQ(entries.size(), 2) << s.listing().toStdString();
    EXPECT_TRUE(
        entries.filter(QStringLiteral("study one/$") + formatGeneralDate(folderTime.toLocalTime()))
            .size() == 1)
        << s.listing().toStdString();
    const QString inside = s.listing(QStringLiteral("study one/"));
    EXPECT_TRUE(inside.startsWith(QStringLiteral("a.zip$"))) << inside.toStdString();
    EXPECT_TRUE(inside.endsWith(QStringLiteral("$3$0")));
    EXPECT_TRUE(s.kit.errorLog().isEmpty()) << s.kit.errorLog().toStdString();
    // The account logged in by its own name, not by the User ID.
    EXPECT_TRUE(s.server.logText().contains(QStringLiteral("password radiology accepted")));
}

// The fetches of one get share the listing's transport: over SFTP the batch logs in once,
// with every package and its size check on that one connection.
TEST(RetrievalOverSftp, AGetOfSeveralPackagesLogsInOnce) {
    SftpStation s;
    const QStringList names = {QStringLiteral("a.zip"), QStringLiteral("study/b.zip"),
                               QStringLiteral("c.zip")};
    QStringList filesToGet;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray bytes(1000 * (i + 1), char('a' + i));
        s.put(names[i], bytes, recentMinute(1));
        // Each record is name$date$size, with the sizes 1000, 2000 and 3000 matching the bytes
        // written.
        filesToGet << names[i] + QStringLiteral("$2026-12-01$") + QString::number(bytes.size());
    }
    DownloadState state;
    ASSERT_TRUE(assignFilesToGet(s.kit.context(), state.list, filesToGet.join(u'|')));
    // GetFiles returns how many files it fetched; the error log is printed if that number is
    // wrong.
    EXPECT_EQ(FileRetrieval(s.kit.context(), state).GetFiles(), 3)
        << s.kit.errorLog().toStdString();
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(test::readAll(s.kit.home.path(QStringLiteral("Downloads/") + names[i])),
                  QByteArray(1000 * (i + 1), char('a' + i)));
    }
    // A single login line for three packages shows that listing and fetches shared one connection.
    EXPECT_EQ(s.server.logText().count(QStringLiteral("password radiology accepted")), 1)
        << s.server.logText().toStdString();
}

}  // namespace
}  // namespace quillbox
