/*
 * Tests directory listing over FTP against a local test server, run once with MLSD offered and
 * once with LIST only. Each test builds a DownloadKit, places files on the server, then compares
 * the text from `s.listing()` or `GetFTPDirectoryContents`. That text holds one
 * `name$time$size$flag` entry per file, with entries joined by `|`. The tests also check the kit's
 * traces, its wait-cursor calls, the error log and the per-user store. The helpers set file times
 * and check log lines, so that expected times and log fields can be compared exactly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>

#include "DownloadKit.h"
#include "LocalZone.h"
#include "platform/UserStore.h"
#include "support/GeneralDate.h"

namespace quillbox {
namespace {

using test::DownloadKit;
using test::FtpServer;

// A whole minute some days ago: LIST shows minutes only, and only for the last half year.
QDateTime recentMinute(int daysAgo) {
    // Seconds and milliseconds are cut off, so 14:37:52.300 becomes 14:37:00, which is the value a
    // minute-precision listing can show back.
    QDateTime t = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    t.setTime(QTime(t.time().hour(), t.time().minute()));
    return t;
}

// Files and folders alike (a folder cannot be opened for QFile::setFileTime).
void setModified(const QString& path, const QDateTime& utc) {
    // The first entry is the access time and the second the modification time; both get whole
    // seconds with zero nanoseconds, and AT_FDCWD with flags 0 resolves the path from the working
    // directory.
    const timespec times[2] = {{utc.toSecsSinceEpoch(), 0}, {utc.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Every key of the per-user store.
QStringList storeKeys() {
    return openUserStore()->allKeys();
}

// Every line of the error log has its four fields: nothing a server named forged another.
void expectWholeErrorLines(const QString& log) {
    // SkipEmptyParts stops the trailing CRLF of the last line from counting as a blank line that
    // has no tabs.
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Three tabs give exactly four fields; a tab left in a logged name would raise the count.
        EXPECT_EQ(line.count(u'\t'), 3) << line.toStdString();
    }
}

// The same listings with MLSD and, as against vsftpd, with LIST only.
class ListingOverFtp : public ::testing::TestWithParam<bool> {
  protected:
    // GetParam picks the mode: true lets the server offer MLSD, false leaves only LIST.
    static FtpServer::Options options() {
        FtpServer::Options o;
        o.offerMlsd = GetParam();
        return o;
    }
};

TEST_P(ListingOverFtp, EmptyFolderOneFileAndHugeFile) {
    DownloadKit s(options());
    ASSERT_TRUE(s.server.isRunning());
    // An existing but empty user folder lists as an empty string, not as an error.
    EXPECT_EQ(s.listing(), QString());
    // Exactly one trace is expected, naming the remote folder below `upload/`.
    EXPECT_EQ(s.kit.traces,
              QStringList{QStringLiteral("Setting remote dir to:upload/Dr_Who_AT_clinic_org")});
    const auto cursor = s.kit.ui.callsOf(test::ScriptedInteraction::Kind::WaitCursor);
    // The cursor is turned on once and off once, in that order.
    ASSERT_EQ(cursor.size(), 2u);
    EXPECT_TRUE(cursor[0].flag);
    EXPECT_FALSE(cursor[1].flag);

    const QDateTime time = recentMinute(10);
    setModified(s.putOnServer(QStringLiteral("one.zip"), QByteArray(1234, 'x')), time);
    // Expected times are formatted in local time from the same UTC minute that was set on the
    // file.
    const QString timeText = formatGeneralDate(time.toLocalTime());
    EXPECT_EQ(s.listing(), QStringLiteral("one.zip$") + timeText + QStringLiteral("$1234$0"));

    // Larger than 4 GiB, without using the disk: a sparse file.
    const QString big = s.putOnServer(QStringLiteral("big.zip"), {});
    // 5368709120 is 5 × 1073741824, above the 4294967296 limit of 32 bits, so a size kept in 32
    // bits would show wrongly.
    ASSERT_TRUE(QFile::resize(big, 5368709120LL));
    setModified(big, time);
    // The order of the two entries is not fixed, so each is looked for with `contains` rather than
    // by position.
    const QStringList entries = s.listing().split(u'|');
    EXPECT_EQ(entries.size(), 2);
    EXPECT_TRUE(
        entries.contains(QStringLiteral("big.zip$") + timeText + QStringLiteral("$5368709120$0")));
    // The log goes into the failure message so that an unexpected line is shown.
    EXPECT_TRUE(s.kit.errorLog().isEmpty()) << s.kit.errorLog().toStdString();
}

TEST_P(ListingOverFtp, FolderFlagFollowsTheFolderTimeAndFoldersOpenOneLevelDown) {
    DownloadKit s(options());
    s.putOnServer(QStringLiteral("study/a.zip"), "aaa");
    const QString folder = s.serverPath(QStringLiteral("study"));
    const QDateTime first = recentMinute(20);
    setModified(folder, first);
    const QString prefix = QStringLiteral("study/$") + formatGeneralDate(first.toLocalTime());
    EXPECT_TRUE(s.listing().endsWith(u'1')) << s.listing().toStdString();
    EXPECT_TRUE(s.listing().endsWith(u'0'));
    // A folder is listed with a trailing `/` and the modification time of the folder itself, not
    // that of the file inside it.
    EXPECT_TRUE(s.listing().startsWith(prefix));
    setModified(folder, recentMinute(5));
    EXPECT_TRUE(s.listing().endsWith(u'1'));
    EXPECT_TRUE(s.listing().endsWith(u'0'));

    // The window opens a folder by its listed name, trailing "/" included.
    s.kit.traces.clear();
    // The sub-folder argument is passed exactly as it was listed, slash and all.
    const QString inside = s.listing(QStringLiteral("study/"));
    EXPECT_TRUE(inside.startsWith(QStringLiteral("a.zip$"))) << inside.toStdString();
    EXPECT_TRUE(inside.endsWith(QStringLiteral("$3$0")));
    // The trace shows the sub-folder appended to the user's folder.
    EXPECT_EQ(s.kit.traces.front(),
              QStringLiteral("Setting remote dir to:upload/Dr_Who_AT_clinic_org/study/"));
}

TEST_P(ListingOverFtp, NamesTheTextCannotCarryOrThatAreNoPlainNamesAreLeftOutAndLogged) {
    DownloadKit s(options());
    // A tab would forge columns of the listing text and of `list`; a CR in a name would cut
    // it short. The log shows such characters escaped.
    const struct {
        const char* name;
        const char* logged;
    } names[] = {{"price$5.zip", "price$5.zip"},
                 {"a|b.zip", "a|b.zip"},
                 {"x\\y.zip", "x\\y.zip"},
                 {"tab\there.zip", "tab\\there.zip"},
                 {"cr\rhere.zip", "cr\\rhere.zip"}};
    for (const auto& n : names) {
        // Latin-1 is enough, since every test name is ASCII.
        s.putOnServer(QString::fromLatin1(n.name), "1");
    }
    s.putOnServer(QStringLiteral("fine.zip"), "1");
    // Only in MLSD mode does a trailing CR split a line so that the next one is blank; the LIST
    // run does not add this name.
    if (GetParam()) {
        // A CR at the very end of a name: in MLSD the line after it is blank.
        s.putOnServer(QStringLiteral("ends-in-cr.zip\r"), "1");
    }
    const QString text = s.listing();
    // Only `fine.zip` survives, so the text has to start with it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("fine.zip$"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u'|'));
    EXPECT_FALSE(text.contains(u'\t'));
    EXPECT_FALSE(text.contains(u'\r'));
    const QString log = s.kit.errorLog();
    for (const auto& n : names) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(n.logged))) << n.logged;
    }
    if (GetParam()) {
        EXPECT_TRUE(log.contains(QStringLiteral("ends-in-cr.zip\\r")));
    }
    // Each rejected name is logged under the function name as its last field.
    EXPECT_TRUE(log.contains(QStringLiteral("\tGetFTPDirectoryContents")));
    expectWholeErrorLines(log);

    // A sub-directory that would climb out of the user's directory is never asked for.
    s.kit.traces.clear();
    // `../` gives an empty listing, and no trace shows that no folder change was even attempted.
    EXPECT_EQ(s.listing(QStringLiteral("../")), QString());
    EXPECT_TRUE(s.kit.traces.isEmpty());
}

TEST_P(ListingOverFtp, AFolderTheServerWillNotEnterEndsTheListingEmptyAndLogged) {
    const struct Case {
        const char* what;
        QString sub;
        bool userFolderExists;
        QStringList denied;
        QString named;  // the folder the log line names
    } cases[] = {
        {"first-time receiver",
         QString(),
         false,
         {},
         QStringLiteral("upload/Dr_Who_AT_clinic_org")},
        {"missing folder below",
         QStringLiteral("missing/"),
         true,
         {},
         QStringLiteral("upload/Dr_Who_AT_clinic_org/missing/")},
        {"folder that cannot be entered",
         QString(),
         true,
         {QStringLiteral("upload/Dr_Who_AT_clinic_org")},
         QStringLiteral("upload/Dr_Who_AT_clinic_org")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer::Options o = options();
        o.deniedFolders = c.denied;
        DownloadKit s(o);
        if (!c.userFolderExists) {
            // Removing the user folder mimics a receiver who has never had anything uploaded.
            QDir(s.serverPath()).removeRecursively();
        }
        // What the login folder holds must never pass for the user's own.
        QDir(s.server.root()).mkpath(QStringLiteral("someone-elses"));
        QFile login(s.server.root() + QStringLiteral("/login-folder.zip"));
        ASSERT_TRUE(login.open(QIODevice::WriteOnly));
        login.close();

        QString text;
        // The call is made directly so that its false return can be checked as well as the empty
        // text.
        EXPECT_FALSE(GetFTPDirectoryContents(s.context(), text, c.sub));
        EXPECT_EQ(text, QString());
        const QString log = s.kit.errorLog();
        // 550 is the FTP reply code for a file or folder that is unavailable, and it appears as a
        // tab-delimited log field.
        EXPECT_TRUE(log.contains(QStringLiteral("\t550\t"))) << log.toStdString();
        EXPECT_TRUE(log.contains(c.named)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("\tGetFTPDirectoryContents\r\n")));
        // One CRLF means exactly one log line for the whole failure.
        EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
        // A failed listing must write nothing to the per-user store.
        EXPECT_EQ(storeKeys(), QStringList());
    }
}

TEST_P(ListingOverFtp, AnEndlessListingIsCutOffWithAClearMessage) {
    const struct Case {
        const char* what;
        FtpServer::Options::Endless endless;
        const char* says;
    } cases[] = {
        {"entries without end", FtpServer::Options::Endless::Entries, "1000000 entries"},
        {"a line without end", FtpServer::Options::Endless::Line, "64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer::Options o = options();
        // Each case makes the server send a listing that never ends, either by adding entries or
        // by never finishing a line.
        o.endlessListing = c.endless;
        DownloadKit s(o);
        QString text;
        EXPECT_FALSE(GetFTPDirectoryContents(s.context(), text, QString()));
        EXPECT_EQ(text, QString());
        const QString log = s.kit.errorLog();
        // The log must name the limit that was hit, so the cutoff can be told apart from a network
        // error.
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.says))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("upload/Dr_Who_AT_clinic_org")));
        EXPECT_TRUE(log.contains(QStringLiteral("\tGetFTPDirectoryContents\r\n")));
        EXPECT_EQ(storeKeys(), QStringList());
    }
}

TEST_P(ListingOverFtp, ListTimesAreTheServersLocalTimeAndMlsdTimesUtc) {
    // The test zone object lives for the whole test, so both the server's local time and the
    // expected text use its offset.
    const test::ZoneEastOfUtc zone;
    DownloadKit s(options());
    const QDateTime time = recentMinute(3);
    setModified(s.putOnServer(QStringLiteral("p.zip"), "12"), time);
    // Both modes must give the same text at the zone's offset, although LIST reports server-local
    // time and MLSD reports UTC.
    EXPECT_EQ(s.listing(),
              QStringLiteral("p.zip$") +
                  formatGeneralDate(time.toOffsetFromUtc(test::ZoneEastOfUtc::kOffsetSeconds)) +
                  QStringLiteral("$2$0"));
}

// The lambda names the instances `Mlsd` and `ListOnly` in test output.
INSTANTIATE_TEST_SUITE_P(Mlsd, ListingOverFtp, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mlsd" : "ListOnly"; });

TEST(ListingMlsdRefused, AServerThatRefusesMlsdIsListedWithList) {
    FtpServer::Options options;
    options.mlsdDenied = true;
    DownloadKit s(options);
    s.putOnServer(QStringLiteral("p.zip"), "12345");
    const QString text = s.listing();
    EXPECT_TRUE(text.startsWith(QStringLiteral("p.zip$"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("$5$0")));
    // The refused MLSD must not leave an error line behind.
    EXPECT_EQ(s.kit.errorLog(), QString());
    const QStringList commands = s.server.commands();
    // The server's command record shows that MLSD was tried first and LIST was used after it.
    EXPECT_TRUE(commands.contains(QStringLiteral("MLSD")));
    EXPECT_TRUE(commands.contains(QStringLiteral("LIST")));
}

TEST(ListingLogin, EmptyPasswordAsksFirstAndSilentOperationListsWWWToDownload) {
    DownloadKit s;
    s.putOnServer(QStringLiteral("mine.zip"), "12");
    // An empty stored password makes the listing ask for a login before it connects.
    s.kit.values.UserPass = QString();
    s.kit.ui.loginAnswers.push_back(
        {QString::fromLatin1(FtpServer::kUser), QString::fromLatin1(FtpServer::kPassword), true});
    EXPECT_TRUE(s.listing().startsWith(QStringLiteral("mine.zip$")));
    const auto logins = s.kit.ui.callsOf(test::ScriptedInteraction::Kind::Login);
    ASSERT_EQ(logins.size(), 1u);
    // The password typed at the prompt is kept in `UserPass`.
    EXPECT_EQ(s.kit.values.UserPass, QString::fromLatin1(FtpServer::kPassword));

    QDir(s.server.root()).mkpath(QStringLiteral("drop"));
    QFile file(s.server.root() + QStringLiteral("/drop/silent.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("123");
    file.close();
    s.kit.values.SilentOperation = true;
    s.kit.values.WWWToDownload = QStringLiteral("drop");
    // With silent operation, `WWWToDownload` chooses the folder and `FTPUploadDir` is ignored, as
    // the last trace shows.
    s.kit.values.FTPUploadDir = QStringLiteral("nowhere");
    EXPECT_TRUE(s.listing().startsWith(QStringLiteral("silent.zip$")));
    EXPECT_EQ(s.kit.traces.last(), QStringLiteral("Setting remote dir to:drop"));
}

TEST(ListingLogin, WrongPasswordGivesAnEmptyListingAndAnErrorLine) {
    DownloadKit s;
    s.putOnServer(QStringLiteral("mine.zip"), "12");
    s.kit.values.UserPass = QStringLiteral("wrong");
    EXPECT_EQ(s.listing(), QString());
    EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("\tGetFTPDirectoryContents")));
    // The rejected password must never appear in the log text.
    EXPECT_FALSE(s.kit.errorLog().contains(QStringLiteral("wrong")));
}

}  // namespace
}  // namespace quillbox
