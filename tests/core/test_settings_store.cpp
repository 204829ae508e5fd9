/*
 * Checks how SettingsStore and its helpers turn settings-file text into session values and back.
 * Covered are the lenient and strict number readers, the boolean reader and the password
 * scrambler. Further tests cover loading every key with its defaults, a stored password that
 * survives whatever encoding the file has, and refusing a common password a package cannot carry.
 * The last tests write only the keys that differ from their defaults, in a fixed order, while
 * leaving Subject and messages untouched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "core/SettingsStore.h"
#include "kit/TempHome.h"
#include "support/AnsiText.h"

namespace quillbox {
namespace {

TEST(SettingReadings, NumbersAndBooleans) {
    struct NumberCase {
        const char* text;
        std::optional<qint32> strict;
        std::optional<qint32> leading;
    };
    // Both readers accept blanks around the number, round a half to even (2.5 gives 2, 3.5 gives
    // 4), and clamp a number beyond qint32 to its bound instead of failing. Strict gives nothing
    // when other text follows. Leading keeps the number before that text, skips a blank inside ("1
    // 2" gives 12), and gives 0 when there are no digits.
    const NumberCase numbers[] = {
        {"2121abc", std::nullopt, 2121},
        {"1x", std::nullopt, 1},
        {"21", 21, 21},
        {" 21 ", 21, 21},
        {"", std::nullopt, 0},
        {"abc", std::nullopt, 0},
        {"-7", -7, -7},
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"1 2", std::nullopt, 12},
        {"99999999999", 2147483647, 2147483647},  // out of range stays out of range
    };
    for (const NumberCase& c : numbers) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(readStrictNumber(text), c.strict) << c.text;
        EXPECT_EQ(readLeadingNumber(text), c.leading) << c.text;
    }

    struct BoolCase {
        const char* text;
        std::optional<bool> value;
    };
    // "true" in any case and any non-zero number read as true; only "0" and "False" read as false;
    // empty text and other words give nothing.
    const BoolCase booleans[] = {{"true", true}, {"TRUE", true},     {"-1", true},
                                 {"True", true}, {"False", false},   {"0", false},
                                 {"2", true},    {"", std::nullopt}, {"yes", std::nullopt}};
    for (const BoolCase& c : booleans) {
        EXPECT_EQ(readBoolean(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

TEST(Scrambling, RoundTripsPrintableAsciiAndPairsWithTheKeysSecondCharacter) {
    const QString key = QStringLiteral("#korp583");
    QString printable;
    // Every printable ASCII character, from the blank up to the tilde.
    for (char16_t c = 0x20; c < 0x7f; ++c) {
        printable += QChar(c);
    }
    // The wrap case below works out as 0xFF (255) plus 'k' (107) = 362, and 362 − 256 = 106.
    EXPECT_EQ(UnscrambleText(ScrambleText(printable, key), key), printable);
    // 'A' (65) + 'k' (107) = 172: the first character takes the key's second one.
    EXPECT_EQ(ScrambleText(QStringLiteral("A"), key), QString(QChar(char16_t(0xAC))));
    // The 8th character takes the key's first: '!' (33) + '#' (35) = 68 'D'.
    EXPECT_EQ(ScrambleText(QStringLiteral("AAAAAAA!"), key).back(), QChar(u'D'));
    // Bytes wrap around 256.
    EXPECT_EQ(ScrambleText(QStringLiteral("\u00ff"), key).toLatin1().at(0), char(106));
    // An empty key leaves the text unchanged.
    EXPECT_EQ(ScrambleText(QStringLiteral("abc"), QString()), QStringLiteral("abc"));
}

// The settings of one program folder, loaded as the session start loads them.
class SettingsSession : public ::testing::Test {
  protected:
    test::TempHome home;
    // paths is built from home and store from paths, so these members must stay in this order.
    ProgramPaths paths{home.home()};
    SettingsStore store{paths};
    // load fills both the settings and the session values.
    SessionSettings s;
    SessionValues v;
};

// With no settings file at all, every value keeps its built-in default.
TEST_F(SettingsSession, FreshFolderGivesEveryDefault) {
    store.load(s, v);
    EXPECT_EQ(v.FTPAddress, QString());
    // FTPPort stays 0 here; the port reader in the settings-file tests turns 0 into 21 only when
    // the port is used.
    EXPECT_EQ(v.FTPPort, 0);
    EXPECT_EQ(v.FTPUploadDir, QString());
    EXPECT_EQ(v.WWWToDownload, QString());
    EXPECT_EQ(v.MessageSubject, QString());
    EXPECT_EQ(v.UserName, QString());
    EXPECT_EQ(v.UserPass, QString());
    EXPECT_FALSE(v.MakeCAEFiles);
    EXPECT_FALSE(v.NotAnonymize);
    EXPECT_EQ(s.UserID, QString());
    EXPECT_EQ(s.ViewerDBPath, QString());
    EXPECT_EQ(s.LocalAET, QString());
    EXPECT_EQ(s.GeneratePassword, 0);
    EXPECT_EQ(s.AutoGeneratePass, 0);
    EXPECT_FALSE(s.ShowDownloadInfo);
    EXPECT_FALSE(s.AutoMail);
    EXPECT_FALSE(s.ShowAddressBook);
    EXPECT_EQ(s.Debug, 0);
    EXPECT_EQ(s.ScrambleKey, QStringLiteral("#korp583"));
    EXPECT_EQ(s.CommonPassword, QStringLiteral("mervoxal"));
    EXPECT_EQ(s.ViewerDBUser, QStringLiteral("admin"));
    EXPECT_EQ(s.ViewerDBPassword, QStringLiteral("kelvo"));
}

TEST_F(SettingsSession, LoadsEveryKeyWithItsReading) {
    home.writeFile(QStringLiteral("viewer/Viewer2.ini"), "[query_scu]\r\nq_localAET=VIEWER_AE\r\n");
    const QString viewer = home.path(QStringLiteral("viewer"));
    // The password is stored scrambled with the default key and written into the file as
    // Windows-1252 bytes.
    const QString scrambled = ScrambleText(QStringLiteral("s3cret!"), QStringLiteral("#korp583"));
    QByteArray ini =
        "[GENERAL]\r\n"
        "FTPAddress=ftp.example.org\r\n"
        "FTPort=2121abc\r\n"
        "FTPUploadDir=/up\r\n"
        "WWWForDownload=https://example.org/get\r\n"
        "ShowDownloadInfo=-1\r\n"
        "GeneratePass=1x\r\n"
        "MakeCAEFiles=TRUE\r\n"
        "AutoMail=false\r\n"
        "Subject=Your images\r\n"
        "FTPPass=" +
        toAnsi(scrambled) +
        "\r\n"
        "User ID=dr.who@example.org\r\n"
        "AutoPass=1\r\n"
        "Debug=3 please\r\n"
        "ShowAddressBook=1\r\n"
        "Not anonymize=1\r\n"
        "CommonPassword=other\r\n"
        "[VIEWER]\r\n"
        "Database Path=" +
        viewer.toUtf8() + "\r\n";
    // The test's folder names are ASCII, so writing UTF-8 here equals Windows-1252.
    home.writeFile(QStringLiteral("Quillbox.ini"), ini);

    store.load(s, v);
    EXPECT_EQ(v.FTPAddress, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(v.FTPPort, 2121);
    EXPECT_EQ(v.FTPUploadDir, QStringLiteral("/up"));
    EXPECT_EQ(v.WWWToDownload, QStringLiteral("https://example.org/get"));
    EXPECT_TRUE(s.ShowDownloadInfo);
    // GeneratePass=1x falls back to 0, while FTPort=2121abc and Debug=3 please keep their leading
    // numbers, so GeneratePass alone goes through the strict reader.
    EXPECT_EQ(s.GeneratePassword, 0);
    EXPECT_TRUE(v.MakeCAEFiles);
    // AutoMail=false in lower case still reads as false.
    EXPECT_FALSE(s.AutoMail);
    EXPECT_EQ(v.MessageSubject, QStringLiteral("Your images"));
    EXPECT_EQ(v.UserPass, QStringLiteral("s3cret!"));
    EXPECT_EQ(s.UserID, QStringLiteral("dr.who@example.org"));
    // UserName has no key of its own here; it takes the User ID.
    EXPECT_EQ(v.UserName, s.UserID);
    EXPECT_EQ(s.AutoGeneratePass, 1);
    EXPECT_EQ(s.Debug, 3);
    EXPECT_TRUE(s.ShowAddressBook);
    EXPECT_TRUE(v.NotAnonymize);
    EXPECT_EQ(s.ViewerDBPath, viewer);
    EXPECT_EQ(s.LocalAET, QStringLiteral("VIEWER_AE"));
    EXPECT_EQ(s.CommonPassword, QStringLiteral("other"));
    EXPECT_EQ(s.ScrambleKey, QStringLiteral("#korp583"));
}

// The stored FTP password is bytes, not text: it reads back when the file became UTF-8 around
// it (a line of UTF-8 added anywhere), and when it was stored into a file that was UTF-8
// already.
TEST_F(SettingsSession, StoredPasswordReadsBackWhateverTheFileEncoding) {
    const QString password = QStringLiteral("Zz9~kU!x");
    const QByteArray scrambled = toAnsi(ScrambleText(password, QStringLiteral("#korp583")));
    // Guards the test itself: without a byte above 0x7F, switching the file's encoding around the
    // password would prove nothing.
    ASSERT_TRUE(std::any_of(scrambled.begin(), scrambled.end(), [](char c) { return c < 0; }))
        << "the scrambled password should hold bytes above 0x7F";
    // The Cyrillic text needs UTF-8, so this one line makes the whole file read as UTF-8.
    const QByteArray utf8Line =
        QStringLiteral("Subject=Gr\u00fc\u00dfe \u041f\u0440\u0438\u0432\u0435\u0442\r\n").toUtf8();
    struct Case {
        const char* what;
        QByteArray before;  // the file before the program stores the password, or empty
        QByteArray file;    // the file as the program reads it, when not stored by the program
    };
    const Case cases[] = {
        {"a UTF-8 line after the password",
         {},
         "[GENERAL]\r\nFTPPass=" + scrambled + "\r\n" + utf8Line},
        {"a UTF-8 line before the password",
         {},
         "[GENERAL]\r\n" + utf8Line + "FTPPass=" + scrambled + "\r\n"},
        {"stored into a UTF-8 file", "[GENERAL]\r\n" + utf8Line, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With no hand-made file, the program itself stores the password into the UTF-8 file;
        // otherwise the file is written with the password's Windows-1252 bytes inside UTF-8 text.
        if (c.file.isEmpty()) {
            home.writeFile(QStringLiteral("Quillbox.ini"), c.before);
            SessionValues stored;
            stored.UserPass = password;
            EXPECT_FALSE(store.save(s, stored).passwordNotStored);
        } else {
            home.writeFile(QStringLiteral("Quillbox.ini"), c.file);
        }
        SessionValues loaded;
        store.load(s, loaded);
        EXPECT_EQ(loaded.UserPass, password);
        // The rest of the file must still decode as UTF-8 beside the password's bytes.
        EXPECT_EQ(loaded.MessageSubject,
                  QStringLiteral("Gr\u00fc\u00dfe \u041f\u0440\u0438\u0432\u0435\u0442"));
    }
}

// A common password that a package cannot carry as it is (characters outside Windows-1252,
// more than 80 characters) is not used: the log says why, and the built-in one stands on every
// station that reads the file, so that sender and receiver still agree.
TEST_F(SettingsSession, CommonPasswordThatPackagesCannotCarryIsRefusedWithTheReason) {
    // 79 x's plus é make 80 characters, the longest accepted; adding y makes 81.
    const QString longest = QString(79, u'x') + QStringLiteral("\u00e9");
    struct Case {
        QString password;
        const char* reason;  // empty: accepted as it is
    };
    const Case cases[] = {
        {QStringLiteral("\u041f\u0430\u0440\u043e\u043b\u044c"), "the character U+041F"},
        {longest + u'y', "it has 81 characters; a package password has at most 80"},
        {longest, ""},
    };
    QDir(home.home()).mkpath(QStringLiteral("Logs"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[GENERAL]\r\nCommonPassword=" + c.password.toUtf8() + "\r\n");
        // Removing the log before each case keeps an earlier case's line from satisfying this
        // case's check.
        QFile::remove(home.path(QStringLiteral("Logs/Error.log")));
        SessionSettings loaded;
        store.load(loaded, v);
        const QString log =
            QString::fromUtf8(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
        if (c.reason[0] == '\0') {
            EXPECT_EQ(loaded.CommonPassword, c.password);
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        } else {
            // A refused password falls back to the built-in one, not to the refused text.
            EXPECT_EQ(loaded.CommonPassword, SessionSettings{}.CommonPassword);
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason))) << log.toStdString();
            // The log line names LoadSettings as the procedure, tab-separated like every error
            // line.
            EXPECT_TRUE(log.contains(QStringLiteral("\tLoadSettings")));
        }
    }
}

// A value of its own for every key the settings file is written with.
void fillWrittenValues(SessionSettings& s, SessionValues& v) {
    v.FTPAddress = QStringLiteral("ftp.example.org");
    v.FTPPort = 2121;
    v.FTPUploadDir = QStringLiteral("/up");
    v.WWWToDownload = QStringLiteral("https://example.org/get");
    s.ViewerDBPath = QStringLiteral("/opt/viewer");
    s.ShowDownloadInfo = true;
    // This false and the 0 below equal the defaults, which is why MakeCAEFiles and AutoPass are
    // missing from the expected file.
    v.MakeCAEFiles = false;
    s.GeneratePassword = 1;
    v.UserPass = QStringLiteral("pw");
    s.UserID = QStringLiteral("me@example.org");
    s.AutoGeneratePass = 0;
    s.ShowAddressBook = true;
    v.NotAnonymize = true;
    s.DestinationHost = QStringLiteral("pacs.example.org");
    s.DestinationPort = 4242;
    s.DestinationAETitle = QStringLiteral("ORTHANC");
    // The quotes and the blank inside the path must come back verbatim.
    s.ViewerCommand = QStringLiteral("\"/opt/my viewer/run\" --listen");
}

TEST_F(SettingsSession, WriteSettingsWritesItsKeysInOrder) {
    store.load(s, v);
    fillWrittenValues(s, v);
    store.save(s, v);

    const QString pw = ScrambleText(QStringLiteral("pw"), QStringLiteral("#korp583"));
    // The values still at their defaults (MakeCAEFiles, AutoMail, AutoPass, Debug, OwnAETitle,
    // Timeout) were not changed, so they are not written: a later default reaches the station.
    const QByteArray expected =
        "[GENERAL]\r\n"
        "FTPAddress=ftp.example.org\r\n"
        "FTPort=2121\r\n"
        "FTPUploadDir=/up\r\n"
        "WWWForDownload=https://example.org/get\r\n"
        "ShowDownloadInfo=True\r\n"
        "GeneratePass=1\r\n"
        "FTPPass=" +
        toAnsi(pw) +
        "\r\n"
        "User ID=me@example.org\r\n"
        "ShowAddressBook=True\r\n"
        "Not anonymize=1\r\n"
        "[VIEWER]\r\n"
        "Database Path=/opt/viewer\r\n"
        "[DICOM]\r\n"
        "DestinationHost=pacs.example.org\r\n"
        "DestinationPort=4242\r\n"
        "DestinationAETitle=ORTHANC\r\n"
        "ViewerCommand=\"/opt/my viewer/run\" --listen\r\n";
    // The exact bytes pin the key order, the sections, the CR LF ends and both boolean spellings:
    // True for ShowDownloadInfo and ShowAddressBook, but 1 for Not anonymize.
    EXPECT_EQ(test::readAll(store.file().path()), expected);

    // The values survive a new load, and the built-in values were never written.
    SessionSettings fresh;
    SessionValues again;
    // Loading into fresh objects shows the values come from the file and not from memory.
    store.load(fresh, again);
    EXPECT_EQ(again.UserPass, QStringLiteral("pw"));
    EXPECT_EQ(again.FTPPort, 2121);
    EXPECT_TRUE(again.NotAnonymize);
    EXPECT_TRUE(fresh.ShowDownloadInfo);
    EXPECT_EQ(fresh.DestinationHost, s.DestinationHost);
    EXPECT_EQ(fresh.DestinationPort, 4242);
    EXPECT_EQ(fresh.DestinationAETitle, s.DestinationAETitle);
    EXPECT_EQ(fresh.ViewerCommand, s.ViewerCommand);
}

TEST_F(SettingsSession, SubjectAndMessagesAreNeverWritten) {
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\nSubject=Hello\r\nMessage 1=Take it\r\n; keep me\r\n");
    store.load(s, v);
    v.MessageSubject = QStringLiteral("Changed");
    // Saving after the subject changed in memory must leave the file's Subject line, its message
    // and its comment line in place.
    store.save(s, v);
    const QByteArray written = test::readAll(store.file().path());
    EXPECT_TRUE(
        written.startsWith("[GENERAL]\r\nSubject=Hello\r\nMessage 1=Take it\r\n; keep me\r\n"))
        << written.toStdString();
    // ReadSetting still gives the file's Hello, not the Changed held in v.
    EXPECT_EQ(store.ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("Subject")),
              QStringLiteral("Hello"));
}

}  // namespace
}  // namespace quillbox
