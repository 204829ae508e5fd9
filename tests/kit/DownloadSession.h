/*
 * Joins a temporary home, a local FTP server and a clsMain session driven by a
 * ScriptedInteraction, and collects the session's signals into lists that tests inspect. The
 * members are declared home, server, ui, then session. That order lets the constructor hand `ui`
 * and `home.home()` to clsMain, and it destroys the session before the objects it uses. The
 * helpers read and write the user's server folder directly on disk, which bypasses FTP so tests
 * can set up and check the server side.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"

namespace quillbox::test {

// A session logged in to a real FTP server as a user whose server directory is
// "upload/Dr_Who_AT_clinic_org", recording its traces and events.
struct DownloadSession {
    // The options are moved into the server. The session is pointed at it over loopback with the
    // server's fixed credentials.
    explicit DownloadSession(FtpServer::Options options = {})
        : server(std::move(options)), session(std::make_unique<clsMain>(ui, home.home())) {
        session->setFTPAddress(QStringLiteral("127.0.0.1"));
        session->setFTPPort(server.port());
        session->setUserName(QString::fromLatin1(FtpServer::kUser));
        session->setUserPass(QString::fromLatin1(FtpServer::kPassword));
        session->setFTPUploadDir(QStringLiteral("upload"));
        session->setUserID(QStringLiteral("Dr.Who@clinic.org"));
        // Each lambda captures `this` with the session as the connection's context, so the
        // connections end when the session is destroyed.
        QObject::connect(session.get(), &clsMain::DebugMsg, session.get(),
                         [this](const QString& m) { traces << m; });
        QObject::connect(session.get(), &clsMain::SendProgress, session.get(),
                         [this](qint32 a, qint32 b) { progress.emplace_back(a, b); });
        QObject::connect(session.get(), &clsMain::ZipProgress, session.get(),
                         [this](qint32 a, const QString& m) { zipProgress.emplace_back(a, m); });
        // Creates the folder that serverPath() returns, before any test uses the session.
        QDir(server.root()).mkpath(QStringLiteral("upload/Dr_Who_AT_clinic_org"));
    }

    // The user's server directory, or a path inside it.
    QString serverPath(const QString& relative = {}) const {
        const QString dir = server.root() + QStringLiteral("/upload/Dr_Who_AT_clinic_org");
        // With an empty `relative`, returns the folder itself; otherwise returns
        // "<folder>/<relative>".
        return relative.isEmpty() ? dir : dir + u'/' + relative;
    }
    // Creates missing parent folders and replaces any existing file.
    QString putOnServer(const QString& relative, const QByteArray& bytes) const {
        const QString path = serverPath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
    QString errorLog() const {
        // Reads Logs/Error.log under the temporary home as Latin-1; a missing log gives an empty
        // text.
        return QString::fromLatin1(readAll(home.path(QStringLiteral("Logs/Error.log"))));
    }
    // Not const because it calls into the session; `sub` is passed through unchanged.
    QString listing(const QString& sub = {}) {
        QString text;
        session->GetFTPDirectoryContents(text, sub);
        return text;
    }

    TempHome home;
    FtpServer server;
    ScriptedInteraction ui;
    std::unique_ptr<clsMain> session;
    QStringList traces;
    std::vector<std::pair<qint32, qint32>> progress;
    std::vector<std::pair<qint32, QString>> zipProgress;
};

}  // namespace quillbox::test
