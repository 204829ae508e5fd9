#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace quillbox {

// One entry of a server directory as the server described it; nothing is checked yet.
struct RemoteEntry {
    QString name;
    bool isFolder = false;
    QDateTime modifiedUtc;  // invalid when the server gave no time
    quint64 size = 0;
};

struct ParsedListing {
    std::vector<RemoteEntry> entries;  // in the order the server sent them
    QStringList unknownLines;          // lines in no format we know, for the log
};

// The machine listing of MLSD (RFC 3659 facts). The entries for the directory itself and its
// parent (type=cdir, type=pdir) are not entries of the directory and are dropped.
ParsedListing parseMlsdListing(const QByteArray& raw);

// The human listing of LIST: the Unix "ls -l" format and the DOS/IIS format, line by line, so
// a server mixing them still works. "total N" lines are dropped quietly. Unix times without a
// year are in the last twelve months before `nowUtc`; LIST times are taken as UTC, which is
// what pyftpdlib, vsftpd and IIS send by default.
ParsedListing parseListListing(const QByteArray& raw,
                               const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

// Names come as bytes: UTF-8 when they are valid UTF-8 (RFC 2640 servers), else the
// Windows-1252 of older Windows servers.
QString decodeRemoteName(const QByteArray& bytes);

}  // namespace quillbox
