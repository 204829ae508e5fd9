#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include "core/RemoteLayout.h"
#include "core/SessionError.h"

namespace quillbox {

// What an operation does right after logging in, before its own work. A refused MKD is
// ignored (the directory may exist already); a refused CWD ends the operation with an
// FtpFailure that names the folder, so that nothing is ever stored into or read from the
// login directory in its place. The paths are sent as the server reads them (relative to
// the login directory, or absolute).
struct FtpDirectorySteps {
    QStringList create;  // MKD, in this order
    QString change;      // CWD when not empty
};

// A failed FTP operation. The error's library code is the server's reply code when the server
// refused something (4xx/5xx, origin FtpReply), else libcurl's code (origin Curl); the
// description is libcurl's text followed by the server's last reply line when there is one.
class FtpFailure : public SessionFailure {
  public:
    FtpFailure(SessionError error, int curlCode, int replyCode, QString lastReply,
               bool transferStarted, QString refusedDirectory = {});
    int curlCode() const { return curlCode_; }
    int replyCode() const { return replyCode_; }
    const QString& lastReply() const { return lastReply_; }
    // True once data began to flow (or the transfer was under way): a failure from then on
    // is a failed write or read, before it a refused open.
    bool transferStarted() const { return transferStarted_; }
    // libcurl's own text with the reply line, as the FTP error box shows it.
    const QString& libraryText() const { return error().description; }
    // The folder of the steps' CWD when the server refused to change into it (nothing of
    // the operation happened then); empty for any other failure.
    const QString& refusedDirectory() const { return refusedDirectory_; }

  private:
    int curlCode_;
    int replyCode_;
    QString lastReply_;
    bool transferStarted_;
    QString refusedDirectory_;
};

// The raw listing of a directory, as the server sent it.
struct FtpListing {
    bool machineReadable = false;  // true: MLSD lines (RFC 3659 facts); false: LIST lines
    QByteArray raw;
    // raw split into lines (server text decoded as UTF-8), empty ones dropped
    QStringList lines() const;
};

// Called about every 20 ms while an operation runs (also while the server is silent, while a
// broken transfer waits for its retry, and possibly with the same count again) with the
// bytes of the file moved so far; about once a second while libcurl waits for the server's
// reply after the last byte. Across retries the count never goes back: a resumed transfer
// goes on from where the server's copy stood, one that starts over catches up. Runs on the
// caller's thread; an exception thrown here stops the transfer at once and comes out of the
// operation. A transfer that finishes quickly may end before any call sees a byte.
using FtpProgress = std::function<void(qint64 transferred)>;

// Receives one line for each retry of a broken transfer (for the debug log).
using FtpTrace = std::function<void(const QString& line)>;

// Called about every 20 ms during every operation of a session, commands as well as
// transfers, from the connect to the goodbye and through the pauses between retries. It
// lets the window handle its events and is where a cancel or a deadline comes in: whatever
// it throws stops the operation at once and comes out of it unchanged.
using FtpStep = std::function<void()>;

class FtpServerTrust;
class SftpConnections;
struct FtpRequest;

// An FTP client over libcurl; with login.transport Sftp the same operations go over SFTP
// (see performSftpRequest), with the same folders, retries and checks. Over FTP every
// operation opens its own connection, logs in, does its work and closes the connection again;
// nothing is shared between operations except the server's last reply line, whether the
// server offers MLSD and the certificate trusted on first use. Over SFTP the session keeps its
// connection between operations (SftpConnections), so that a batch logs in once. Transfers are
// binary and passive; the address in a PASV reply is ignored in favour of the server's own address.
// The login's security applies to every operation. Names and paths with CR, LF or NUL are refused
// before anything is sent (SessionFailure with "Bad file name or number"). Failures of the server
// or the connection throw FtpFailure; failures of the caller's device or progress function come out
// unchanged.
//
// Transfers that broke off after data moved (a dropped connection, a timeout, a transient
// 4xx refusal) are taken up again up to login.transferRetries times, after pauses of
// login.firstRetryPause, twice that, and so on (at most a minute), during which `progress`
// keeps being called. They continue from what the server holds (uploads: SIZE, then APPE)
// or what arrived (downloads: REST); a server that knows neither gets the file again from
// the start. After the last retry the last failure comes out, marked as a started transfer.
class FtpSession {
  public:
    explicit FtpSession(FtpLogin login, FtpTrace trace = {});
    ~FtpSession();
    FtpSession(FtpSession&&) noexcept;
    FtpSession& operator=(FtpSession&&) noexcept;

    // Replaces the function every operation calls at each step (none: nothing is called).
    void setStep(FtpStep step) { step_ = std::move(step); }
    const FtpStep& step() const { return step_; }

