#pragma once

#include <QString>

#include "platform/FtpSession.h"
#include "session/SessionContext.h"

namespace quillbox {

// The user's directory name on the server, derived from the user ID as the sending side does
// ("." "+" "," "'" become "_", "@" becomes "_AT_").
QString userDirectoryName(const QString& userId);

// The directory that listings and fetches of normal operation start from:
// FTPUploadDir "/" user directory.
QString userServerDirectory(const SessionContext& context);

// The login of the session's FTP values. Throws SessionFailure (overflow) for a port that is
// no TCP port.
FtpLogin sessionLogin(const SessionContext& context);

}  // namespace quillbox
