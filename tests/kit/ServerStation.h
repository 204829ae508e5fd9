#pragma once

#include <QString>

#include "kit/FtpServer.h"
#include "kit/SftpServer.h"
#include "kit/TempHome.h"

namespace quillbox {
struct SessionSettings;
struct SessionValues;
}  // namespace quillbox

namespace quillbox::test {

// What a person enters to point a station at one of the tests' servers, in one place for
// every layer: the pipelines take it as settings values, the session through its setters,
// the window and quillbox-cli from the settings file.
struct ServerStation {
    QString protocol = QStringLiteral("FTP");
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QString uploadDir = QStringLiteral("upload");
    // "User ID": names the user's folder below uploadDir.
    QString userId;
    // The login: the FTP account, or the User ID where the SFTP account is loginName.
    QString userName;
    QString loginName;
    QString password;

    void applyTo(SessionSettings& settings, SessionValues& values) const;

    // The session's own setters, as a front end sets them (a template: the kit stands below
    // the session). FTP stations only: the session has no setter for the transport.
    template <typename Session>
    void applyToSession(Session& session) const {
        session.setFTPAddress(address);
        session.setFTPPort(port);
        session.setFTPUploadDir(uploadDir);
        session.setUserID(userId);
        session.setUserName(userName);
        session.setUserPass(password);
    }

    // Writes the settings file of `home` as the settings dialog would, before the program
    // starts: everything but the password, which a person types (a test hands it over).
    void writeTo(const TempHome& home) const;
};

// A station on `server` logging in with its writing account; `userId` names its folder.
ServerStation stationOn(const FtpServer& server,
                        const QString& userId = QString::fromLatin1(FtpServer::kUser));
// A station on `server` logging in as its one account; `userId` names its folder.
ServerStation stationOn(const SftpServer& server, const QString& userId);

// Writes one key of the settings file in the program folder of `home`.
void writeSetting(const TempHome& home, const QString& key, const QString& value,
                  const QString& section = QStringLiteral("GENERAL"));

}  // namespace quillbox::test
