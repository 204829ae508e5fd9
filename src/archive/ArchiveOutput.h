#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "support/Digest.h"

namespace quillbox::archive_detail {

// A new archive on its way to its name: written to a temporary file beside it, renamed over
// the name only by commit(), and removed when the object goes without a commit, so that no
// half archive is ever found under the name. The MD5 of the bytes is taken as they are
// written, so nobody needs to read the archive again for it.
class ArchiveOutput {
  public:
    ArchiveOutput() = default;
    ~ArchiveOutput();
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    // Creates the temporary file in the folder of `target`; false with `error` set when it
    // cannot.
    bool open(const QString& target, QString& error);
    bool write(const void* data, std::size_t size, QString& error);
    bool write(const QByteArray& bytes, QString& error) {
        return write(bytes.constData(), static_cast<std::size_t>(bytes.size()), error);
    }
    // Bytes written so far: the offset the next byte will have in the archive.
    std::uint64_t position() const { return position_; }
    // Gives the archive its name. The MD5 (32 lower-case hexadecimal digits) is valid only
    // after a successful commit.
    bool commit(QString& error);
    const QString& md5() const { return md5_; }

  private:
    bool flush(QString& error);
    bool writeOut(const char* data, std::size_t size, QString& error);

    QString target_;
    QByteArray temporaryPath_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::uint64_t position_ = 0;
    Md5Stream digest_;
    QString md5_;
};

}  // namespace quillbox::archive_detail
