#pragma once

#include <QString>
#include <chrono>

#include "core/SessionContext.h"

namespace quillbox {

// Where and how to log in to the FTP server. A port of 0 means 21.
struct FtpLogin {
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
    std::chrono::seconds connectTimeout{30};
    // A transfer or a command reply that delivers no byte for this long is given up; a slow
    // line that keeps moving is never cut off.
    std::chrono::seconds idleTimeout{60};
};

// The directory name of a user ID (an e-mail address) on the server: "." "+" "," "'" become
// "_" and "@" becomes "_AT_". The sending and the receiving side both name folders by it.
QString UserIDToDirName(const QString& id);

// The port of the "FTPort" setting: 0 means 21; 1 to 65535 are taken as they are; anything
// else throws SessionFailure (Overflow) with a text that names the valid range.
quint16 ftpPortFromSetting(qint32 setting);

// The directory that listings and fetches of normal operation start from:
// FTPUploadDir "/" user directory.
QString userServerDirectory(const SessionContext& context);

// The login of the session's FTP values. Throws as ftpPortFromSetting does.
FtpLogin sessionLogin(const SessionContext& context);

// The login dialog, when the session has a user name but no password: both texts are taken
// whichever button closed it. After OK the password is stored scrambled as "FTPPass" when
// "Remember my password" was ticked, and a stored one is removed when it was not; after a
// cancel the settings file is left alone.
void askFtpLogin(const SessionContext& context);

}  // namespace quillbox
