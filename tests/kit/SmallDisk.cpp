/*
 * Mounts a size-limited tmpfs over a folder in the constructor and detaches it in the destructor;
 * when mounting fails, it records the error text instead. freeBytes reads the space left through
 * statvfs, and fillLeaving uses it to pad a file until the disk is nearly full.
 */
#include "kit/SmallDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quillbox::test {

SmallDisk::SmallDisk(const QString& folder, qint64 bytes, qint64 files) : folder_(folder) {
    const QByteArray target = QFile::encodeName(folder);
    // Example: bytes 1048576 and files 16 give "size=1048576,mode=0700,nr_inodes=16".
    QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (files > 0) {
        options += ",nr_inodes=" + QByteArray::number(files);
    }
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) ==
        0) {
        mounted_ = true;
    } else {
        // errno is read straight after the failing mount.
        reason_ = QStringLiteral("cannot mount a small tmpfs on %1: %2")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        // Detached, so a file a failed test left open cannot keep the mount alive.
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
}

qint64 SmallDisk::freeBytes() const {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder_).constData(), &info) != 0) {
        return -1;
    }
    // Blocks available to unprivileged users times the fragment size; the -1 above means statvfs
    // failed.
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

void SmallDisk::fillLeaving(const QString& name, qint64 leave) const {
    const QByteArray path = QFile::encodeName(folder_ + u'/' + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::vector<char> block(4096, 'f');
    // Writes in 4096-byte blocks, so the free space may end somewhat below leave. A failed write,
    // as on a full disk, stops the loop early. A -1 from freeBytes also ends the loop for any
    // leave of 0 or more.
    while (freeBytes() > leave) {
        if (::write(fd, block.data(), block.size()) <= 0) {
            break;
        }
    }
    ::close(fd);
}

}  // namespace quillbox::test
