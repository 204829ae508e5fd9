// The settings files as people and other programs leave them: any editor's encoding, files
// that cannot be read, numbers out of range, passwords that a line cannot hold, big files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <limits>

#include "core/IniFile.h"
#include "core/RemoteLayout.h"
#include "core/SessionError.h"
#include "core/SettingsStore.h"
#include "kit/Failures.h"
#include "kit/OtherUserFiles.h"
#include "kit/ScriptedInteraction.h"
#include "kit/TempHome.h"
#include "support/AnsiText.h"

namespace quillbox {
namespace {

const QString kKey = QStringLiteral("#korp583");

QByteArray utf16(const QString& text, bool littleEndian) {
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encoder.encode(text));
}

QByteArray utf8Bom(const QString& text) {
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each file as an editor wrote it, what reading it gives, and the exact bytes after one key
// was written: the file keeps its encoding, byte-order mark and line end.
TEST(SettingsFileEncodings, ReadRightAndWrittenBackInTheEncodingTheyHad) {
    const QString general = text("[GENERAL]\r\nUser ID=j\u00f6rg@example.org\r\n");
    struct Case {
        const char* name;
        QByteArray before;  // empty: no file yet
        QString subject;    // what "Subject" reads as
        QString userId;     // what "User ID" reads as
        QByteArray after;   // after FTPAddress=ftp.example.org and Subject=Übertragung
    };
    const QString written = text(
        "[GENERAL]\r\nUser ID=j\u00f6rg@example.org\r\nSubject=\u00dcbertragung\r\n"
        "FTPAddress=ftp.example.org\r\n");
    const QString before = general + text("Subject=Bilder\r\n");
    const Case cases[] = {
        {"UTF-16LE with byte-order mark", utf16(before, true), text("Bilder"),
         text("j\u00f6rg@example.org"), utf16(written, true)},
        {"UTF-16BE with byte-order mark", utf16(before, false), text("Bilder"),
         text("j\u00f6rg@example.org"), utf16(written, false)},
        // The mark must not hide the first section, nor make writing add a second one.
        {"UTF-8 with byte-order mark", utf8Bom(before), text("Bilder"),
         text("j\u00f6rg@example.org"), utf8Bom(written)},
        {"UTF-8 from a Linux editor (LF)",
         QString(before).replace(text("\r\n"), text("\n")).toUtf8(), text("Bilder"),
         text("j\u00f6rg@example.org"),
         QString(written).replace(text("\r\n"), text("\n")).toUtf8()},
        {"Windows-1252", toAnsi(before), text("Bilder"), text("j\u00f6rg@example.org"),
         toAnsi(written)},
        {"ASCII only: Windows-1252 from now on", QByteArray("[GENERAL]\r\nSubject=x\r\n"),
         text("x"), QString(),
         toAnsi(text("[GENERAL]\r\nSubject=\u00dcbertragung\r\nFTPAddress=ftp.example.org\r\n"))},
        {"new file: Windows-1252 with CR LF", QByteArray(), QString(), QString(),
         toAnsi(text("[GENERAL]\r\nFTPAddress=ftp.example.org\r\nSubject=\u00dcbertragung\r\n"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = home.path(QStringLiteral("Quillbox.ini"));
        if (!c.before.isEmpty()) {
            home.writeFile(QStringLiteral("Quillbox.ini"), c.before);
        }
        const IniFile ini(path);
        EXPECT_EQ(ini.read(QStringLiteral("GENERAL"), QStringLiteral("Subject")), c.subject);
        EXPECT_EQ(ini.read(QStringLiteral("general"), QStringLiteral("User ID")), c.userId);

        EXPECT_TRUE(ini.write(QStringLiteral("GENERAL"), QStringLiteral("FTPAddress"),
                              QStringLiteral("ftp.example.org")));
        EXPECT_TRUE(ini.write(QStringLiteral("GENERAL"), QStringLiteral("Subject"),
                              text("\u00dcbertragung")));
        EXPECT_EQ(test::readAll(path), c.after);
        EXPECT_EQ(ini.read(QStringLiteral("GENERAL"), QStringLiteral("Subject")),
                  text("\u00dcbertragung"));
    }
}

// A value the file cannot hold is refused and the file keeps everything else: a line break
// would add a line of its own, and '?' in place of a character would read back as another
// text.
TEST(SettingsFileEncodings, ValuesTheFileCannotHoldAreRefused) {
    struct Case {
        const char* name;
        QByteArray before;
        QString value;
    };
    const Case cases[] = {
        {"line break", QByteArray("[GENERAL]\r\nSubject=a\r\n"), text("a\r\nFTPort=1")},
        {"NUL", QByteArray("[GENERAL]\r\nSubject=a\r\n"), QString(QChar(u'a')) + QChar(0)},
        {"beyond Windows-1252", toAnsi(text("[GENERAL]\r\nSubject=\u00fc\r\n")),
         text("\u0142ukasz")},
        // Bytes that are valid UTF-8 would make the whole file read as UTF-8 next time.
        {"Windows-1252 that reads as UTF-8", QByteArray("[GENERAL]\r\nSubject=a\r\n"),
         text("\u00c3\u00a9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = home.writeFile(QStringLiteral("Quillbox.ini"), c.before);
        const IniWriteResult result =
            IniFile(path).write(QStringLiteral("GENERAL"), QStringLiteral("Subject"), c.value);
        EXPECT_FALSE(result);
        ASSERT_EQ(result.refused.size(), 1u);
        EXPECT_TRUE(result.refused.front().error.description.contains(QStringLiteral("Subject")));
        EXPECT_EQ(test::readAll(path), c.before);
    }
}

// The viewer's own file, in any encoding, still gives its port and title.
TEST(SettingsFileEncodings, ViewerSettingsInAnyEncodingKeepTheirFirstSection) {
    const QString viewerText =
        text("[general_scp]\r\nlistenport=11112\r\n[query_scu]\r\nq_localAET=R\u00d6NTGEN\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UTF-8 with byte-order mark", utf8Bom(viewerText)},
        {"UTF-16LE", utf16(viewerText, true)},
        {"UTF-16BE", utf16(viewerText, false)},
        {"UTF-8", viewerText.toUtf8()},
        {"Windows-1252", toAnsi(viewerText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString viewer = home.path(QStringLiteral("viewer"));
        home.writeFile(QStringLiteral("viewer/Viewer2.ini"), c.bytes);
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[VIEWER]\r\nDatabase Path=" + QFile::encodeName(viewer) + "\r\n");
        const ProgramPaths paths(home.home());
        const SettingsStore store(paths);
        EXPECT_EQ(store.ReadViewerSetting(viewer, QStringLiteral("general_scp"),
                                          QStringLiteral("listenport")),
                  QStringLiteral("11112"));
        SessionSettings s;
        SessionValues v;
        store.load(s, v);
        EXPECT_EQ(s.LocalAET, text("R\u00d6NTGEN"));
    }
}

// An empty viewer folder means there is no viewer: nothing is read, neither at the root of
// the file system nor next to the working folder.
TEST(ViewerSettings, EmptyViewerFolderMeansNoViewerSettings) {
    test::TempHome home;
    home.writeFile(QStringLiteral("Viewer2.ini"),
                   "[query_scu]\r\nq_localAET=WRONG\r\n[general_scp]\r\nlistenport=104\r\n");
    home.writeFile(QStringLiteral("Quillbox.ini"), "[VIEWER]\r\nDatabase Path=\r\n");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.home()));
    const ProgramPaths paths(home.home());
    const SettingsStore store(paths);
    SessionSettings s;
    SessionValues v;
    store.load(s, v);
    const QString port = store.ReadViewerSetting(QString(), QStringLiteral("general_scp"),
                                                 QStringLiteral("listenport"));
    QDir::setCurrent(previous);
    EXPECT_EQ(s.LocalAET, QString());
    EXPECT_EQ(port, QString());
}

// A settings file that exists but cannot be read (another user's file in a shared folder)
// is never replaced by a file holding only what was written: the write fails, the error
// log says why, and the file stays byte for byte.
TEST(UnreadableSettingsFile, IsLeftAsItWasAndTheWriteIsLogged) {
    const QByteArray content =
        "[GENERAL]\r\nSubject=Images for you\r\nMessage 1=Fetch it here:\r\nUser ID=a@b\r\n";
    enum class Write { OneKey, AllKeys };
    for (const Write way : {Write::OneKey, Write::AllKeys}) {
        SCOPED_TRACE(way == Write::OneKey ? "WriteSetting" : "WriteSettings");
        test::TempHome home;
        const QString path = home.writeFile(QStringLiteral("Quillbox.ini"), content);
        QDir(home.home()).mkpath(QStringLiteral("Logs"));
        ASSERT_TRUE(test::openFolderTo(home.home(), true));
        ASSERT_TRUE(test::setMode(home.path(QStringLiteral("Logs")), 0777));
        // Write-only: unreadable, but a rename or a rewrite would still go through.
        ASSERT_TRUE(test::setMode(path, 0200));

        const ProgramPaths paths(home.home());
        const SettingsStore store(paths);
        SessionSettings s;
        SessionValues v;
        {
            test::OtherUserFiles otherUser;
            if (!otherUser.active()) {
                GTEST_SKIP() << "cannot give up root's file access here";
            }
            store.load(s, v);
            v.FTPAddress = QStringLiteral("ftp.example.org");
            if (way == Write::OneKey) {
                EXPECT_FALSE(store.WriteSetting(QStringLiteral("GENERAL"),
                                                QStringLiteral("FTPAddress"), v.FTPAddress));
            } else {
                store.save(s, v);
            }
        }
        EXPECT_EQ(v.FTPAddress, QStringLiteral("ftp.example.org"));  // kept in memory
        ASSERT_TRUE(test::setMode(path, 0600));
        EXPECT_EQ(test::readAll(path), content);
        const QString log =
            QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
        EXPECT_TRUE(log.contains(QStringLiteral("Quillbox.ini cannot be read")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("left as it is"))) << log.toStdString();
    }
}

// A port beyond the 32-bit range is refused as 70000 is, instead of becoming the default.
TEST(SettingNumbers, OutOfRangeNumbersAreRefusedLikeOtherBadValues) {
    struct Case {
        const char* text;
        std::optional<quint16> port;  // nullopt: refused
    };
    const Case cases[] = {
        {"2121abc", 2121},
        {"0", 21},
        {"65535", 65535},
        {"70000", std::nullopt},
        {"99999999999", std::nullopt},
        {"-99999999999", std::nullopt},
        {"1e30", std::nullopt},
        {"1e999", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::TempHome home;
        home.writeFile(QStringLiteral("Quillbox.ini"), QByteArray("[GENERAL]\r\nFTPort=") + c.text +
                                                           "\r\nAutoPass=" + c.text + "\r\n");
        const ProgramPaths paths(home.home());
        SessionSettings s;
        SessionValues v;
        SettingsStore(paths).load(s, v);
        if (c.port) {
            EXPECT_EQ(ftpPortFromSetting(v.FTPPort), *c.port);
        } else {
            const auto failure = test::failureOf([&] { ftpPortFromSetting(v.FTPPort); });
            ASSERT_TRUE(failure) << "port " << v.FTPPort << " was taken";
            EXPECT_EQ(failure->error().number, 6);
            EXPECT_TRUE(failure->error().description.contains(QStringLiteral("65535")));
        }
    }
    // A strict number out of range is out of range too, not the default 0.
    EXPECT_EQ(readStrictNumber(QStringLiteral("99999999999")), std::numeric_limits<qint32>::max());
    EXPECT_EQ(readStrictNumber(QStringLiteral("-1e40")), std::numeric_limits<qint32>::min());
}

// Every one-character variant of an 8-character password (each position, every byte from
// '!' to 255), each saved over the one before: a remembered password reads back exactly; one
// whose scrambled form a line cannot hold (CR, LF or NUL anywhere, a blank or tab at either
// end) is not remembered, and the password before it is cleared with it.
TEST(PasswordStore, EveryRememberedPasswordReadsBackAndTheOthersAreNotStored) {
    // Each save is flushed to the disk; in memory the 1,784 saves take a moment, not minutes.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir folder(QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
                             ? memory + QStringLiteral("/quillbox-test-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/quillbox-test-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const ProgramPaths paths(folder.path());
    const SettingsStore store(paths);
    const QByteArray base = "abcdefgh";
    int variants = 0;
    QStringList notStored;
    for (int position = 0; position < base.size(); ++position) {
        for (int byte = 33; byte <= 255; ++byte) {
            QByteArray bytes = base;
            bytes[position] = char(byte);
            const QString password = fromAnsi(bytes);
            ++variants;

            SessionSettings s;
            SessionValues v;
            v.UserPass = password;
            store.save(s, v);
            SessionSettings loadedSettings;
            SessionValues loaded;
            store.load(loadedSettings, loaded);
            if (loaded.UserPass != password) {
                notStored << password;
                EXPECT_EQ(loaded.UserPass, QString()) << position << " " << byte;
                EXPECT_EQ(store.ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("FTPPass")),
                          QString());
            }
        }
    }
    EXPECT_EQ(variants, 1784);
    // 20 give a CR, LF or a blank or tab at an end; 8 more a NUL, at which other programs
    // reading the file stop.
    EXPECT_EQ(notStored.size(), 28) << notStored.join(u' ').toStdString();
    EXPECT_TRUE(notStored.contains(text("abcd\u00d8fgh")));
}

TEST(PasswordStore, PasswordsThatLookLikeOtherTextStillReadBack) {
    struct Case {
        const char* name;
        QByteArray file;
        QString password;
        bool stored;
    };
    const Case cases[] = {
        // Scrambled, "x0A" is E3 9F B3: valid UTF-8 in an otherwise ASCII file.
        {"scrambled bytes that form UTF-8", QByteArray("[GENERAL]\r\nSubject=Bilder\r\n"),
         text("x0A"), true},
        {"in a UTF-8 file", text("[GENERAL]\r\nSubject=\u00dcbertragung\r\n").toUtf8(),
         text("x0A\u00e9!"), true},
        {"in a UTF-16LE file", utf16(text("[GENERAL]\r\nSubject=\u00dc\r\n"), true),
         text("p\u00e4ss w\u00f6rd"), true},
        {"beyond Windows-1252", QByteArray(), text("pa\u0142ka"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        if (!c.file.isEmpty()) {
            home.writeFile(QStringLiteral("Quillbox.ini"), c.file);
        }
        const ProgramPaths paths(home.home());
        const SettingsStore store(paths);
        SessionSettings s;
        SessionValues v;
        store.load(s, v);
        const QString subject = v.MessageSubject;
        v.UserPass = c.password;
        test::ScriptedInteraction ui;
        const SettingsSaveReport report = store.save(s, v, ui);
        EXPECT_EQ(!report.passwordNotStored, c.stored);
        EXPECT_EQ(ui.messageTexts().size(), c.stored ? 0u : 1u);

        SessionSettings s2;
        SessionValues loaded;
        store.load(s2, loaded);
        EXPECT_EQ(loaded.UserPass, c.stored ? c.password : QString());
        EXPECT_EQ(loaded.MessageSubject, subject);
    }
}

// Loading reads each file once, however many keys it holds: the bytes the process read
// while loading stay below the two files' sizes plus a little.
TEST(SettingsLoad, ReadsEachFileOnce) {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "no /proc/self/io to count the bytes read";
    }
    io.close();
    const auto bytesRead = [] {
        QFile file(QStringLiteral("/proc/self/io"));
        file.open(QIODevice::ReadOnly);
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("rchar:")) {
                return line.mid(6).trimmed().toLongLong();
            }
        }
        return -1LL;
    };

    test::TempHome home;
    const QByteArray filler = "; " + QByteArray(1000, 'x') + "\r\n";
    QByteArray ini = "[GENERAL]\r\n";
    for (int i = 0; i < 1000; ++i) {
        ini += filler;
    }
    ini += "FTPort=2121\r\nUser ID=me@example.org\r\n[VIEWER]\r\nDatabase Path=" +
           QFile::encodeName(home.path(QStringLiteral("viewer"))) + "\r\n";
    QByteArray viewer = "[general_scp]\r\n";
    for (int i = 0; i < 500; ++i) {
        viewer += filler;
    }
    viewer += "[query_scu]\r\nq_localAET=VIEWER_AE\r\n";
    home.writeFile(QStringLiteral("Quillbox.ini"), ini);
    home.writeFile(QStringLiteral("viewer/Viewer2.ini"), viewer);

    const ProgramPaths paths(home.home());
    const SettingsStore store(paths);
    SessionSettings s;
    SessionValues v;
    const qint64 before = bytesRead();
    store.load(s, v);
    const qint64 read = bytesRead() - before;

    EXPECT_EQ(v.FTPPort, 2121);
    EXPECT_EQ(s.UserID, QStringLiteral("me@example.org"));
    EXPECT_EQ(s.LocalAET, QStringLiteral("VIEWER_AE"));
    EXPECT_LT(read, ini.size() + viewer.size() + 256 * 1024)
        << "files of " << ini.size() << " and " << viewer.size() << " bytes";
}

}  // namespace
}  // namespace quillbox
