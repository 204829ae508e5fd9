#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/FtpSession.h"

// One FTP request on one fresh connection: its URL, its handle setup and the conversion of
// its failure. Included by the platform's FTP sources only.

namespace quillbox {

class FtpServerTrust;

// What one request does, and afterwards what the server said. The devices and the progress
// function must outlive the request.
struct FtpRequest {
    QByteArray urlPath = "/";
    QStringList quote;      // before the transfer; a leading '*' lets a command fail
    QStringList preQuote;   // right before a file moves, in the file's own directory
    QStringList postQuote;  // after a successful transfer
    // The directory of the quote's final CWD, which must succeed (empty: none).
    QString changeDirectory;
    // Reads a file to the end of its data connection instead of stopping at the size the
    // server announced, so that a size that is wrong shows.
    bool readToTheEnd = false;
    bool noBody = false;
    QByteArray customRequest;
    QIODevice* source = nullptr;  // upload
    QIODevice* sink = nullptr;    // download or listing
    // Upload: -1 asks the server for the size of its copy (SIZE) and appends the rest of the
    // source from there (APPE); download: the offset to restart the server's file at (REST).
    // 0: from the start.
    qint64 resumeFrom = 0;
    FtpProgress progress;  // bytes moved by this request
    // Download: called before each block is written with the bytes the sink would then hold
    // from this request (see curl::Transfer::setSinkGuard).
    std::function<void(qint64 total)> sinkGuard;

    QStringList replies;         // every reply line up to the goodbye
    bool dataStarted = false;    // the body began to flow
    bool postQuoteSent = false;  // the transfer completed and the commands after it began
    bool quitSent = false;
    bool changeSentLast = false;  // the last command sent was the CWD into changeDirectory
    qint64 written = 0;           // bytes handed to the sink

    // The size in the first "213" reply (libcurl's SIZE before it resumes an upload) or the
    // last one (a SIZE the request sent itself, as its last command).
    std::optional<qint64> firstSizeReply() const;
    std::optional<qint64> lastSizeReply() const;
};

// Replies by which a server says it does not know a command at all.
bool commandNotUnderstood(int replyCode);

// Runs `request` on a connection of its own: logs in, sends its commands, moves its data and
// says goodbye. The server's last reply line goes to `lastResponse` on every path out.
// Throws FtpFailure when the server or the connection failed; the exceptions of the devices
// and the progress function come out unchanged.
void performFtpRequest(const FtpLogin& login, FtpServerTrust& trust, FtpRequest& request,
                       QString& lastResponse);

}  // namespace quillbox
