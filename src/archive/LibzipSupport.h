#pragma once

#include <zip.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <optional>

#include "core/EventPump.h"

// What clsZip and clsUnzip share: one owner per libzip handle, libzip's texts, and the rules
// for message lines and answers. Not part of the archive classes' public face.
namespace quillbox::archive_detail {

struct ZipDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
// An open archive. A successful zip_close frees it: release() the handle then.
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipSourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
// A source not yet handed to the archive (zip_file_add takes ownership on success).
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFree>;

struct ZipFileClose {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

// libzip's own text for one of its error codes (and the system's, where it adds one).
QString libzipErrorText(int zipError, int systemError = 0);
QString libzipErrorText(zip_error_t* error);

// The name Info-ZIP's listing gives a compression method.
QString methodName(zip_uint16_t method);

// Whether an entry is encrypted, as far as its stat says.
bool entryEncrypted(const zip_stat_t& stat);

// Opens an archive; on failure returns null and sets `zipError` to libzip's code.
ZipHandle openArchive(const QString& path, int flags, int& zipError);

// A message line as the person gets it: texts shorter than two characters are dropped,
// overlong ones cut to `maxLength` - 1 characters, the text is cut at a NUL, and every "/"
// after the first character becomes "\" (the separator every message line shows).
std::optional<QString> progressLine(const QString& raw, int maxLength);

// Removes leading and trailing spaces only: tabs and line ends in an answer are kept.
QString trimSpaces(const QString& text);

// The password as the archive holds it: Windows-1252 bytes, at most `maxBytes` of them.
QByteArray passwordBytes(const QString& password, int maxBytes);

// Pumps the window's events at most every `intervalMs` when there is a window to pump.
class OptionalPump {
  public:
    explicit OptionalPump(UserInteraction* ui, int intervalMs = 20) {
        if (ui != nullptr) {
            pump_.emplace(*ui, intervalMs);
        }
    }
    void pumpIfDue() {
        if (pump_) {
            pump_->pumpIfDue();
        }
    }

  private:
    std::optional<EventPump> pump_;
};

// Marks an object as running for the life of a run, so that a second run started from one
// of its event handlers is refused instead of corrupting the first.
class RunGuard {
  public:
    explicit RunGuard(bool& running) : running_(running), acquired_(!running) { running_ = true; }
    ~RunGuard() {
        if (acquired_) {
            running_ = false;
        }
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    bool acquired() const { return acquired_; }

  private:
    bool& running_;
    bool acquired_;
};

}  // namespace quillbox::archive_detail
