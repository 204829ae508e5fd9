/*
 * Checks IniFile against a settings file as a Windows station writes it. Reads match section and
 * key names regardless of case, take the first of two sections with the same name, trim spaces
 * around plain values, drop the quotes of quoted ones, keep ';' and '\' inside values, and decode
 * the byte 0xFC as ü. Writing changes only the line or section it touches and keeps every other
 * byte, CRLF line ends included. A new file is readable and writable by its owner only, and a
 * value longer than 254 characters is stored whole but read back cut to 254.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/IniFile.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

// Written by a Windows station: CRLF, Windows-1252, comments, blank lines, a second section
// of the same name in another case, quoted and padded values.
const QByteArray kWindowsFile =
    "; settings written by hand\r\n"
    "[GENERAL]\r\n"
    "FTPAddress = ftp.example.org \r\n"
    "User ID=M\xfcller@example.org\r\n"
    "Subject=\"  Images for you  \"\r\n"
    "Comment=a;b\\c\r\n"
    "\r\n"
    "[VIEWER]\r\n"
    "Database Path=C:\\Viewer\r\n"
    "[general]\r\n"
    "FTPAddress=second.example.org\r\n"
    "Only=in second\r\n";

TEST(IniFile, ReadsWindowsWrittenFilesAsTheProfileFunctionsDo) {
    test::TempHome home;
    const IniFile ini(home.writeFile(QStringLiteral("Quillbox.ini"), kWindowsFile));
    struct Case {
        const char* section;
        const char* key;
        QString value;
    };
    const Case cases[] = {
        {"GENERAL", "FTPAddress", QStringLiteral("ftp.example.org")},
        {"general", "ftpaddress", QStringLiteral("ftp.example.org")},  // first section wins
        {"GENERAL", "User ID", QStringLiteral("M\u00fcller@example.org")},
        {"GENERAL", "Subject", QStringLiteral("  Images for you  ")},
        {"GENERAL", "Comment", QStringLiteral("a;b\\c")},
        {"VIEWER", "Database Path", QStringLiteral("C:\\Viewer")},
        {"GENERAL", "Only", QString()},  // only in the second GENERAL
        {"GENERAL", "Missing", QString()},
        {"NOSECTION", "FTPAddress", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.read(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), c.value)
            << c.section << "/" << c.key;
    }
    // A file that does not exist reads as a null QString for any key, just as a missing key or
    // section does.
    EXPECT_EQ(IniFile(home.path(QStringLiteral("none.ini")))
                  .read(QStringLiteral("A"), QStringLiteral("B")),
              QString());
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLine) {
    test::TempHome home;
    const QString path = home.writeFile(QStringLiteral("Quillbox.ini"), kWindowsFile);
    const IniFile ini(path);

    // The first matching section gets the new line, written with the caller's spelling of the key
    // and without the old padding; the later [general] and its "Only" line stay as they were.
    ASSERT_TRUE(ini.write(QStringLiteral("general"), QStringLiteral("ftpaddress"),
                          QStringLiteral("new.example.org")));
    ASSERT_TRUE(ini.write(QStringLiteral("VIEWER"), QStringLiteral("Added"), QStringLiteral("1")));
    ASSERT_TRUE(ini.write(QStringLiteral("query_scu"), QStringLiteral("q_localAET"),
                          QStringLiteral("M\u00fcller")));

    QByteArray expected = kWindowsFile;
    expected.replace("FTPAddress = ftp.example.org \r\n", "ftpaddress=new.example.org\r\n");
    // A new key goes right after the last line of its section, before the next header; a new
    // section goes at the end of the file, with ü written as the single byte 0xFC.
    expected.replace("Database Path=C:\\Viewer\r\n", "Database Path=C:\\Viewer\r\nAdded=1\r\n");
    expected += "[query_scu]\r\nq_localAET=M\xfcller\r\n";
    EXPECT_EQ(test::readAll(path), expected);
    EXPECT_EQ(ini.read(QStringLiteral("GENERAL"), QStringLiteral("FTPAddress")),
              QStringLiteral("new.example.org"));
}

TEST(IniFile, NewFileIsOwnerOnlyAndValuesAreCutAt254) {
    test::TempHome home;
    const IniFile ini(home.path(QStringLiteral("Quillbox.ini")));
    const QString longValue(300, u'x');
    ASSERT_TRUE(ini.write(QStringLiteral("GENERAL"), QStringLiteral("Long"), longValue));
    EXPECT_EQ(test::readAll(ini.path()),
              QByteArray("[GENERAL]\r\nLong=") + QByteArray(300, 'x') + QByteArray("\r\n"));
    // The file holds all 300 characters, yet a read returns only the first 254.
    EXPECT_EQ(ini.read(QStringLiteral("GENERAL"), QStringLiteral("Long")), QString(254, u'x'));
    EXPECT_EQ(QFile::permissions(ini.path()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadUser | QFileDevice::WriteUser);
}

}  // namespace
}  // namespace quillbox
