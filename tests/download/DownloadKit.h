#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "download/DirectoryListing.h"
#include "download/DownloadState.h"
#include "kit/FtpServer.h"
#include "kit/ServerStation.h"
#include "kit/SessionKit.h"

namespace quillbox::test {

// The download side without the session: a session kit logged in to a real FTP server as a
// user whose server directory is "upload/Dr_Who_AT_clinic_org", and the download state the
// session would own.
struct DownloadKit {
    explicit DownloadKit(FtpServer::Options options = {}) : server(std::move(options)) {
        stationOn(server, QStringLiteral("Dr.Who@clinic.org")).applyTo(kit.settings, kit.values);
        QDir(server.root()).mkpath(QStringLiteral("upload/Dr_Who_AT_clinic_org"));
    }

    SessionContext context() { return kit.context(); }

    // The user's server directory, or a path inside it.
    QString serverPath(const QString& relative = {}) const {
        const QString dir = server.root() + QStringLiteral("/upload/Dr_Who_AT_clinic_org");
        return relative.isEmpty() ? dir : dir + u'/' + relative;
    }
    QString putOnServer(const QString& relative, const QByteArray& bytes) const {
        return writeFile(serverPath(relative), bytes);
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
