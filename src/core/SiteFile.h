#pragma once

#include <QByteArray>
#include <QString>

namespace quillbox {

// The bytes of a site-wide settings file, read only when the file can be trusted: whoever can
// write it decides every station's server, and with it where the logins go.
struct SiteFileRead {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    QByteArray bytes;
    QString refusal;  // why it was not used (Refused only), naming the file
};

// The largest site file read; a real one is a few kilobytes.
inline constexpr qint64 kMaxSiteFileBytes = 1024 * 1024;

// Who may own a site file besides root: the system's file is root's alone; a file a person
// names for their own processes may be theirs too, since it changes nothing for anyone else.
enum class SiteFileOwner { RootOnly, RootOrCurrentUser };

// Reads `path` when it is a regular file of at most kMaxSiteFileBytes, owned as `owner` says,
// not writable by group or others, in a folder that only such an owner can change (or one
// with the sticky bit, where nobody else can replace the file). Never blocks on a FIFO or
// device and never reads more than the bound, whatever lies at the path.
SiteFileRead readSiteFile(const QString& path, SiteFileOwner owner);

}  // namespace quillbox
