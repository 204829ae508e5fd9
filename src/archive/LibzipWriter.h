#pragma once

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "archive/LibzipSupport.h"
#include "archive/ZipFileSource.h"
#include "archive/ZipRun.h"

namespace quillbox::archive_detail {

// Changes an archive in place through libzip: adds or replaces entries, or removes them. libzip
// writes a temporary archive and renames it over the old one only when it is complete, so a
// failed or cancelled run leaves the old archive as it was.
//
// Whatever an event handler or the window's pump throws inside a libzip callback is kept,
// libzip is told to stop, and the exception is rethrown once libzip has returned.
class LibzipWriter : private FileSourceListener {
  public:
    explicit LibzipWriter(ZipRun& run) : run_(run) {}
    LibzipWriter(const LibzipWriter&) = delete;
    LibzipWriter& operator=(const LibzipWriter&) = delete;

    // Writes `entries` (in this order) into `archive`, which the call closes or discards. The
    // password is wiped once libzip holds it.
    qint32 write(ZipHandle archive, const std::vector<PlannedEntry>& entries, QByteArray& password,
                 const std::optional<QByteArray>& comment);
    // Removes the entries of the run's archive whose names match one of `specs` (wildcards
    // allowed); true when every spec matched and the archive was rewritten.
    bool removeMatching(const QStringList& specs);

  private:
    struct Removal {
        bool allMatched = false;
        bool anyDeleted = false;
    };
    Removal deleteMatching(zip_t* archive, const QStringList& specs);
    qint32 addFolders(zip_t* archive, const QString& entryName);
    qint32 addFile(zip_t* archive, int ordinal, const FileToAdd& file, const QByteArray& password);
    qint32 libzipFailure(zip_t* archive, const QString& what);
    // Closes the archive; on failure the code, after rethrowing a handler's exception.
    std::optional<int> close(ZipHandle& archive, int& systemError);
    // The sizes libzip wrote, known only once the archive is closed (verbose level only).
    void reportSizes(const std::vector<PlannedEntry>& entries);

    void entryOpened(int ordinal) override;
    void readFailed(const QString& text) override;
    void handlerFailed(std::exception_ptr failure) override;
    static void progressCallback(zip_t* archive, double done, void* state) noexcept;
    static int cancelCallback(zip_t* archive, void* state) noexcept;

    ZipRun& run_;
    std::exception_ptr handlerFailure_;
    QString readFailure_;
    // Every archive handle of the writer is gone before these are.
    std::vector<std::unique_ptr<ZipFileSource>> sources_;
};

}  // namespace quillbox::archive_detail
