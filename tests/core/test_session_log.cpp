/*
 * Checks the two text logs and the message boxes a session shows. Debug lines go to Logs/Debug.log
 * only when Debug is set, but every debug message still reaches the kit's trace list. Error lines
 * go to Logs/Error.log as a date stamp, number, text and procedure, separated by tabs and ended by
 * CR LF. The tests also pin the exact wording, titles, buttons and icon of the error boxes, and
 * the texts behind classic error numbers.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/SessionError.h"
#include "core/SessionLog.h"
#include "kit/SessionKit.h"

namespace quillbox {
namespace {

// Matches the leading date, with or without a time after a blank, so the shape holds whatever
// moment the line is written.
const QString kStamp = QStringLiteral("\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}:\\d{2})?");

// Each test builds its own kit, so settings and traces from one test never reach the next.
class Logging : public ::testing::Test {
  protected:
    test::SessionKit kit;
    QString debugLog() const { return kit.paths.file(QStringLiteral("Logs/Debug.log")); }
    QString errorLog() const { return kit.paths.file(QStringLiteral("Logs/Error.log")); }
};

// With Debug at its default, LogDebug still hands the message to the trace list but creates no
// debug file.
TEST_F(Logging, DebugOffWritesNoFileButRaisesDebugMsg) {
    kit.log.LogDebug(QStringLiteral("one"));
    EXPECT_EQ(kit.traces, QStringList{QStringLiteral("one")});
    EXPECT_FALSE(QFileInfo::exists(debugLog()));
}

// One message is one line: tabs and line breaks in it (a name from a package, a server's reply)
// are written escaped, so that no message can forge a line or a field of its own. The trace
// the window shows gets the message as it is.
TEST_F(Logging, DebugLinesAreOneLineWithControlCharactersEscaped) {
    kit.settings.Debug = 1;
    kit.log.LogDebug(QStringLiteral("first"));
    kit.log.LogDebug(QStringLiteral("tab\there\r\nnext line M\u00fcller"));
    EXPECT_EQ(kit.traces.size(), 2);
    EXPECT_EQ(kit.traces.value(1), QStringLiteral("tab\there\r\nnext line M\u00fcller"));

    const QByteArray log = test::readAll(debugLog());
    // In the pattern each escaped control character is a backslash followed by t, r or n: the C++
    // literal holds four backslashes, the regex gets two and matches one literal backslash.
    const QRegularExpression shape(
        QStringLiteral("^") + kStamp + QStringLiteral("\tfirst\r\n") + kStamp +
        QStringLiteral("\ttab\\\\there\\\\r\\\\nnext line M\u00fcller\r\n$"));
    // Decoding as Latin-1 and matching ü as one character means the file holds one byte per
    // character; UTF-8 would give two characters and fail the match.
    EXPECT_TRUE(shape.match(QString::fromLatin1(log)).hasMatch()) << log.toStdString();

    // Quotes stay as they are; only the line break and the tab inside the text become \n and \t.
    LogError(kit.paths, 75, QStringLiteral("entry \"a\nb\tc\""), QStringLiteral("ExtractFiles"), 0);
    const QString line = QString::fromLatin1(test::readAll(errorLog()));
    // Only the end is compared because the stamp at the start changes from run to run.
    EXPECT_TRUE(line.endsWith(QStringLiteral("\t75\tentry \"a\\nb\\tc\"\tExtractFiles\r\n")))
        << line.toStdString();
}

TEST_F(Logging, ErrorLineFormatAndMissingFolder) {
    LogError(kit.paths, 53, QStringLiteral("File not found"),
             QStringLiteral("GetFTPDirectoryContents"), 0);
    const QString line = QString::fromLatin1(test::readAll(errorLog()));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^") + kStamp +
                           QStringLiteral("\t53\tFile not found\tGetFTPDirectoryContents\r\n$"))
            .match(line)
            .hasMatch())
        << line.toStdString();

    // A deleted Logs folder stops both logs quietly; DebugMsg goes on.
    kit.settings.Debug = 1;
    // The removal must succeed, or the check below would pass only because the folder was never
    // there.
    ASSERT_TRUE(QDir(kit.paths.logs()).removeRecursively());
    kit.log.LogDebug(QStringLiteral("lost"));
    // The last argument is left out here, so LogError has a default for it.
    LogError(kit.paths, 5, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(kit.traces, QStringList{QStringLiteral("lost")});
    // Neither log call recreates the folder.
    EXPECT_FALSE(QFileInfo::exists(kit.paths.logs()));
}

TEST(MessageTexts, BoxesShowTheirExactTexts) {
    // Records each box shown, in order, with its text, title, buttons and icon.
    test::ScriptedInteraction ui;
    ShowFTPError(ui, 12014, QStringLiteral("SendFile"), QStringLiteral("Login incorrect.\r\n"));
    ShowFTPError(ui, 1, QStringLiteral("SendFile"), QString());
    ShowLastResponseInfo(ui, 550, QStringLiteral("550 No such file"));
    showGeneralError(ui, 53, QStringLiteral("File not found"), QStringLiteral("PrepareFile"));

    ASSERT_EQ(ui.calls.size(), 4u);
    // The server's reply goes in verbatim, its CR LF included; an empty reply still leaves
    // "Message: " with its trailing blank.
    EXPECT_EQ(ui.calls[0].text,
              QStringLiteral("SendFile error code: 12014 Message: Login incorrect.\r\n"));
    EXPECT_EQ(ui.calls[0].title, QStringLiteral("VuzuvoRed"));
    EXPECT_EQ(ui.calls[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(ui.calls[1].text, QStringLiteral("SendFile error code: 1 Message: "));
    EXPECT_EQ(ui.calls[2].text, QStringLiteral("Error 550: 550 No such file"));
    EXPECT_EQ(ui.calls[2].icon, MessageIcon::Critical);
    EXPECT_EQ(ui.calls[2].title, QStringLiteral("Quillbox"));
    EXPECT_EQ(ui.calls[3].text,
              QStringLiteral("Error 53 (File not found) in procedure PrepareFile of Class Module "
                             "clsMain"));
    EXPECT_EQ(ui.calls[3].title, QStringLiteral("Quillbox"));
}

// makeError takes the table text for the number and appends the detail after a colon and a blank:
// 53 with /x/y gives "File not found: /x/y".
TEST(ErrorTable, ClassicNumbersKeepTheirTexts) {
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {{5, "Invalid procedure call or argument"},
                          {6, "Overflow"},
                          {9, "Subscript out of range"},
                          {13, "Type mismatch"},
                          {53, "File not found"},
                          {58, "File already exists"},
                          {75, "Path/File access error"},
                          {76, "Path not found"}};
    for (const Case& c : cases) {
        EXPECT_EQ(errorDescription(c.number), QString::fromLatin1(c.text)) << c.number;
    }
    EXPECT_EQ(makeError(53, QStringLiteral("/x/y")).description,
              QStringLiteral("File not found: /x/y"));
}

}  // namespace
}  // namespace quillbox