    // Logs in and runs the steps; nothing else.
    void run(const FtpDirectorySteps& steps);
    // MKD, failure reported.
    void createDirectory(const QString& path, const FtpDirectorySteps& steps = {});

    // Stores everything `source` delivers under `remotePath` (relative to the directory the
    // steps leave the connection in). One attempt: no retry.
    void upload(const QString& remotePath, QIODevice& source, const FtpDirectorySteps& steps = {},
                const FtpProgress& progress = {});
    // Stores the rest of `source` under `remotePath` (a temporary name), with retries, then
    // renames it to `finalName` (a bare name in the same directory). After a resumed upload
    // the server must hold exactly the source's size, else FtpFailure. False when the whole
    // file was stored but the server refused the rename: the file then stands under
    // `remotePath`.
    bool uploadAndRename(const QString& remotePath, const QString& finalName, QIODevice& source,
                         const FtpDirectorySteps& steps = {}, const FtpProgress& progress = {});
    // Fetches `remotePath` and appends it to `sink`, with retries. Starting over needs a
    // sink that can be cut back (a file or a buffer); others get the failure instead. The
    // file is read to the end of its data connection; when that is not the size the server
    // announces for it (SIZE), the fetch fails (FtpFailure, no retry): the server's file or
    // its answer is wrong, and a copy of the wrong length must never pass for the file.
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
    // else LIST (a server without MLSD answers it as an unknown command, remembered per
    // FtpSession; one that denies MLSD answers 550 in a folder it let us into). A listing
    // longer than kListingBytesMost or kListingLinesMost is stopped there (SessionFailure,
    // Overflow): a server may stream one without end.
    FtpListing list(const FtpDirectorySteps& steps = {});

    // The user name and password of the operations from now on (after the person typed them
    // again).
    void setCredentials(const QString& user, const QString& password);

    // The last line the server sent on the control connection during the last operation.
    const QString& lastResponse() const { return lastResponse_; }
    const FtpLogin& login() const { return login_; }

  private:
    void perform(FtpRequest& request);
    FtpRequest transferRequest(const QString& remotePath, const FtpDirectorySteps& steps) const;
    // A request that runs the steps first.
    FtpRequest stepsRequest(const FtpDirectorySteps& steps) const;

    FtpLogin login_;
    FtpTrace trace_;
    FtpStep step_;
    std::unique_ptr<FtpServerTrust> trust_;
    std::unique_ptr<SftpConnections> sftpConnections_;  // over SFTP only
    QString lastResponse_;
    int mlsdOffered_ = -1;  // whether the server lists with MLSD: -1 unknown, 0 no, 1 yes
};

// For tidying up after a cancel or a failure, while the person waits for the window: as long
// as it lives, every operation of `session` calls `events` at each step (and nothing else:
// the cancel that stands is the reason for the tidying, not a reason to skip it) and fails
// with an FtpFailure (timed out, nothing started) once `deadline` has passed since it was
// made. The session's own step comes back when it goes.
class FtpDeadline {
  public:
    FtpDeadline(FtpSession& session, std::chrono::milliseconds deadline,
                std::function<void()> events);
    ~FtpDeadline();
    FtpDeadline(const FtpDeadline&) = delete;
    FtpDeadline& operator=(const FtpDeadline&) = delete;

  private:
    FtpSession& session_;
    FtpStep saved_;
};

// How often the login dialog is offered again after the server refused a login.
inline constexpr int kLoginOffers = 3;

// Logs in (and does nothing else) before an operation asks the person anything further. A
// login the server refuses (530) offers the login dialog again, with the password empty and
// "Remember my password", at most kLoginOffers times; the session logs in again with what was
// typed. When the server still refuses, or the person cancels the dialog, the person is told
// in a box that names the server and the user (ftpLoginRefusedText) and the refusal comes
// out (FtpFailure, reply 530). Any other failure comes out unchanged.
void logInAsking(FtpSession& session, const SessionContext& context);
// As logInAsking, with `operation` (which uses `session`) in place of the bare login: it runs
// again after each new login.
void withLoginOffers(FtpSession& session, const SessionContext& context,
                     const std::function<void()>& operation);

// The most a directory listing may hold: 64 MB, or a million lines.
inline constexpr qint64 kListingBytesMost = 64 * 1024 * 1024;
inline constexpr qint64 kListingLinesMost = 1000 * 1000;

// Refuses (SessionFailure, "Bad file name or number") a text that would break an FTP
// command line: one with CR, LF or NUL.
void checkFtpText(const QString& text, const char* what);

// The URL path for an FTP path: every segment percent-encoded on its own; an absolute path
// keeps its leading slash as "%2F" so that libcurl starts from the root.
QByteArray ftpUrlPath(const QString& path);

}  // namespace quillbox
