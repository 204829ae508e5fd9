#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "archive/ArchiveOutput.h"
#include "archive/PackPipeline.h"
#include "archive/ZipRecords.h"
#include "archive/ZipRun.h"

namespace quillbox::archive_detail {

// Writes a new archive: the entries are packed on worker threads (PackPipeline) and written
// here, on the run's thread, in entry order, with the window's events pumped while it waits.
// Nothing is found under the archive's name until the archive is complete; a failure, a
// cancel or an exception removes the temporary file and stops the workers.
class NewArchiveWriter {
  public:
    explicit NewArchiveWriter(ZipRun& run);
    NewArchiveWriter(const NewArchiveWriter&) = delete;
    NewArchiveWriter& operator=(const NewArchiveWriter&) = delete;

    qint32 write(const std::vector<PlannedEntry>& entries, const QByteArray& password,
                 const std::optional<QByteArray>& comment);
    // Valid after a write that returned zipcodes::kOk.
    const QString& md5() const { return output_.md5(); }
    qint64 size() const { return static_cast<qint64>(output_.position()); }

  private:
    std::vector<PackJob> jobsFor(const std::vector<PlannedEntry>& entries) const;
    qint32 writeFolders(const QString& entryName);
    qint32 writeEntry(PackPipeline& pipeline, std::size_t ordinal, const FileToAdd& file,
                      const PackJob& job, bool encrypted);
    qint32 writePiece(const Piece& piece);
    qint32 writeDirectory(const std::optional<QByteArray>& comment);
    qint32 writeBytes(const QByteArray& bytes);
    qint32 failedEntry(const PackedEntry& outcome);
    void reportSizes();

    ZipRun& run_;
    Zip64Rule zip64_;
    ArchiveOutput output_;
    std::vector<EntryRecord> records_;
    QSet<QByteArray> folders_;
};

}  // namespace quillbox::archive_detail
