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
    // In UTC for MLSD; in local time for LIST, whose times are the server's wall clock and
    // are taken to be in this workstation's zone. Invalid when the server gave no time.
    QDateTime modified;
    quint64 size = 0;
};

struct ParsedListing {
    std::vector<RemoteEntry> entries;  // in the order the server sent them
    QStringList unknownLines;          // lines in no format we know, for the log
};

// Listings arrive with every line break turned into LF, a CR inside a name too, so a name
// that holds one comes as an entry followed by lines in no known format (in MLSD, which has
// no blank lines, also by a blank line for a CR at its end). Those lines are joined back
// onto the entry's name with a CR between them, which marks the name as one that cannot be
// carried; they are not reported as unknown lines.

// The machine listing of MLSD (RFC 3659 facts). The entries for the directory itself and its
// parent (type=cdir, type=pdir) are not entries of the directory and are dropped.
ParsedListing parseMlsdListing(const QByteArray& raw);

// The human listing of LIST: the Unix "ls -l" format and the DOS/IIS format, line by line, so
// a server mixing them still works. "total N" lines are dropped quietly. Times are local
// (pure-ftpd, proftpd and IIS send the server's wall clock); Unix times without a year are
// in the twelve months before `now`.
ParsedListing parseListListing(const QByteArray& raw,
                               const QDateTime& now = QDateTime::currentDateTime());

// Names come as bytes: UTF-8 when they are valid UTF-8 (RFC 2640 servers), else the
// Windows-1252 of older Windows servers.
QString decodeRemoteName(const QByteArray& bytes);

}  // namespace quillbox
