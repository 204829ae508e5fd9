/*
 * Loads DICOM files into the toolkit only after checkDicomFile accepts them, and writes them back
 * either to disk or into memory. A disk save runs in this order: PartFile creates a temporary file
 * beside the target, and CheckedOutputStream feeds the toolkit's output through CheckedConsumer,
 * which buffers it and records the first system error. After finish drains the stream, the file's
 * size on disk is compared with the bytes accepted, then the file is closed and renamed over the
 * target. The in-memory copy uses the same write call, with MemoryOutputStream collecting the
 * bytes in a QByteArray.
 */
#include "platform/DicomFileIo.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcvr.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/SessionError.h"
#include "platform/DicomFileCheck.h"

namespace quillbox {
namespace {

// Builds the error from the target and the system's text, and never returns. ENOSPC becomes
// kDiskFull and every other error becomes kPathFileAccessError.
[[noreturn]] void failFor(const QString& target, int systemError) {
    const QString text =
        target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(systemError));
    throw SessionFailure(
        makeError(systemError == ENOSPC ? errors::kDiskFull : errors::kPathFileAccessError, text));
}

// Writes what the toolkit hands over into a file descriptor through a buffer of its own,
// remembering the first failure with its system error instead of dropping it.
class CheckedConsumer : public DcmConsumer {
  public:
    explicit CheckedConsumer(int descriptor) : descriptor_(descriptor) {
        buffer_.reserve(kBufferSize);
    }

    OFBool good() const override { return error_ == 0; }
    OFCondition status() const override {
        return error_ == 0 ? EC_Normal
                           : makeOFCondition(OFM_dcmdata, 19, OF_error, std::strerror(error_));
    }
    OFBool isFlushed() const override { return buffer_.empty(); }
    // Once a write has failed this reports no room, so the toolkit stops handing over data.
    offile_off_t avail() const override { return error_ == 0 ? 0x7fffffff : 0; }

    offile_off_t write(const void* data, offile_off_t length) override {
        if (error_ != 0 || length <= 0) {
            return 0;
        }
        const char* bytes = static_cast<const char*>(data);
        // Flushing before appending keeps bytes in order. For example, with 200 KB buffered, a 100
        // KB chunk makes 300 KB, which is more than 256 KB, so the 200 KB go out first.
        if (buffer_.size() + size_t(length) > kBufferSize) {
            flush();
            if (error_ != 0) {
                return 0;
            }
        }
        // The buffer is empty here, so a chunk of at least the buffer's size is written straight
        // through without being copied.
        if (size_t(length) >= kBufferSize) {
            writeOut(bytes, size_t(length));
        } else {
            buffer_.insert(buffer_.end(), bytes, bytes + length);
        }
        if (error_ != 0) {
            return 0;
        }
        // Only bytes that were stored or buffered without error are counted. saveDicomFileWhole
        // compares this count with the file's size on disk.
        accepted_ += length;
        return length;
    }

    void flush() override {
        if (!buffer_.empty() && error_ == 0) {
            writeOut(buffer_.data(), buffer_.size());
        }
        // The buffer is cleared even after an error, so isFlushed turns true and finish's loop can
        // end; bytes that were not written are dropped.
        buffer_.clear();
    }

    int error() const { return error_; }
    qint64 accepted() const { return accepted_; }

  private:
    static constexpr size_t kBufferSize = 256 * 1024;

    void writeOut(const char* bytes, size_t length) {
        // Partial writes are continued from where they stopped, and an interrupted call is
        // retried.
        while (length > 0) {
            const ssize_t written = ::write(descriptor_, bytes, length);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // A write that stores nothing without an error means the same as ENOSPC.
                error_ = written < 0 ? errno : ENOSPC;
                return;
            }
            bytes += written;
            length -= size_t(written);
        }
    }

    int descriptor_;
    std::vector<char> buffer_;
    int error_ = 0;
    qint64 accepted_ = 0;
};

