#pragma once

#include "platform/CurlTransfer.h"
#include "platform/FtpRequest.h"

// The SFTP side of FtpRequest. Included by the platform's FTP sources only.

namespace quillbox {

// The SSH connections of one FtpSession, kept open between its requests: a batch of fetches,
// a listing with the fetches after it, logs in once. SFTP names every path from the login
// folder, so nothing a request did (unlike FTP's CWD) carries over to the next one. A
// connection that broke or was cut off for a cancel is not taken up again.
class SftpConnections {
  public:
    SftpConnections() : cache_(curl::connectionCache()) {}
    CURLSH* cache() const { return cache_.get(); }

  private:
    curl::ShareHandle cache_;
};

// Runs `request` over SFTP (libcurl with libssh2) on a connection of `connections`, with the same
// meaning as over FTP: its directory steps and commands (MKD, CWD, DELE, RNFR/RNTO, PWD,
// SIZE) become SFTP operations on paths relative to the login folder, a listing (LIST) gives
// the server's "ls -l" lines without "." and "..", and an upload resumed with resumeFrom -1
// continues from the size of the server's copy. The server's host key is checked first
// (SftpHostKey). Sizes found on the server are added to request.replies as "213 <size>"
// lines, so that the FTP code's checks of whole files hold over SFTP too. Throws FtpFailure
// (reply code 0) when the server or the connection failed; the exceptions of the devices and
// the progress function come out unchanged.
void performSftpRequest(const FtpLogin& login, SftpConnections& connections, FtpRequest& request,
                        QString& lastResponse);

}  // namespace quillbox
