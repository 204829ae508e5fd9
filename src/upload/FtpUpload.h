#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/SessionContext.h"
#include "platform/FtpSession.h"
#include "upload/DownloadMessage.h"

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

    // 0 when the package was sent, -1 otherwise (after the box that says why). The folders
    // are created where missing (a refusal is ignored: they may exist), but the change into
    // the target folder must succeed, else the FTP error box names it and nothing is stored.
    // A transfer that breaks off is resumed as FTPSecurity's connection and TransferRetries
    // allow. When the person cancels, the partial file is removed from the server, the local
    // package stays for the next send and the trace says "Cancelled". With the address book
    // on, a book closed without a recipient (or with an empty one) stops the send before
    // anything is stored: as a cancel when the person asked for one, else as a failure.
    qint32 SendFile();

  private:
    qint32 send();
    QString packagePath() const;
    // Logs in (the login dialog again after a refused password); false after the box that
    // says why it failed.
    bool logIn(FtpSession& ftp);
    // Removes the local package and empties the zip writer's list, with their trace lines.
    void discardPackage(const QString& localPath);
    // Asks for the recipient when the address book is on and sets RecipientDirPath; the
    // directories to create and the one to store into.
    FtpDirectorySteps uploadDirectories();
    // Uploads under the temporary name and renames; false after a failed transfer (its FTP
    // error box shown).
    bool transfer(FtpSession& ftp, QFile& package, const FtpDirectorySteps& steps);
    // Runs one upload of `name`: its result, or nullopt after a failure of the server (its
    // FTP error box shown). A failed or interrupted upload is removed from the server.
    std::optional<bool> store(FtpSession& ftp, const QString& name, const FtpDirectorySteps& steps,
                              const std::function<bool()>& upload);
    void notifyReceiver();
    // The message's parts, its composed (escaped) form handed to the hook.
    DownloadMessageParts composeMessage();

    SessionContext context_;
    Hooks hooks_;
};

}  // namespace quillbox