// The consumer must exist before the stream that points at it, and outlive it.
struct ConsumerHolder {
    explicit ConsumerHolder(int descriptor) : consumer(descriptor) {}
    CheckedConsumer consumer;
};

// Base classes are built in the order they are declared. The consumer therefore exists before
// DcmOutputStream takes its address, and it is destroyed after the stream.
class CheckedOutputStream : private ConsumerHolder, public DcmOutputStream {
  public:
    explicit CheckedOutputStream(int descriptor)
        : ConsumerHolder(descriptor), DcmOutputStream(&consumer) {}

    // Pushes everything out: through the compression filter, if any, then our own buffer.
    void finish() {
        // A compression filter may need several rounds; each round makes progress or fails.
        for (int round = 0; round < 64 && !isFlushed() && good(); ++round) {
            // There are at most 64 rounds, so a filter that never reports itself flushed cannot
            // loop forever. A failed stream also stops the loop.
            flush();
        }
        // Empties this consumer's own buffer last, once everything has left the compression
        // filter.
        consumer.flush();
    }
    const CheckedConsumer& checked() const { return consumer; }
};

// Collects what the toolkit writes in memory.
class MemoryConsumer : public DcmConsumer {
  public:
    OFBool good() const override { return OFTrue; }
    OFCondition status() const override { return EC_Normal; }
    OFBool isFlushed() const override { return OFTrue; }
    offile_off_t avail() const override { return 0x7fffffff; }
    offile_off_t write(const void* data, offile_off_t length) override {
        if (length > 0) {
            bytes.append(static_cast<const char*>(data), qsizetype(length));
        }
        return length;
    }
    void flush() override {}

    QByteArray bytes;
};

struct MemoryConsumerHolder {
    MemoryConsumer consumer;
};

class MemoryOutputStream : private MemoryConsumerHolder, public DcmOutputStream {
  public:
    MemoryOutputStream() : DcmOutputStream(&consumer) {}
    QByteArray finish() {
        for (int round = 0; round < 64 && !isFlushed() && good(); ++round) {
            flush();
        }
        // Moving the bytes out leaves the consumer empty, so finish hands over the data once.
        return std::move(consumer.bytes);
    }
};

// The temporary file beside the target; removed again unless it was renamed.
class PartFile {
  public:
    explicit PartFile(const QString& target) {
        // The temporary file sits in the target's folder, so the later rename stays on one file
        // system. The 5 passed to mkstemps is the length of ".part", the suffix after the six X's
        // it replaces.
        name_ = QFile::encodeName(target) + ".XXXXXX.part";
        descriptor_ = ::mkstemps(name_.data(), 5);
        if (descriptor_ < 0) {
            failFor(target, errno);
        }
    }
    // The temporary file is removed on every path that does not reach a successful rename,
    // including exceptions thrown by failFor.
    ~PartFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        if (!committed_) {
            ::unlink(name_.constData());
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    int descriptor() const { return descriptor_; }
    // Closes the file; the system's error when closing reports a failed write.
    int close() {
        const int result = ::close(descriptor_);
        // The descriptor is set to -1 even when close fails, so the destructor does not close it a
        // second time.
        descriptor_ = -1;
        return result == 0 ? 0 : errno;
    }
    int renameTo(const QString& target) {
        if (::rename(name_.constData(), QFile::encodeName(target).constData()) != 0) {
            return errno;
        }
        committed_ = true;
        return 0;
    }

  private:
    QByteArray name_;
    int descriptor_ = -1;
    bool committed_ = false;
};

}  // namespace

