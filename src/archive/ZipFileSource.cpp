/*
 * Feeds one file from disk to libzip as a callback source, converting line ends on the fly unless
 * LineEnds::Keep is set. Libzip calls callback, which dispatches each command through handle. When
 * converting, stat first measures the converted size with a full separate pass, because conversion
 * changes the length libzip must know in advance. open resets the read state; read then either
 * passes bytes through or serves them from the pending_ buffer. Failures are reported to the
 * listener and kept in error_, which libzip fetches with ZIP_SOURCE_ERROR.
 */
#include "archive/ZipFileSource.h"

#include <algorithm>

namespace quillbox::archive_detail {
namespace {

constexpr qint64 kReadChunk = 64 * 1024;

}  // namespace

ZipFileSource::ZipFileSource(FileSourceListener& listener, int ordinal, const FileToAdd& file,
                             LineEnds ends)
    : listener_(listener),
      ordinal_(ordinal),
      path_(file.path),
      size_(file.size),
      modified_(file.modified),
      ends_(ends),
      converter_(ends) {
    // error_ must be initialised before any command, since ZIP_SOURCE_ERROR copies it out.
    zip_error_init(&error_);
}

ZipFileSource::~ZipFileSource() {
    zip_error_fini(&error_);
}

zip_int64_t ZipFileSource::callback(void* state, void* data, zip_uint64_t length,
                                    zip_source_cmd_t command) noexcept {
    auto* self = static_cast<ZipFileSource*>(state);
    try {
        // Exceptions must not cross libzip's C frames; they are handed to the listener, and the
        // command fails as cancelled.
        return self->handle(data, length, command);
    } catch (...) {
        self->listener_.handlerFailed(std::current_exception());
        zip_error_set(&self->error_, ZIP_ER_CANCELLED, 0);
        return -1;
    }
}

zip_int64_t ZipFileSource::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            // The -1 ends the list of supported commands.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_OPEN:
            return open();
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), static_cast<qint64>(length));
        case ZIP_SOURCE_CLOSE:
            file_.close();
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE:
            // Nothing is deleted on FREE; the object's lifetime stays with its owner.
            return 0;  // owned by the run
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

zip_int64_t ZipFileSource::stat(void* data, zip_uint64_t length) {
    auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
    if (stat == nullptr) {
        return -1;
    }
    // The converted size is measured once and cached in convertedSize_, so later stat calls skip
    // the extra pass.
    if (ends_ != LineEnds::Keep && !convertedSize_ && !measureConverted()) {
        return -1;
    }
    zip_stat_init(stat);
    stat->size = static_cast<zip_uint64_t>(convertedSize_.value_or(size_));
    stat->mtime = static_cast<time_t>(modified_);
    stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

zip_int64_t ZipFileSource::open() {
    file_.setFileName(path_);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return failOpen(file_.errorString());
    }
    // Clears leftover buffered output so that a reopened source starts from the file's first byte.
    pending_.clear();
    pendingOffset_ = 0;
    atEnd_ = false;
    listener_.entryOpened(ordinal_);
    return 0;
}

zip_int64_t ZipFileSource::read(char* data, qint64 length) {
    if (ends_ != LineEnds::Keep) {
        return readConverted(data, length);
    }
    // A pass-through read returning 0 is how libzip learns the file has ended.
    const qint64 got = file_.read(data, length);
    return got < 0 ? readError() : got;
}

zip_int64_t ZipFileSource::readConverted(char* data, qint64 length) {
    // Fills pending_ until it holds at least length unread bytes or the file is exhausted. The
    // already-consumed prefix is dropped before each append so the buffer does not keep growing;
    // for example, with length 100 and 30 unread bytes, chunks are read and converted until 100
    // are ready.
    while (pending_.size() - pendingOffset_ < length && !atEnd_) {
        if (pendingOffset_ > 0) {
            pending_.remove(0, pendingOffset_);
            pendingOffset_ = 0;
        }
        char chunk[kReadChunk];
        const qint64 got = file_.read(chunk, sizeof chunk);
        if (got < 0) {
            return readError();
        }
        if (got == 0) {
            // At end of file the converter flushes whatever it still holds, and no more reads are
            // attempted.
            converter_.finish(pending_);
            atEnd_ = true;
        } else {
            converter_.convert(chunk, got, pending_);
        }
    }
    // take falls short of length only once atEnd_ is set, and a take of 0 tells libzip the data
    // has ended.
    const qint64 take = std::min<qint64>(length, pending_.size() - pendingOffset_);
    std::copy_n(pending_.constData() + pendingOffset_, take, data);
    pendingOffset_ += take;
    return take;
}

zip_int64_t ZipFileSource::failOpen(const QString& reason) {
    listener_.readFailed(QStringLiteral("zip error: could not open %1: %2").arg(path_, reason));
    zip_error_set(&error_, ZIP_ER_OPEN, 0);
    return -1;
}

zip_int64_t ZipFileSource::readError() {
    listener_.readFailed(
        QStringLiteral("zip error: could not read %1: %2").arg(path_, file_.errorString()));
    zip_error_set(&error_, ZIP_ER_READ, 0);
    return -1;
}

bool ZipFileSource::measureConverted() {
    // A separate QFile and converter are used so that the streaming converter_ and file_ keep
    // their state.
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        failOpen(file.errorString());
        return false;
    }
    LineEndConverter converter(ends_);
    QByteArray out;
    qint64 total = 0;
    char chunk[kReadChunk];
    qint64 got = 0;
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
        out.clear();
        converter.convert(chunk, got, out);
        total += out.size();
    }
    out.clear();
    converter.finish(out);
    convertedSize_ = total + out.size();
    // A read error ends the loop with got below 0, which makes this return false.
    return got == 0;
}

}  // namespace quillbox::archive_detail
