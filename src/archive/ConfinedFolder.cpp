/*
 * Writes files under one root folder by relative paths, reaching every folder from the root's
 * descriptor one part at a time with openat and O_NOFOLLOW, so no step passes through a symbolic
 * link. openChain is that walk, shared by look, makeFolders and create, and it can create folders
 * that are missing. create returns a PendingFile that owns the parent folder's descriptor and a
 * descriptor to a hidden, randomly named file; write fills it, commit sets mode and time and
 * renames it within that folder, and discard, run by the destructor, closes both and removes the
 * temporary name unless commit succeeded. FolderError pairs the errno value with a text.
 */
#include "archive/ConfinedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace quillbox {
namespace {

FolderError systemError(int code) {
    return FolderError{code, QString::fromLocal8Bit(std::strerror(code))};
}

// Why `name` in the folder `folder` could not be opened as a folder: a link or a file there
// tells more than the system's "Too many levels of symbolic links".
FolderError blockedFolder(int folder, const QByteArray& name, const QString& shown, int code) {
    // Looks at the failing name without following it; if even that fails, the original code is
    // reported unchanged.
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return FolderError{
                ELOOP, QStringLiteral("a symbolic link stands in its path (%1)").arg(shown)};
        }
        if (!S_ISDIR(info.st_mode)) {
            return FolderError{ENOTDIR,
                               QStringLiteral("a file stands where a folder of its path should "
                                              "be (%1)")
                                   .arg(shown)};
        }
    }
    return systemError(code);
}

// Owns one descriptor: reset closes the old one before taking the new, and release hands ownership
// out and leaves -1 so the destructor does nothing.
class ScopedFd {
  public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Since each part is opened by itself, every part is the last component of its own openat, where
// O_NOFOLLOW fails with ELOOP on a link and O_DIRECTORY with ENOTDIR on a non-folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Long enough to be unguessable, short enough that a temporary name stays within NAME_MAX
// when the final name is near it.
constexpr qsizetype kMaxStemBytes = NAME_MAX - 16;

}  // namespace

bool FolderError::noSpace() const {
    return code == ENOSPC || code == EDQUOT;
}

// Exactly the two codes that blockedFolder produces.
bool FolderError::blockedByLink() const {
    return code == ELOOP || code == ENOTDIR;
}

// mkpath and open follow links in the root's own path: the root is taken as given. On failure
// rootFd_ stays -1 and failure_ is set.
ConfinedFolder::ConfinedFolder(const QString& root) : root_(QDir::cleanPath(root)) {
    if (!QDir().mkpath(root_)) {
        failure_ = FolderError{ENOENT, QStringLiteral("cannot create folder %1").arg(root_)};
        return;
    }
    rootFd_ = ::open(QFile::encodeName(root_).constData(), kFolderFlags);
    if (rootFd_ < 0) {
        const FolderError error = systemError(errno);
        failure_ = FolderError{error.code,
                               QStringLiteral("cannot open folder %1: %2").arg(root_, error.text)};
    }
}

ConfinedFolder::~ConfinedFolder() {
    if (rootFd_ >= 0) {
        ::close(rootFd_);
    }
}

// f_bavail counts blocks open to unprivileged writers, so 1000 blocks of 4096 bytes give 4,096,000
// bytes. When fstatvfs fails the defaults come back: -1 bytes, block size 1, -1 files; the max
// keeps a zero block size from zeroing the bytes.
ConfinedFolder::Room ConfinedFolder::room() const {
    struct statvfs info {};
    if (::fstatvfs(rootFd_, &info) != 0) {
        return {};
    }
    Room room;
    room.blockSize = std::max<qint64>(1, static_cast<qint64>(info.f_frsize));
    room.bytes = static_cast<qint64>(info.f_bavail) * room.blockSize;
    // File systems without a fixed number of inodes (btrfs) report 0 files in all.
    room.files = info.f_files == 0 ? -1 : static_cast<qint64>(info.f_favail);
    return room;
}

int ConfinedFolder::openChain(const QStringList& parts, qsizetype depth, bool create,
                              FolderError& error) const {
    // A fresh descriptor for the root, so the walk can close or release it without touching
    // rootFd_.
    ScopedFd current(::openat(rootFd_, ".", kFolderFlags));
    if (current.get() < 0) {
        error = systemError(errno);
        return -1;
    }
    // For parts ["a","b","c.txt"] and depth 2, opens a and then a/b; with depth 0 the root's copy
    // is returned.
    for (qsizetype i = 0; i < depth; ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        int next = ::openat(current.get(), name.constData(), kFolderFlags);
        if (next < 0 && errno == ENOENT && create) {
            // Another writer may create it in between; EEXIST then is no failure.
            if (::mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST) {
                error = systemError(errno);
                return -1;
            }
            // Opened again after mkdir; had a link taken the name in between, this fails with
            // ELOOP.
            next = ::openat(current.get(), name.constData(), kFolderFlags);
        }
        if (next < 0) {
            const int code = errno;
            // The path up to the failing part, e.g. "a/b".
            const QString shown = parts.mid(0, i + 1).join(u'/');
            error = (code == ELOOP || code == ENOTDIR)
                        ? blockedFolder(current.get(), name, shown, code)
                        : systemError(code);
            return -1;
        }
        current.reset(next);
    }
    // The caller owns the returned descriptor.
    return current.release();
}

