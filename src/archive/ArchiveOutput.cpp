/*
 * Writes an archive into a temporary file created beside its target, gathers small writes in a
 * buffer, hashes every byte as it passes and renames the temporary file over the target only in
 * commit(). open() must come first, then any number of write() calls, then commit(), which
 * flushes, closes, renames and only then finishes the digest. The destructor closes a descriptor
 * still open and unlinks the temporary path unless a successful commit cleared it.
 */
#include "archive/ArchiveOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillbox::archive_detail {
namespace {

// Headers are small and many; gathering them saves a system call for each.
constexpr std::size_t kBufferSize = 256 * 1024;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

ArchiveOutput::~ArchiveOutput() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporaryPath_.isEmpty()) {
        ::unlink(temporaryPath_.constData());
    }
}

bool ArchiveOutput::open(const QString& target, QString& error) {
    target_ = target;
    const QFileInfo info(target);
    QByteArray pattern =
        QFile::encodeName(info.absolutePath() + u'/' + info.fileName()) + ".XXXXXX";
    // mkostemp replaces the six X's of `pattern` in place, so afterwards `pattern` holds the real
    // temporary name, e.g. "/home/a/out.zip" becomes "/home/a/out.zip." followed by six random
    // characters.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = QStringLiteral("zip error: could not create a temporary file beside %1: %2")
                    .arg(target, systemError(errno));
        return false;
    }
    temporaryPath_ = pattern;
    // The mode any new file of the person gets, as the umask says (the temporary file itself
    // starts private). Reading the umask means setting it; nothing else creates files then.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    buffer_.reserve(kBufferSize);
    return true;
}

// The digest and position count the bytes before they reach the disk; a block that does not fit is
// written directly after the buffer is flushed, e.g. 200 KiB buffered plus a 100 KiB write: the
// 200 KiB go out, then the 100 KiB unbuffered.
bool ArchiveOutput::write(const void* data, std::size_t size, QString& error) {
    const auto* bytes = static_cast<const char*>(data);
    digest_.add(bytes, size);
    position_ += size;
    if (buffer_.size() + size <= kBufferSize) {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return true;
    }
    return flush(error) && writeOut(bytes, size, error);
}

bool ArchiveOutput::flush(QString& error) {
    const bool written = writeOut(buffer_.data(), buffer_.size(), error);
    // Cleared even when the write failed.
    buffer_.clear();
    return written;
}

bool ArchiveOutput::writeOut(const char* data, std::size_t size, QString& error) {
    // Repeats until every byte is out, since write may take only part; an interrupted call is
    // retried.
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = QStringLiteral("zip error: could not write %1: %2")
                        .arg(target_, systemError(errno));
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool ArchiveOutput::commit(QString& error) {
    if (!flush(error)) {
        return false;
    }
    const int fd = fd_;
    // Set to -1 before close so the destructor never closes it again, even when close fails.
    fd_ = -1;
    if (::close(fd) != 0) {
        error =
            QStringLiteral("zip error: could not write %1: %2").arg(target_, systemError(errno));
        return false;
    }
    if (::rename(temporaryPath_.constData(), QFile::encodeName(target_).constData()) != 0) {
        error = QStringLiteral("zip error: could not rename the temporary file to %1: %2")
                    .arg(target_, systemError(errno));
        return false;
    }
    // An empty path keeps the destructor from unlinking anything once the rename has happened.
    temporaryPath_.clear();
    // Finished only after the rename succeeded, so md5_ stays empty after any failure.
    md5_ = digest_.finish();
    return true;
}

}  // namespace quillbox::archive_detail
