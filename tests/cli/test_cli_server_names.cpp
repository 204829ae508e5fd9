// Names a server sends reach the person's terminal and disk only when harmless: listed and
// reported with control characters escaped, refused with the reason for saving.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "kit/CliRunner.h"
#include "kit/FtpServer.h"
#include "kit/ServerStation.h"
#include "kit/SftpServer.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

using test::CliRun;
using test::runCliAt;

// SOH, then an escape sequence that would turn the terminal red.
const QString kHostile = QStringLiteral("ctl\x01\x1b[31mred.zip");
const QString kShown = QStringLiteral("ctl\\x01\\x1B[31mred.zip");

bool holdsControl(const QString& text) {
    return text.contains(QChar(0x01)) || text.contains(QChar(0x1b));
}

// Lists and fetches the hostile name from the user's folder of `station`'s server, where
// `userFolder` is that folder on disk.
void checkHostileName(const test::ServerStation& station, const QString& userFolder) {
    test::TempHome home;
    station.writeTo(home);
    ASSERT_TRUE(QDir().mkpath(userFolder));
    QFile hostile(userFolder + u'/' + kHostile);
    ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
    hostile.write("not really a package");
    hostile.close();
    const QByteArray password = station.password.toUtf8() + '\n';

    const CliRun list = runCliAt(
        home.home(), {QStringLiteral("list"), QStringLiteral("--password-stdin")}, password);
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.startsWith(kShown + u'\t')) << list.out.toStdString();
    EXPECT_FALSE(holdsControl(list.out + list.err));

    const CliRun get = runCliAt(home.home(),
                                {QStringLiteral("get"), QStringLiteral("--password-stdin"),
                                 QStringLiteral("--no-viewer"), kHostile},
                                password);
    EXPECT_EQ(get.status, 1);
    EXPECT_TRUE(get.out.contains(QStringLiteral("FAILED  ") + kShown + u'\t'))
        << get.out.toStdString();
    EXPECT_TRUE(
        get.err.contains(QStringLiteral("its name holds a control character, which is "
                                        "never saved")))
        << get.err.toStdString();
    EXPECT_FALSE(holdsControl(get.out + get.err));
    const QStringList saved =
        QDir(home.path(QStringLiteral("Downloads")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(saved.isEmpty()) << saved.join(u' ').toStdString();
}

TEST(CliServerNames, ControlCharactersAreEscapedOnScreenAndRefusedOnDiskOverFtp) {
    test::FtpServer server;  // MLSD, as offered by default
    ASSERT_TRUE(server.isRunning());
    checkHostileName(test::stationOn(server),
                     server.root() + QStringLiteral("/upload/sender_AT_example_org"));
}

TEST(CliServerNames, ControlCharactersAreEscapedOnScreenAndRefusedOnDiskOverSftp) {
    test::SftpServer server;
    ASSERT_TRUE(server.isRunning());
    checkHostileName(test::stationOn(server, QStringLiteral("Dr.Who@clinic.org")),
                     server.root() + QStringLiteral("/upload/Dr_Who_AT_clinic_org"));
}

}  // namespace
}  // namespace quillbox