std::optional<FolderError> ConfinedFolder::look(const QString& relative, Node& node) const {
    // Reset first, so a missing file or folder on the way reads as Kind::Missing with no error.
    node = Node{};
    const QStringList parts = relative.split(u'/');
    FolderError error;
    ScopedFd parent(openChain(parts, parts.size() - 1, false, error));
    if (parent.get() < 0) {
        if (error.code == ENOENT) {
            return std::nullopt;  // a folder on the way is missing: so is the file
        }
        return error;
    }
    struct stat info {};
    if (::fstatat(parent.get(), QFile::encodeName(parts.last()).constData(), &info,
                  AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return systemError(errno);
    }
    // Whole seconds only; the nanoseconds are dropped.
    node.modified = static_cast<qint64>(info.st_mtim.tv_sec);
    if (S_ISLNK(info.st_mode)) {
        node.kind = Kind::Link;
    } else if (S_ISDIR(info.st_mode)) {
        node.kind = Kind::Folder;
    } else if (S_ISREG(info.st_mode)) {
        node.kind = Kind::File;
    } else {
        node.kind = Kind::Other;
    }
    return std::nullopt;
}

std::optional<FolderError> ConfinedFolder::makeFolders(const QString& relative) const {
    // Empty parts are skipped, so an empty path yields no parts and only the root is opened.
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    FolderError error;
    const int fd = openChain(parts, parts.size(), true, error);
    if (fd < 0) {
        return error;
    }
    ::close(fd);
    return std::nullopt;
}

std::optional<ConfinedFolder::PendingFile> ConfinedFolder::create(const QString& relative,
                                                                  FolderError& error) const {
    // All parts but the last are folders, created where missing.
    const QStringList parts = relative.split(u'/');
    ScopedFd parent(openChain(parts, parts.size() - 1, true, error));
    if (parent.get() < 0) {
        return std::nullopt;
    }
    const QByteArray finalName = QFile::encodeName(parts.last());
    // "." plus at most NAME_MAX - 16 bytes plus "." plus eight random characters makes at most
    // NAME_MAX - 6 bytes.
    const QByteArray stem = "." + finalName.left(kMaxStemBytes) + ".";
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Only a name collision (EEXIST) leads to another try; any other error stops at once, and 100
    // collisions are reported as EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray temporaryName = stem;
        for (int i = 0; i < 8; ++i) {
            temporaryName += kLetters[QRandomGenerator::global()->bounded(
                static_cast<int>(sizeof(kLetters) - 1))];
        }
        // O_EXCL and O_NOFOLLOW mean an existing file or link is never opened; mode 0600 lasts
        // until commit.
        const int file = ::openat(parent.get(), temporaryName.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            // The parent descriptor moves into the PendingFile, which then owns both.
            return PendingFile(parent.release(), file, temporaryName, finalName);
        }
        if (errno != EEXIST) {
            error = systemError(errno);
            return std::nullopt;
        }
    }
    error = systemError(EEXIST);
    return std::nullopt;
}

ConfinedFolder::PendingFile::PendingFile(int folder, int file, QByteArray temporaryName,
                                         QByteArray finalName)
    : folder_(folder),
      file_(file),
      temporaryName_(std::move(temporaryName)),
      finalName_(std::move(finalName)) {}

// The moved-from object is left with -1 descriptors, so its discard does nothing.
ConfinedFolder::PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      file_(std::exchange(other.file_, -1)),
      temporaryName_(std::move(other.temporaryName_)),
      finalName_(std::move(other.finalName_)),
      committed_(other.committed_) {}

ConfinedFolder::PendingFile::~PendingFile() {
    discard();
}

// Can run more than once; after a commit the folder is closed without unlinking.
void ConfinedFolder::PendingFile::discard() noexcept {
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    if (folder_ >= 0) {
        if (!committed_) {
            ::unlinkat(folder_, temporaryName_.constData(), 0);
        }
        ::close(folder_);
        folder_ = -1;
    }
}

// Repeats on partial writes and retries interrupted ones.
std::optional<FolderError> ConfinedFolder::PendingFile::write(const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(file_, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemError(errno);
        }
        data += written;
        size -= written;
    }
    return std::nullopt;
}

std::optional<FolderError> ConfinedFolder::PendingFile::commit(std::optional<qint64> modified) {
    // Never executable, whatever the archive said: nothing unpacked is meant to be run.
    if (::fchmod(file_, 0644) != 0) {
        return systemError(errno);
    }
    if (modified) {
        // UTIME_OMIT leaves the access time; the modification time is set to whole seconds.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*modified), 0}};
        ::futimens(file_, times);  // a time that cannot be set costs nothing but the time
    }
    // Taken out before close so discard never closes it again, whatever close returns; an
    // interrupted close counts as success.
    const int file = std::exchange(file_, -1);
    // Some file systems report a full disk only when the file is closed.
    if (::close(file) != 0 && errno != EINTR) {
        return systemError(errno);
    }
    // Both names are resolved in the same folder descriptor; on failure committed_ stays false and
    // discard removes the temporary file.
    if (::renameat(folder_, temporaryName_.constData(), folder_, finalName_.constData()) != 0) {
        return systemError(errno);
    }
    committed_ = true;
    return std::nullopt;
}

}  // namespace quillbox
