/*
 * Builds the session's FTP starting directory and login from the SessionContext values;
 * sessionLogin checks the port range before narrowing it to 16 bits.
 */
#include "download/RemoteDirectory.h"

#include "upload/FtpUpload.h"

namespace quillbox {

QString userServerDirectory(const SessionContext& context) {
    return context.values.FTPUploadDir + u'/' + UserIDToDirName(context.settings.UserID);
}

FtpLogin sessionLogin(const SessionContext& context) {
    const qint32 port = context.values.FTPPort;
    // Without this check, a port of 70000 would wrap to 4464 in quint16; out-of-range values fail
    // as overflow instead.
    if (port < 0 || port > 65535) {
        throw SessionFailure(
            makeError(errors::kOverflow, QStringLiteral("FTP port ") + QString::number(port)));
    }
    FtpLogin login;
    login.host = context.values.FTPAddress;
    login.port = static_cast<quint16>(port);
    login.user = context.values.UserName;
    login.password = context.values.UserPass;
    return login;
}

}  // namespace quillbox
