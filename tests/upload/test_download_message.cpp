/*
 * Tests how the download notice is built and delivered. FormatDownloadMsg joins the labels,
 * package address, password and maker addresses with percent escapes for a mail link, and
 * downloadMessagePlainText gives the same text with real line breaks. mailtoUrl encodes recipient,
 * subject and body, and downloadMessageParts takes labels and addresses from the settings through
 * a SessionContext. AddressBook keeps the file of confirmed recipients.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include "core/SessionContext.h"
#include "core/SettingsStore.h"
#include "kit/TempHome.h"
#include "upload/AddressBook.h"
#include "upload/DownloadMessage.h"

namespace quillbox {
namespace {

// Shared parts; each test changes only the fields it examines.
DownloadMessageParts sampleParts() {
    DownloadMessageParts p;
    p.downloadBase = QStringLiteral("http://dl.example.org/in");
    p.packageName = QStringLiteral("9e107d9d372bb6826bd81d3542a419d6");
    p.password = QStringLiteral("Qx7kLm");
    p.installerAddress = QStringLiteral("http://maker.example/setup.exe");
    p.manualGermanAddress = QStringLiteral("http://maker.example/de.pdf");
    p.manualEnglishAddress = QStringLiteral("http://maker.example/en.pdf");
    return p;
}

TEST(DownloadMessage, ComposesTheItemsInTheirOrder) {
    // Four escaped line breaks, then the installer, then each manual with its label and an escaped
    // space; the same in every case.
    const QString tail = QStringLiteral(
        "%0D%0A%0D%0A%0D%0A%0D%0Ahttp://maker.example/setup.exe%0D%0AManual (German):%20"
        "http://maker.example/de.pdf%0D%0AManual (English):%20http://maker.example/en.pdf");
    // An empty label falls back to its default, but a label of spaces is kept, so three spaces
    // plus the separating space give four. The recipient folder joins the download base with no
    // slash, giving ".../inc_AT_y/...", and a slash always precedes the package name and ".zip".
    const struct Case {
        const char* what;
        QString message1;
        QString message2;
        QString recipientDirPath;
        QString expected;
    } cases[] = {
        {"defaults, no recipient folder",
         {},
         {},
         {},
         QStringLiteral("File can be downloaded from:  %0D%0Ahttp://dl.example.org/in/"
                        "9e107d9d372bb6826bd81d3542a419d6.zip %0D%0AThe password to unzip the "
                        "file is:%20Qx7kLm") +
             tail},
        {"set texts, recipient and sender folder", QStringLiteral("Get it:"),
         QStringLiteral("Password:"), QStringLiteral("c_AT_y/a_b_AT_x"),
         QStringLiteral("Get it: %0D%0Ahttp://dl.example.org/inc_AT_y/a_b_AT_x/"
                        "9e107d9d372bb6826bd81d3542a419d6.zip %0D%0APassword:%20Qx7kLm") +
             tail},
        {"only spaces are kept",
         QStringLiteral("   "),
         {},
         {},
         QStringLiteral("    %0D%0Ahttp://dl.example.org/in/9e107d9d372bb6826bd81d3542a419d6.zip "
                        "%0D%0AThe password to unzip the file is:%20Qx7kLm") +
             tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadMessageParts parts = sampleParts();
        parts.message1 = c.message1;
        parts.message2 = c.message2;
        parts.recipientDirPath = c.recipientDirPath;
        EXPECT_EQ(FormatDownloadMsg(parts), c.expected);
    }
}

TEST(DownloadMessage, AnAesPackageNamesTheProgramsThatOpenIt) {
    DownloadMessageParts parts = sampleParts();
    const QString classic = downloadMessagePlainText(parts);
    parts.aesPackage = true;
    const QString aes = downloadMessagePlainText(parts);
    // Without the flag nothing in the text mentions AES.
    EXPECT_FALSE(classic.contains(QStringLiteral("AES")));
    // On the line after the password, the rest of the message unchanged.
    const QString note = aes.section(QStringLiteral("\r\n"), 3, 3);
    EXPECT_TRUE(note.startsWith(QStringLiteral("The package is encrypted with AES-256")))
        << aes.toStdString();
    for (const char* program : {"7-Zip", "WinZip", "bsdtar", "Windows 11", "Info-ZIP unzip"}) {
        EXPECT_TRUE(note.contains(QLatin1String(program))) << program;
    }
    // Removing that one line must give the classic text exactly, so the note changes nothing else.
    QStringList withoutNote = aes.split(QStringLiteral("\r\n"));
    withoutNote.removeAt(3);
    EXPECT_EQ(withoutNote.join(QStringLiteral("\r\n")), classic);
}

TEST(DownloadMessage, PlainTextTurnsOnlyTheEscapes) {
    DownloadMessageParts parts = sampleParts();
    parts.message2 = QStringLiteral("Line%0D%0ANext:");
    parts.password = QStringLiteral("a%20b%0D%0A");
    parts.installerAddress.clear();
    // The label's %0D%0A becomes a line break, but the password keeps its %20 and %0D%0A as typed.
    // The cleared installer address leaves an empty line rather than dropping it, so five line
    // breaks come before the German manual.
    const QString plain = downloadMessagePlainText(parts);
    EXPECT_EQ(plain, QStringLiteral("File can be downloaded from:  \r\nhttp://dl.example.org/in/"
                                    "9e107d9d372bb6826bd81d3542a419d6.zip \r\nLine\r\nNext: "
                                    "a%20b%0D%0A\r\n\r\n\r\n\r\n\r\nManual (German): "
                                    "http://maker.example/de.pdf\r\nManual (English): "
                                    "http://maker.example/en.pdf"));
}

TEST(DownloadMessage, MailtoUrlCarriesEveryCharacter) {
    const QString recipient = QStringLiteral("o'neil+tag@example.org");
    const QString subject = QStringLiteral("CT & MR #2: 50% = half?");
    const QString body = QStringLiteral("x+y&z#w%v=u\r\nzweite Zeile äö");
    const QString url = mailtoUrl(recipient, subject, body);
    // The apostrophe and the plus in the address are escaped too.
    EXPECT_TRUE(url.startsWith(QStringLiteral("mailto:o%27neil%2Btag@example.org?subject=")));
    // Strict parsing fails on any character left unescaped.
    const QUrl parsed(url, QUrl::StrictMode);
    ASSERT_TRUE(parsed.isValid());
    EXPECT_EQ(parsed.path(QUrl::FullyDecoded), recipient);
    const QUrlQuery query(parsed);
    // Exactly two items: the &, = and # in subject and body were escaped rather than splitting the
    // query.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    // Line breaks in the body reach the URL as %0D%0A.
    EXPECT_TRUE(url.contains(QStringLiteral("%0D%0A")));
}

TEST(DownloadMessage, TakesLabelsAndMakerAddressesFromTheSettingsFile) {
    test::TempHome home;
    // The settings file uses CRLF line ends and German labels.
    home.writeFile(QStringLiteral("Quillbox.ini"),
                   "[GENERAL]\r\nMessage 1=Hol es hier:\r\nMessage 2=Kennwort:\r\n"
                   "ViewerInstallerURL=http://m/i\r\nManualGermanURL=http://m/de\r\n"
                   "ManualEnglishURL=http://m/en\r\n");
    const ProgramPaths paths(home.home());
    SettingsStore store(paths);
    SessionSettings settings;
    SessionValues values;
    store.load(settings, values);
    EXPECT_EQ(settings.ViewerInstallerAddress, QStringLiteral("http://m/i"));
    EXPECT_EQ(settings.ManualGermanAddress, QStringLiteral("http://m/de"));
    EXPECT_EQ(settings.ManualEnglishAddress, QStringLiteral("http://m/en"));

    // Do-nothing events and user interaction, needed only to build a SessionContext.
    struct NoEvents : SessionEvents {
        void raiseSendProgress(qint32, qint32) override {}
        void raiseZipProgress(qint32, const QString&) override {}
    } events;
    SessionLog log(paths, {}, {});
    struct : UserInteraction {
        MessageAnswer showMessage(const QString&, const QString&, MessageIcon,
                                  MessageButtons) override {
            return MessageAnswer::Ok;
        }
        std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
            return {};
        }
        LoginAnswer askLogin(const QString&, const QString&) override { return {}; }
        std::optional<QString> chooseRecipient(const QStringList&) override { return {}; }
        void showDownloadInfo(const QString&) override {}
        void openMailClient(const QString&) override {}
        void setWaitCursor(bool) override {}
        void processEvents() override {}
    } ui;
    const SessionContext context{paths, settings, values, store, log, ui, events};
    const DownloadMessageParts parts = downloadMessageParts(context);
    EXPECT_EQ(parts.message1, QStringLiteral("Hol es hier:"));
    EXPECT_EQ(parts.message2, QStringLiteral("Kennwort:"));
    EXPECT_TRUE(FormatDownloadMsg(parts).endsWith(QStringLiteral(
        "http://m/i%0D%0AManual (German):%20http://m/de%0D%0AManual (English):%20http://m/en")));

    // The labels are read at every composition; the addresses are never written back.
    store.WriteSetting(QStringLiteral("GENERAL"), QStringLiteral("Message 1"), QString());
    // Message 1 was cleared in the store while settings were not reloaded. The next composition
    // still shows the default label, so downloadMessageParts reads the label from the store at
    // each call.
    EXPECT_TRUE(FormatDownloadMsg(downloadMessageParts(context))
                    .startsWith(QStringLiteral("File can be downloaded from: ")));
    // Changing the address in memory and saving must leave the file's value untouched.
    settings.ViewerInstallerAddress = QStringLiteral("changed");
    store.save(settings, values);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("ViewerInstallerURL")),
              QStringLiteral("http://m/i"));
}

TEST(AddressBookFile, KeepsOneExactLinePerAddress) {
    test::TempHome home;
    const AddressBook book(home.path(QStringLiteral("AddressBook.dat")));
    // Opening a missing address book creates it empty.
    EXPECT_TRUE(book.open().isEmpty());
    EXPECT_TRUE(QFile::exists(book.path()));
    EXPECT_EQ(test::readAll(book.path()), QByteArray());

    // A repeated address is written once, and one differing only in case is kept. Empty and blank
    // addresses are never written, and a non-ASCII address is stored in Latin-1 (é as byte 0xe9).
    // Each line ends with CRLF.
    book.confirm(QStringLiteral("c@y"));
    book.confirm(QStringLiteral("c@y"));
    book.confirm(QStringLiteral("C@y"));
    book.confirm(QString());  // never written: it would offer "nobody" at every send
    book.confirm(QStringLiteral("  "));
    book.confirm(QStringLiteral("rené@x"));
    EXPECT_EQ(test::readAll(book.path()), QByteArray("c@y\r\nC@y\r\nren\xe9@x\r\n"));
    // Reading back gives the entries in the order written.
    EXPECT_EQ(book.open(), (QStringList{QStringLiteral("c@y"), QStringLiteral("C@y"),
                                        QStringLiteral("rené@x")}));
}

TEST(AddressBookFile, ReadsHandWrittenFiles) {
    test::TempHome home;
    // The file mixes LF and CRLF and ends without a line break; all three lines are read.
    const QString path = home.writeFile(QStringLiteral("AddressBook.dat"), "a@x\nb@x\r\nlast@x");
    const AddressBook book(path);
    EXPECT_EQ(book.open(), (QStringList{QStringLiteral("a@x"), QStringLiteral("b@x"),
                                        QStringLiteral("last@x")}));
    // Confirming a listed address appends nothing. A new one is appended once the missing line end
    // is added, while the earlier lines keep their own endings.
    book.confirm(QStringLiteral("last@x"));
    book.confirm(QStringLiteral("new@x"));
    EXPECT_EQ(test::readAll(path), QByteArray("a@x\nb@x\r\nlast@x\r\nnew@x\r\n"));
}

}  // namespace
}  // namespace quillbox
