#pragma once

#include <QString>

#include "platform/FtpSession.h"
#include "session/SessionContext.h"

namespace quillbox {

// The directory that listings and fetches of normal operation start from:
// FTPUploadDir "/" user directory.
QString userServerDirectory(const SessionContext& context);

// The login of the session's FTP values. Throws SessionFailure (overflow) for a port that is
// no TCP port.
FtpLogin sessionLogin(const SessionContext& context);

}  // namespace quillbox