void loadDicomFile(DcmFileFormat& file, const QString& path) {
    const QFileInfo info(path);
    // exists() is false for a link that points nowhere. Such a link is let through here so that it
    // gets the "not a regular file" message instead of "not found".
    if (!info.exists() && !info.isSymLink()) {
        throw SessionFailure(makeError(errors::kFileNotFound, path));
    }
    if (!info.isFile()) {
        // Reading a named pipe would wait for a writer, a device would give whatever it holds.
        throw SessionFailure(makeError(
            errors::kPathFileAccessError,
            path + QStringLiteral(": not a regular file (a folder, a named pipe, a device or a "
                                  "link to nothing)")));
    }
    const DicomFileCheck check = checkDicomFile(path);
    if (!check.readable()) {
        throw SessionFailure(
            makeError(errors::kPathFileAccessError, path + QStringLiteral(": ") + check.reason));
    }
    static std::once_flag typedReading;
    // The toolkit flag is global, so call_once sets it a single time, even when several threads
    // load their first file at the same time.
    std::call_once(typedReading, [] { dcmEnableUnknownVRConversion.set(OFTrue); });
    const OFCondition status = file.loadFile(OFFilename(QFile::encodeName(path).constData()));
    if (status.bad() || file.getDataset() == nullptr) {
        throw SessionFailure(
            makeError(errors::kPathFileAccessError,
                      path + QStringLiteral(": ") + QString::fromLocal8Bit(status.text())));
    }
}

void saveDicomFileWhole(DcmFileFormat& file, const QString& target) {
    // A data set built in memory has no original syntax and is written as explicit little endian.
    E_TransferSyntax syntax = file.getDataset()->getOriginalXfer();
    if (syntax == EXS_Unknown) {
        syntax = EXS_LittleEndianExplicit;
    }
    PartFile part(target);
    qint64 written = 0;
    int systemError = 0;
    OFCondition status;
    {
        // The stream lives only inside this block, so it is destroyed before the descriptor is
        // examined and closed.
        CheckedOutputStream stream(part.descriptor());
        file.transferInit();
        status = file.write(stream, syntax, EET_UndefinedLength, nullptr, EGL_recalcGL,
                            EPD_noChange, 0, 0, 0, EWM_updateMeta);
        file.transferEnd();
        // Draining the stream happens before any error is read, so failures in the last buffered
        // bytes are caught too.
        stream.finish();
        systemError = stream.checked().error();
        written = stream.checked().accepted();
    }
    // The system error is checked before the toolkit's status, so a full disk is reported as
    // kDiskFull rather than as the toolkit's generic failure.
    if (systemError != 0) {
        failFor(target, systemError);
    }
    if (status.bad()) {
        throw SessionFailure(
            makeError(errors::kPathFileAccessError,
                      target + QStringLiteral(": ") + QString::fromLocal8Bit(status.text())));
    }
    struct stat info {};
    if (::fstat(part.descriptor(), &info) != 0) {
        failFor(target, errno);
    }
    // For example, if 10 MB were accepted without error but only 9 MB are on disk, this counts as
    // a full disk.
    if (info.st_size != written) {
        // Fewer bytes on disk than were written without an error: the disk took less.
        failFor(target, ENOSPC);
    }
    // Closing can report write errors that were deferred until then.
    if (const int closeError = part.close(); closeError != 0) {
        failFor(target, closeError);
    }
    // If the rename fails, PartFile's destructor removes the temporary file and the old target
    // stays untouched.
    if (const int renameError = part.renameTo(target); renameError != 0) {
        failFor(target, renameError);
    }
}

QByteArray dicomFileBytes(DcmFileFormat& file, const QString& name) {
    E_TransferSyntax syntax = file.getDataset()->getOriginalXfer();
    if (syntax == EXS_Unknown) {
        syntax = EXS_LittleEndianExplicit;
    }
    MemoryOutputStream stream;
    file.transferInit();
    const OFCondition status = file.write(stream, syntax, EET_UndefinedLength, nullptr,
                                          EGL_recalcGL, EPD_noChange, 0, 0, 0, EWM_updateMeta);
    file.transferEnd();
    // The bytes are collected before the status is checked; on failure they are discarded with the
    // exception.
    QByteArray bytes = stream.finish();
    if (status.bad()) {
        throw SessionFailure(
            makeError(errors::kPathFileAccessError,
                      name + QStringLiteral(": ") + QString::fromLocal8Bit(status.text())));
    }
    return bytes;
}

}  // namespace quillbox
