#pragma once

#include <QString>
#include <functional>

#include "core/SessionContext.h"
#include "platform/FtpSession.h"

class QFile;

namespace quillbox {

// SendFile: uploads the package made by the package builder into the upload directory (or
// the recipient's and sender's directories below it), removes the local package and tells
// the receiver. The remote file is written as "<name>.part" and renamed when complete, so
// the final name never shows a half file.
class FtpUpload {
  public:
    struct Hooks {
        std::function<void()> clearPackageList;  // empties the zip writer's file list
        QString* lastDownloadMessage = nullptr;  // receives every composed message
    };

    FtpUpload(SessionContext context, Hooks hooks);

    // 0 when the package was sent, -1 otherwise (after the box that says why).
    qint32 SendFile();

  private:
    // Uploads under the temporary name and renames; false after a failed transfer (its FTP
    // error box shown).
    bool transfer(FtpSession& ftp, QFile& package, const FtpDirectorySteps& steps);
    void notifyReceiver();
    QString composeMessage();

    SessionContext context_;
    Hooks hooks_;
};

}  // namespace quillbox
