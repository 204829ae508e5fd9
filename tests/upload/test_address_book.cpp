#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

#include "core/SessionContext.h"
#include "core/SessionError.h"
#include "kit/Failures.h"
#include "kit/FtpServer.h"
#include "kit/OtherUserFiles.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/TempHome.h"
#include "support/AnsiText.h"
#include "upload/AddressBook.h"
#include "upload/FtpUpload.h"

namespace quillbox {
namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray utf16le(const QString& content) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(content));
}

// Books as editors leave them: what the dialog lists, and the exact bytes after the person
// confirmed an address already in the book and then a new one with a non-ASCII character.
TEST(AddressBook, BooksInAnyEncodingListRightGetNoDuplicatesAndGrowInTheirOwnEncoding) {
    const QString existing = text("j\u00f6rg@example.org");
    const QString added = text("zo\u00eb@example.org");
    const QString lines = existing + text("\r\na@example.org\r\n");
    struct Case {
        const char* name;
        QByteArray before;  // empty: no book yet
        QByteArray after;
    };
    const Case cases[] = {
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + lines.toUtf8(),
         "\xEF\xBB\xBF" + (lines + added + text("\r\n")).toUtf8()},
        {"UTF-16LE", utf16le(lines), utf16le(lines + added + text("\r\n"))},
        {"UTF-8 from a Linux editor (LF)",
         QString(lines).replace(text("\r\n"), text("\n")).toUtf8(),
         QString(lines + added + text("\n")).replace(text("\r\n"), text("\n")).toUtf8()},
        {"Windows-1252", toAnsi(lines), toAnsi(lines + added + text("\r\n"))},
        {"last line without its line end", toAnsi(existing),
         toAnsi(existing + text("\r\n") + added + text("\r\n"))},
        {"new book: Windows-1252 with CR LF", QByteArray(),
         toAnsi(existing + text("\r\n") + added + text("\r\n"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = home.path(QStringLiteral("AddressBook.dat"));
        if (!c.before.isEmpty()) {
            home.writeFile(QStringLiteral("AddressBook.dat"), c.before);
        }
        const AddressBook book(path);
        const QStringList listed = book.open();
        if (!c.before.isEmpty()) {
            ASSERT_FALSE(listed.isEmpty());
            EXPECT_EQ(listed.front(), existing);
        } else {
            book.confirm(existing);  // the new book's first entry
        }
        book.confirm(existing);
        book.confirm(added);
        book.confirm(added);
        EXPECT_EQ(test::readAll(path), c.after);
        EXPECT_EQ(book.open().back(), added);
    }
}

// A line break in the address would make two entries (and no server folder can carry it):
// the address is refused before the book is touched, with a message that says why. An
// address the book's encoding cannot hold is left out of the book (it would come back as
// another text) and the error log says so; nothing is thrown, the send may go on.
TEST(AddressBook, AddressesALineCannotHoldLeaveTheBookAsItWas) {
    struct Case {
        const char* name;
        QString address;
        bool refused;  // thrown; else not added
    };
    const Case cases[] = {
        {"CR LF", text("a\r\nb"), true},
        {"LF", text("a\nb"), true},
        {"CR", text("a\rb"), true},
        {"NUL", QString(QChar(u'a')) + QChar(0) + QChar(u'b'), true},
        {"beyond Windows-1252", text("\u0142ukasz@example.org"), false},
    };
    for (const bool bookExists : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bookExists ? ", book exists" : ", no book"));
            test::TempHome home;
            QDir(home.home()).mkpath(QStringLiteral("Logs"));
            const QString path = home.path(QStringLiteral("AddressBook.dat"));
            const QByteArray before = "a@example.org\r\n";
            if (bookExists) {
                home.writeFile(QStringLiteral("AddressBook.dat"), before);
            }
            const AddressBook book(path);
            if (c.refused) {
                const auto failure = test::failureOf([&] { book.confirm(c.address); });
                ASSERT_TRUE(failure) << "accepted";
                EXPECT_TRUE(failure->error().description.contains(QStringLiteral("line break")))
                    << failure->error().description.toStdString();
                EXPECT_EQ(QFileInfo::exists(path), bookExists);
            } else {
                book.confirm(c.address);
                const QString log =
                    QString::fromUtf8(test::readAll(home.path(QStringLiteral("Logs/Error.log"))));
                EXPECT_TRUE(log.contains(QStringLiteral("Windows-1252"))) << log.toStdString();
            }
            if (bookExists) {
                EXPECT_EQ(test::readAll(path), before);
            } else if (QFileInfo::exists(path)) {
                EXPECT_EQ(test::readAll(path), QByteArray());
            }
        }
    }
}

// A book that exists but cannot be read is never written over: listing and adding fail with
// the reason, and the file keeps every entry.
TEST(AddressBook, AnUnreadableBookIsLeftAsItWas) {
    test::TempHome home;
    const QByteArray before = "a@example.org\r\nb@example.org\r\n";
    const QString path = home.writeFile(QStringLiteral("AddressBook.dat"), before);
    ASSERT_TRUE(test::openFolderTo(home.home(), true));
    ASSERT_TRUE(test::setMode(path, 0200));  // unreadable, yet a rewrite would go through
    const AddressBook book(path);
    {
        test::OtherUserFiles otherUser;
        if (!otherUser.active()) {
            GTEST_SKIP() << "cannot give up root's file access here";
        }
        EXPECT_THROW(book.open(), SessionFailure);
        const auto failure =
            test::failureOf([&] { book.confirm(QStringLiteral("c@example.org")); });
        ASSERT_TRUE(failure) << "the address was taken";
        EXPECT_EQ(failure->error().number, 70);
    }
    ASSERT_TRUE(test::setMode(path, 0600));
    EXPECT_EQ(test::readAll(path), before);
}

// The whole send, as `send --to` drives it: an address with a line break ends the send in
// the general error box before the book or the server is touched.
TEST(AddressBook, ASendToAnAddressWithALineBreakTouchesNeitherBookNorServer) {
    struct Station : SessionEvents {
        test::TempHome home;
        test::FtpServer server;
        test::ScriptedInteraction ui;
        ProgramPaths paths{home.home()};
        SessionSettings settings;
        SessionValues values;
        SettingsStore store{paths};
        SessionLog log{paths, [] { return 0; }, [](const QString&) {}};
        void raiseSendProgress(qint32, qint32) override {}
        void raiseZipProgress(qint32, const QString&) override {}
    } station;
    ASSERT_TRUE(station.server.isRunning());
    test::stationOn(station.server, QStringLiteral("sender@example.org"))
        .applyTo(station.settings, station.values);
    station.values.FileNameToSend = QStringLiteral("0cc175b9c0f1b6a8");
    station.home.writeFile(QStringLiteral("0cc175b9c0f1b6a8.zip"), "PK package");
    station.settings.ShowAddressBook = true;
    station.ui.recipientAnswers.push_back(text("a\r\nb"));

    const qint32 result = FtpUpload(SessionContext{station.paths, station.settings, station.values,
                                                   station.store, station.log, station.ui, station},
                                    {})
                              .SendFile();

    EXPECT_EQ(result, -1);
    const std::vector<QString> messages = station.ui.messageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("line break")))
        << messages.front().toStdString();
    EXPECT_TRUE(messages.front().contains(QStringLiteral("in procedure SendFile")));
    EXPECT_EQ(AddressBook(station.paths.addressBook()).open(), QStringList());
    for (const QString& command : station.server.commands()) {
        EXPECT_FALSE(command.startsWith(QStringLiteral("MKD")) ||
                     command.startsWith(QStringLiteral("STOR")))
            << command.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
