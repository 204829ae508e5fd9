/*
 * Reads a site-wide settings file only when the file and its folder pass ownership and permission
 * checks, and returns its bytes, a refusal naming the path and the reason, or a default result
 * when no file exists. readSiteFile opens the path once and examines that open descriptor through
 * fileRefusal. It then checks the containing folder by path through folderRefusal and reads at
 * most kMaxSiteFileBytes plus one byte. FileHandle closes the descriptor on every return path.
 */
#include "core/SiteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>

namespace quillbox {
namespace {

// Owns one descriptor, closed when the handle goes out of scope; copying is deleted so it is
// closed once, and a negative value from a failed open is never closed.
class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// User 0 passes under either rule; the effective user of the process passes only under
// RootOrCurrentUser.
bool trustedOwner(uid_t owner, SiteFileOwner rule) {
    return owner == 0 || (rule == SiteFileOwner::RootOrCurrentUser && owner == ::geteuid());
}

QString ownerText(SiteFileOwner rule) {
    return rule == SiteFileOwner::RootOnly ? QStringLiteral("root")
                                           : QStringLiteral("root or the user running it");
}

// The message reads "<path> is not used: <why>"; the bytes stay empty.
SiteFileRead refused(const QString& path, const QString& why) {
    SiteFileRead result;
    result.status = SiteFileRead::Status::Refused;
    result.refusal = path + QStringLiteral(" is not used: ") + why;
    return result;
}

// The file's own checks, on the opened file so that nothing can be swapped in between.
std::optional<QString> fileRefusal(const struct stat& info, SiteFileOwner owner) {
    if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("it is not a regular file");
    }
    if (!trustedOwner(info.st_uid, owner)) {
        return QStringLiteral("it is owned by user ") + QString::number(info.st_uid) +
               QStringLiteral(", not by ") + ownerText(owner);
    }
    // The mode is shown in octal with the special bits kept, so a file with mode 0664 is refused
    // as "(mode 664)".
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("it is writable by group or others (mode ") +
               QString::number(info.st_mode & 07777, 8) + u')';
    }
    // This bound comes from fstat before reading; the read loop checks it again, since the file
    // can grow in between.
    if (info.st_size > kMaxSiteFileBytes) {
        return QStringLiteral("it has ") + QString::number(info.st_size) +
               QStringLiteral(" bytes, more than ") + QString::number(kMaxSiteFileBytes);
    }
    return std::nullopt;
}

std::optional<QString> folderRefusal(const QString& path, SiteFileOwner owner) {
    const QString folder = QFileInfo(path).absolutePath();
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0) {
        return QStringLiteral("its folder cannot be examined (") +
               QString::fromLocal8Bit(std::strerror(errno)) + u')';
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A folder writable by group or others is accepted only with the sticky bit, and its owner
    // must pass the same rule as the file: mode 1777 owned by root passes, while 0777 is refused.
    if ((othersWrite && (info.st_mode & S_ISVTX) == 0) || !trustedOwner(info.st_uid, owner)) {
        return QStringLiteral("its folder ") + folder +
               QStringLiteral(" may be changed by others than ") + ownerText(owner);
    }
    return std::nullopt;
}

}  // namespace

SiteFileRead readSiteFile(const QString& path, SiteFileOwner owner) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a FIFO at the path cannot hold up the start.
    const FileHandle file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        // A missing file is not a refusal: the default-constructed result is returned.
        if (errno == ENOENT) {
            return {};
        }
        return refused(path, QStringLiteral("it cannot be opened (") +
                                 QString::fromLocal8Bit(std::strerror(errno)) + u')');
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return refused(path, QStringLiteral("it cannot be examined (") +
                                 QString::fromLocal8Bit(std::strerror(errno)) + u')');
    }
    if (const std::optional<QString> why = fileRefusal(info, owner)) {
        return refused(path, *why);
    }
    if (const std::optional<QString> why = folderRefusal(path, owner)) {
        return refused(path, *why);
    }
    SiteFileRead result;
    // One byte beyond the bound tells a file that grew since it was examined.
    result.bytes.resize(kMaxSiteFileBytes + 1);
    qsizetype filled = 0;
    // Reads until end of file or a full buffer; EINTR retries and a short read simply continues
    // from where it stopped.
    while (filled < result.bytes.size()) {
        const ssize_t got =
            ::read(file.get(), result.bytes.data() + filled, size_t(result.bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return refused(path, QStringLiteral("it cannot be read (") +
                                     QString::fromLocal8Bit(std::strerror(errno)) + u')');
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    // With a bound of N, a file that grew to N+5 bytes fills all N+1 bytes and is refused as a
    // whole rather than read in part.
    if (filled > kMaxSiteFileBytes) {
        return refused(path, QStringLiteral("it grew beyond ") +
                                 QString::number(kMaxSiteFileBytes) + QStringLiteral(" bytes"));
    }
    // An empty file gives Read with no bytes.
    result.bytes.truncate(filled);
    result.status = SiteFileRead::Status::Read;
    return result;
}

}  // namespace quillbox
