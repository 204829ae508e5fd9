#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "download/DirectoryListing.h"
#include "download/DownloadState.h"
#include "kit/FtpServer.h"
#include "kit/SessionKit.h"

namespace quillbox::test {

// The download side without the session: a session kit logged in to a real FTP server as a
// user whose server directory is "upload/Dr_Who_AT_clinic_org", and the download state the
// session would own.
struct DownloadKit {
    explicit DownloadKit(FtpServer::Options options = {}) : server(std::move(options)) {
        kit.values.FTPAddress = QStringLiteral("127.0.0.1");
        kit.values.FTPPort = server.port();
        kit.values.UserName = QString::fromLatin1(FtpServer::kUser);
        kit.values.UserPass = QString::fromLatin1(FtpServer::kPassword);
        kit.values.FTPUploadDir = QStringLiteral("upload");
        kit.settings.UserID = QStringLiteral("Dr.Who@clinic.org");
        QDir(server.root()).mkpath(QStringLiteral("upload/Dr_Who_AT_clinic_org"));
    }

    SessionContext context() { return kit.context(); }

    // The user's server directory, or a path inside it.
    QString serverPath(const QString& relative = {}) const {
        const QString dir = server.root() + QStringLiteral("/upload/Dr_Who_AT_clinic_org");
        return relative.isEmpty() ? dir : dir + u'/' + relative;
    }
    QString putOnServer(const QString& relative, const QByteArray& bytes) const {
        const QString path = serverPath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
    QString listing(const QString& sub = {}) {
        QString text;
        GetFTPDirectoryContents(context(), text, sub);
        return text;
    }

    SessionKit kit;
    FtpServer server;
    DownloadState state;
};

}  // namespace quillbox::test
