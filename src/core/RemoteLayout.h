#pragma once

#include <QString>
#include <chrono>

#include "core/SessionContext.h"
#include "core/TransferChoices.h"

namespace quillbox {

// How FTP connections are protected ("FTPSecurity").
enum class FtpSecurity {
    None,      // clear text, as plain FTP servers expect
    Explicit,  // AUTH TLS before the login, data protected too; certificate checked against
               // the trust store and the host name
    // As Explicit, but the server's certificate is not checked against a trust store: the
    // first one seen is remembered per server and any other one is refused.
    ExplicitTrustOnFirstUse,
};

// Where and how to log in to the server. A port of 0 means 21 (22 over SFTP).
struct FtpLogin {
    QString host;
    quint16 port = 0;
    QString user;  // the account name (LoginName, or the User ID when that is empty)
    QString password;
    Transport transport = Transport::Ftp;
    // SFTP: the private key to log in with; empty: an agent when one runs, then the password.
    QString keyFile;
    std::chrono::seconds connectTimeout{30};
    // A transfer or a command reply that delivers no byte for this long is given up; a slow
    // line that keeps moving is never cut off.
    std::chrono::seconds idleTimeout{60};
    FtpSecurity security = FtpSecurity::None;
    // PEM file of the certificates Explicit trusts; empty: the system's trust store.
    QString trustedCertificates;
    // How often a transfer that broke off after data moved is taken up again, and the pause
    // before the first retry (doubled for each further one).
    int transferRetries = 3;
    std::chrono::milliseconds firstRetryPause{1000};
};

// The value of the "FTPSecurity" setting: None (also when empty), Explicit or
// ExplicitTrustOnFirstUse, in any letter case. Anything else throws SessionFailure (Invalid
// procedure call) with a text that names the valid values: a mistyped value must never fall
// back to clear text.
FtpSecurity ftpSecurityFromSetting(const QString& setting);

// The directory name of a user ID (an e-mail address) on the server: "." "+" "," "'" become
// "_" and "@" becomes "_AT_". The sending and the receiving side both name folders by it.
QString UserIDToDirName(const QString& id);

// The port of the "FTPort" setting: 0 means 21; 1 to 65535 are taken as they are; anything
// else throws SessionFailure (Overflow) with a text that names the valid range.
quint16 ftpPortFromSetting(qint32 setting);

// The directory that listings and fetches of normal operation start from:
// FTPUploadDir "/" user directory.
QString userServerDirectory(const SessionContext& context);

// The account name on the server: LoginName, or the User ID when LoginName is empty.
QString accountName(const SessionValues& values);

// The login of the session's FTP values. Throws as ftpPortFromSetting does, and as
// transportFromSetting does for a TransferProtocol it does not know.
FtpLogin sessionLogin(const SessionContext& context);

// The login dialog, when the session has a user name but no password: both texts are taken
// whichever button closed it. After OK the password is remembered (rememberFtpPassword) when
// "Remember my password" was ticked, and a remembered one is forgotten when it was not; after
// a cancel the keyring and the settings file are left alone.
void askFtpLogin(const SessionContext& context);

// The login dialog after the server refused the login: the user name as it was, the password
// empty. False when the person cancelled or gave no password (the values and the settings
// file are then left as they were); after OK as askFtpLogin.
bool askFtpLoginAgain(const SessionContext& context);

// What the person is told when the server refused the login for good; `serverReply` is the
// server's own line.
QString ftpLoginRefusedText(const SessionContext& context, const QString& serverReply);

}  // namespace quillbox
