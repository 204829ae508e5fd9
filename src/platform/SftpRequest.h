#pragma once

#include "platform/FtpRequest.h"

// The SFTP side of FtpRequest. Included by the platform's FTP sources only.

namespace quillbox {

// Runs `request` over SFTP (libcurl with libssh2) on a connection of its own, with the same
// meaning as over FTP: its directory steps and commands (MKD, CWD, DELE, RNFR/RNTO, PWD,
// SIZE) become SFTP operations on paths relative to the login folder, a listing (LIST) gives
// the server's "ls -l" lines without "." and "..", and an upload resumed with resumeFrom -1
// continues from the size of the server's copy. The server's host key is checked first
// (SftpHostKey). Sizes found on the server are added to request.replies as "213 <size>"
// lines, so that the FTP code's checks of whole files hold over SFTP too. Throws FtpFailure
// (reply code 0) when the server or the connection failed; the exceptions of the devices and
// the progress function come out unchanged.
void performSftpRequest(const FtpLogin& login, FtpRequest& request, QString& lastResponse);

}  // namespace quillbox
