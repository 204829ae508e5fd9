#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "kit/ServerStation.h"
#include "kit/SessionKit.h"
#include "kit/SftpServer.h"
#include "upload/FtpUpload.h"

namespace quillbox {
namespace {

using test::SftpServer;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A package sent over SFTP lands where FTP would put it: in FTPUploadDir below the login
// folder, under its final name once whole, the account logging in by its own name.
TEST(SftpUpload, APackageLandsInTheUploadFolderBelowTheLoginFolder) {
    SftpServer::Options options;
    options.cutAfterBytes = 400 * 1000;
    SftpServer server(options);
    ASSERT_TRUE(server.isRunning());
    test::SessionKit kit;
    test::stationOn(server, QStringLiteral("a.b@x")).applyTo(kit.settings, kit.values);
    kit.values.TransferProtocol = QStringLiteral("sftp");  // the setting's case is free
    kit.values.WWWToDownload = QStringLiteral("http://files.example.org/upload");
    kit.values.ZipFilePassword = QStringLiteral("Ab3xYz");
    kit.values.FileNameToSend = QStringLiteral("0cc175b9c0f1b6a8");
    QByteArray bytes(1000 * 1000 + 3, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char((i * 131) ^ (i >> 8));
    }
    kit.home.writeFile(QStringLiteral("0cc175b9c0f1b6a8.zip"), bytes);
    QString message;
    FtpUpload::Hooks hooks{[] {}, &message};
    // The connection drops after 400 kB: the upload goes on from the server's copy.
    ASSERT_EQ(FtpUpload(kit.context(), hooks).SendFile(), 0) << kit.errorLog().toStdString();
    const QString folder = server.root() + QStringLiteral("/upload");
    EXPECT_EQ(readFile(folder + QStringLiteral("/0cc175b9c0f1b6a8.zip")), bytes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList{QStringLiteral("0cc175b9c0f1b6a8.zip")});
    EXPECT_TRUE(server.logText().contains(QStringLiteral("cut upload")));
    EXPECT_TRUE(server.logText().contains(QStringLiteral("password radiology accepted")));
}

}  // namespace
}  // namespace quillbox
