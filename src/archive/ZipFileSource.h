#pragma once

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <exception>
#include <optional>

#include "archive/LineEnds.h"
#include "archive/ZipSpecs.h"

namespace quillbox::archive_detail {

// What a file source tells the run it belongs to. Called inside libzip, on the run's thread.
class FileSourceListener {
  public:
    virtual void entryOpened(int ordinal) = 0;
    virtual void readFailed(const QString& text) = 0;
    // Whatever the source's own code threw: the run rethrows it once libzip has returned.
    virtual void handlerFailed(std::exception_ptr failure) = 0;

  protected:
    ~FileSourceListener() = default;
};

// A libzip source that reads one file only when libzip asks for it during zip_close, so the
// files are never held in memory. The run owns it (libzip's free command does not delete it)
// and must keep it alive until the archive handle that reads it is gone.
class ZipFileSource {
  public:
    ZipFileSource(FileSourceListener& listener, int ordinal, const FileToAdd& file, LineEnds ends);
    ~ZipFileSource();
    ZipFileSource(const ZipFileSource&) = delete;
    ZipFileSource& operator=(const ZipFileSource&) = delete;

    // For zip_source_function, with this object as its state.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) noexcept;

  private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t stat(void* data, zip_uint64_t length);
    zip_int64_t open();
    zip_int64_t read(char* data, qint64 length);
    zip_int64_t readConverted(char* data, qint64 length);
    zip_int64_t failOpen(const QString& reason);
    zip_int64_t readError();
    // The size after conversion, which libzip wants before it reads.
    bool measureConverted();

    FileSourceListener& listener_;
    int ordinal_;
    QString path_;
    qint64 size_;
    qint64 modified_;
    LineEnds ends_;
    LineEndConverter converter_;
    std::optional<qint64> convertedSize_;
    QFile file_;
    QByteArray pending_;
    qint64 pendingOffset_ = 0;
    bool atEnd_ = false;
    zip_error_t error_;
};

}  // namespace quillbox::archive_detail
