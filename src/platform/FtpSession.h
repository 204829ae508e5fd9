#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include "core/RemoteLayout.h"
#include "core/SessionError.h"

namespace quillbox {

// What an operation does right after logging in, before its own work. Failures of these
// commands are ignored: the directory may exist already, and a missing directory leaves the
// connection where it was. The paths are sent as the server reads them (relative to the
// login directory, or absolute).
struct FtpDirectorySteps {
    QStringList create;  // MKD, in this order
    QString change;      // CWD when not empty
};

// A failed FTP operation. The error number is the server's reply code when the server
// refused something (4xx/5xx), else libcurl's code; the description is libcurl's text
// followed by the server's last reply line when there is one.
class FtpFailure : public SessionFailure {
  public:
    FtpFailure(SessionError error, int curlCode, int replyCode, QString lastReply,
               bool transferStarted);
    int curlCode() const { return curlCode_; }
    int replyCode() const { return replyCode_; }
    const QString& lastReply() const { return lastReply_; }
    // True once data began to flow (or the transfer was under way): a failure from then on
    // is a failed write or read, before it a refused open.
    bool transferStarted() const { return transferStarted_; }
    // libcurl's own text with the reply line, as the FTP error box shows it.
    const QString& libraryText() const { return error().description; }

  private:
    int curlCode_;
    int replyCode_;
    QString lastReply_;
    bool transferStarted_;
};

// The raw listing of a directory, as the server sent it.
struct FtpListing {
    bool machineReadable = false;  // true: MLSD lines (RFC 3659 facts); false: LIST lines
    QByteArray raw;
    QStringList lines;  // raw split into lines (server text decoded as UTF-8), empty ones dropped
};

// Called about every 20 ms while an operation runs (also while the server is silent, and
// possibly with the same count again) with the bytes moved so far. Runs on the caller's
// thread; an exception thrown here aborts the transfer and comes out of the operation. A
// transfer that finishes quickly may end before any call sees a byte. libcurl's wait for
// the server's reply after the last byte does not come back here.
using FtpProgress = std::function<void(qint64 transferred)>;

// An FTP client over libcurl. Every operation opens its own connection, logs in, does its
// work and closes the connection again; nothing is shared between operations except the
// server's last reply line and whether the server offers MLSD. Transfers are binary and
// passive; the address in a PASV reply is ignored in favour of the server's own address.
// Names and paths with CR, LF or NUL are refused before anything is sent (SessionFailure
// with "Bad file name or number"). Failures of the server or the connection throw
// FtpFailure; failures of the caller's device or progress function come out unchanged.
class FtpSession {
  public:
    explicit FtpSession(FtpLogin login);

    // Logs in and runs the steps; nothing else.
    void run(const FtpDirectorySteps& steps);
    // MKD, failure reported.
    void createDirectory(const QString& path, const FtpDirectorySteps& steps = {});

    // Stores everything `source` delivers under `remotePath` (relative to the directory the
    // steps leave the connection in).
    void upload(const QString& remotePath, QIODevice& source, const FtpDirectorySteps& steps = {},
                const FtpProgress& progress = {});
    // As upload(), then, on the same connection, renames the stored file to `finalName` (a
    // bare name in the same directory). False when the whole file was stored but the server
    // refused the rename: the file then stands under `remotePath`.
    bool uploadAndRename(const QString& remotePath, const QString& finalName, QIODevice& source,
                         const FtpDirectorySteps& steps = {}, const FtpProgress& progress = {});
    // Fetches `remotePath` into `sink`.
    void download(const QString& remotePath, QIODevice& sink, const FtpDirectorySteps& steps = {},
                  const FtpProgress& progress = {});
    // Fetches `remotePath` into `localPath` through a temporary file: on failure an existing
    // local file is left as it was and no partial file remains.
    void downloadToFile(const QString& remotePath, const QString& localPath,
                        const FtpDirectorySteps& steps = {}, const FtpProgress& progress = {});

    void remove(const QString& remotePath, const FtpDirectorySteps& steps = {});
    void rename(const QString& from, const QString& to, const FtpDirectorySteps& steps = {});

    // The directory the connection is in after the steps (PWD), as the server names it.
    QString currentDirectory(const FtpDirectorySteps& steps = {});

    // Lists the directory the steps leave the connection in: MLSD where the server has it,
    // else LIST (a server without MLSD answers it as an unknown command; kept per FtpSession).
    FtpListing list(const FtpDirectorySteps& steps = {});

    // The last line the server sent on the control connection during the last operation.
    const QString& lastResponse() const { return lastResponse_; }
    const FtpLogin& login() const { return login_; }

  private:
    struct Request;
    void perform(Request& request);
    // Returns libcurl's result code; `easy` is the operation's CURL handle.
    int runTransfer(void* easy, Request& request);
    QStringList quoteSteps(const FtpDirectorySteps& steps) const;

    FtpLogin login_;
    QString lastResponse_;
    int mlsdOffered_ = -1;  // whether the server lists with MLSD: -1 unknown, 0 no, 1 yes
};

// Refuses (SessionFailure, "Bad file name or number") a text that would break an FTP
// command line: one with CR, LF or NUL.
void checkFtpText(const QString& text, const char* what);

// The URL path for an FTP path: every segment percent-encoded on its own; an absolute path
// keeps its leading slash as "%2F" so that libcurl starts from the root.
QByteArray ftpUrlPath(const QString& path);

}  // namespace quillbox
