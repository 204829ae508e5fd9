/*
 * Carries one ServerStation into the program's settings in two ways. applyTo fills the in-memory
 * session values and settings directly. writeTo puts the same values through SettingsStore into
 * the settings file of a temporary home, as if they had been saved there beforehand. The stationOn
 * overloads fill a station for the two test servers.
 */
#include "kit/ServerStation.h"

#include "core/ProgramPaths.h"
#include "core/SessionSettings.h"
#include "core/SettingsStore.h"

namespace quillbox::test {

void ServerStation::applyTo(SessionSettings& settings, SessionValues& values) const {
    values.TransferProtocol = protocol;
    values.FTPAddress = address;
    values.FTPPort = port;
    values.FTPUploadDir = uploadDir;
    values.UserName = userName;
    values.LoginName = loginName;
    values.UserPass = password;
    // The User ID goes on SessionSettings; everything else about the connection goes on
    // SessionValues.
    settings.UserID = userId;
}

void ServerStation::writeTo(const TempHome& home) const {
    writeSetting(home, QStringLiteral("FTPAddress"), address);
    // The port is written as decimal text under the key "FTPort".
    writeSetting(home, QStringLiteral("FTPort"), QString::number(port));
    writeSetting(home, QStringLiteral("FTPUploadDir"), uploadDir);
    writeSetting(home, QStringLiteral("User ID"), userId);
    // An FTP station therefore writes only the four keys above; the password is never written.
    if (protocol != QLatin1String("FTP")) {
        writeSetting(home, QStringLiteral("TransferProtocol"), protocol);
        writeSetting(home, QStringLiteral("LoginName"), loginName);
    }
}

ServerStation stationOn(const FtpServer& server, const QString& userId) {
    ServerStation station;
    station.port = server.port();
    station.userId = userId;
    station.userName = QString::fromLatin1(FtpServer::kUser);
    station.password = QString::fromLatin1(FtpServer::kPassword);
    return station;
}

ServerStation stationOn(const SftpServer& server, const QString& userId) {
    ServerStation station;
    station.protocol = QStringLiteral("SFTP");
    station.port = server.port();
    station.userId = userId;
    // On SFTP the user name is the User ID, and the server's account goes in loginName instead.
    station.userName = userId;
    station.loginName = QString::fromLatin1(SftpServer::kUser);
    station.password = QString::fromLatin1(SftpServer::kPassword);
    return station;
}

void writeSetting(const TempHome& home, const QString& key, const QString& value,
                  const QString& section) {
    // A new SettingsStore is built on the home's program paths for every key written.
    SettingsStore(ProgramPaths(home.home())).WriteSetting(section, key, value);
}

}  // namespace quillbox::test
