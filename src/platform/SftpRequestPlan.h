#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/FtpRequest.h"

// How an FtpRequest is carried out over SFTP. Included by the platform's SFTP sources only.

namespace quillbox {

// An FtpRequest turned into what libcurl's SFTP needs: a URL path ("/~/" for the login
// folder), SFTP commands before and after the transfer, and what the request needs found out
// on the server besides.
struct SftpPlan {
    QByteArray urlPath = "/~/";
    QStringList quote;
    QStringList postQuote;
    bool noBody = false;
    bool listing = false;       // a folder's "ls -l" lines
    qint64 resumeFrom = 0;      // upload: append from here; download: fetch from here
    bool resumeUpload = false;  // continue the server's copy of the file
    bool sizeOfFetch = false;   // announce the size of the fetched file (FTP's SIZE)
    bool sizeAfter = false;     // the size of the server's copy after the upload
    QString fileFolder;         // of the file moved, as the server reads it ("" login folder)
    QString fileName;
    bool printFolder = false;  // PWD: the folder the steps lead to
    QString folderShown;       // filled in by the caller from the server's home folder
};

// Throws SessionFailure for an FTP command that has no SFTP counterpart (a programming
// error, not a server's answer).
SftpPlan planSftpRequest(const FtpRequest& request);

// The URL path of a folder given as the server reads it (relative to the login folder, or
// absolute), with the trailing slash that makes libcurl list it.
QByteArray sftpFolderUrlPath(const QString& folder);

// One "ls -l" line: permissions, links, owner, group, size, three fields of time, name.
struct Longname {
    QString name;
    qint64 size = 0;
};
std::optional<Longname> parseLongname(const QByteArray& line);

// The size of `name` in "ls -l" lines (permissions, links, owner, group, size, three fields
// of time, name); nothing when no line names it.
std::optional<qint64> sizeInLongnames(const QByteArray& raw, const QString& name);

// Passes the lines of a folder listing on to `sink` without the entries "." and "..", which
// an FTP listing does not hold. Refuses bytes when the sink does.
class LongnameFilter : public QIODevice {
  public:
    explicit LongnameFilter(QIODevice* sink) : sink_(sink) {}
    bool isSequential() const override { return true; }
    // Passes on a last line without a line break; false when the sink refused it.
    bool finish();

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

  private:
    bool pass(const QByteArray& line);
    QIODevice* sink_;
    QByteArray partial_;
};

}  // namespace quillbox
