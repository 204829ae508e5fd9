/*
 * Writes a new archive straight to its file, without libzip. jobsFor turns the planned entries
 * into jobs for a PackPipeline; write then takes each entry's results in order and writes its
 * local header, its pieces and, for a streamed entry, a data descriptor, keeping an EntryRecord
 * for every entry and folder. After the last entry the central directory and end records are built
 * from those records and output_ is committed. The window is pumped while waiting and writing, and
 * a stop is checked before each entry.
 */
#include "archive/NewArchiveWriter.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>

namespace quillbox::archive_detail {
namespace {

// How long the writer waits for a worker before it lets the window in again; the pump itself
// runs at most every 20 ms.
constexpr std::chrono::milliseconds kWaitStep{5};
// A piece is written in slices of this size, with the pump between them.
constexpr std::size_t kWriteSlice = 1 << 20;

}  // namespace

NewArchiveWriter::NewArchiveWriter(ZipRun& run) : run_(run) {
    // The same zip64From threshold decides both the jobs' descriptor sizes and the central
    // directory.
    zip64_.zip64From = run.zip().packing().zip64From;
}

std::vector<PackJob> NewArchiveWriter::jobsFor(const std::vector<PlannedEntry>& entries) const {
    const clsZip::Packing& packing = run_.zip().packing();
    std::vector<PackJob> jobs;
    jobs.reserve(entries.size());
    for (const PlannedEntry& entry : entries) {
        const FileToAdd& file = *entry.file;
        PackJob job;
        job.path = file.path;
        job.size = file.size;
        job.ends = run_.lineEnds();
        // Only the DOS time is taken from a record built for the file's modification time.
        job.dosTime = fileRecord(QByteArray(), file.modified).dosTime;
        // A file larger than wholeEntryBytes is packed in pieces; one of exactly that size is
        // packed whole.
        job.streamed = file.size > packing.wholeEntryBytes;
        // Deflate adds a little to data it cannot shrink; the margin keeps such a file below
        // the limit it was judged by.
        const auto largest = static_cast<std::uint64_t>(file.size) +
                             static_cast<std::uint64_t>(file.size) / 64 + 4096;
        // For a file of 6400 bytes, largest is 6400 + 100 + 4096 = 10596. Only streamed entries
        // make this choice; a whole entry's sizes are in its header.
        job.zip64 = job.streamed && zip64_.needs(largest);
        jobs.push_back(job);
    }
    return jobs;
}

qint32 NewArchiveWriter::writeBytes(const QByteArray& bytes) {
    QString error;
    return output_.write(bytes, error) ? zipcodes::kOk : run_.fail(zipcodes::kWrite, error);
}

qint32 NewArchiveWriter::writePiece(const Piece& piece) {
    QString error;
    // A 2.5 MiB piece is written as 1 MiB, 1 MiB and 0.5 MiB, with the pump run after each slice.
    for (std::size_t done = 0; done < piece.size; done += kWriteSlice) {
        if (!output_.write(piece.data.get() + done, std::min(kWriteSlice, piece.size - done),
                           error)) {
            return run_.fail(zipcodes::kWrite, error);
        }
        run_.pumpIfDue();
    }
    return zipcodes::kOk;
}

qint32 NewArchiveWriter::writeFolders(const QString& entryName) {
    const QStringList parts = entryName.split(u'/');
    QString folder;
    for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
        folder += parts[p] + u'/';
        const QByteArray name = folder.toUtf8();
        // folders_ holds every folder written to this archive, so each is written once however
        // many files share it.
        if (folders_.contains(name)) {
            continue;
        }
        folders_.insert(name);
        // A folder gets only a local header, stamped with the current time, and no data.
        EntryRecord record = folderRecord(name, QDateTime::currentSecsSinceEpoch());
        record.offset = output_.position();
        if (const qint32 code = writeBytes(localHeader(record)); code != zipcodes::kOk) {
            return code;
        }
        records_.push_back(record);
        run_.report(ZipRun::Line::Info, QStringLiteral("  adding: ") + folder);
    }
    return zipcodes::kOk;
}

qint32 NewArchiveWriter::failedEntry(const PackedEntry& outcome) {
    // Out of memory becomes kMemory; any other packing failure is reported as a read error.
    return run_.fail(outcome.outOfMemory ? zipcodes::kMemory : zipcodes::kRead, outcome.failure);
}

qint32 NewArchiveWriter::writeEntry(PackPipeline& pipeline, std::size_t ordinal,
                                    const FileToAdd& file, const PackJob& job, bool encrypted) {
    EntryRecord record = fileRecord(file.entryName.toUtf8(), file.modified);
    // The offset is taken before anything of the entry is written, so the central record points at
    // its local header.
    record.offset = output_.position();
    record.flags |= encrypted ? zipflags::kEncrypted : 0;
    record.flags |= job.streamed ? zipflags::kSizesFollow : 0;
    record.zip64Local = job.zip64;
    record.aes = encrypted && run_.zip().Cipher() == ZipCipher::Aes256;
    // An entry in pieces announces itself at once and gives its CRC and sizes after its data;
    // one packed whole comes with them, so its header can hold them.
    bool headerWritten = false;
    for (;;) {
        Piece piece;
        PackedEntry outcome;
        // next() waits at most kWaitStep; Pending means nothing is ready yet, so the window is
        // pumped and the wait repeats.
        const PackPipeline::Next next = pipeline.next(ordinal, piece, outcome, kWaitStep);
        if (next == PackPipeline::Next::Pending) {
            run_.pumpIfDue();
            continue;
        }
        if (!outcome.failure.isEmpty()) {
            return failedEntry(outcome);
        }
        // The header goes out on the first answer that is not Pending, so an entry that yields no
        // piece, such as an empty file, still gets one.
        if (!headerWritten) {
            if (!job.streamed) {
                record.method = outcome.stored ? zipmethod::kStored : zipmethod::kDeflated;
                // An AES entry records a CRC of 0.
                record.crc = record.aes ? 0 : outcome.crc;
                record.size = outcome.size;
                record.compressedSize = outcome.compressedSize;
            }
            if (const qint32 code = writeBytes(localHeader(record)); code != zipcodes::kOk) {
                return code;
            }
            headerWritten = true;
        }
        if (next == PackPipeline::Next::Piece) {
            if (const qint32 code = writePiece(piece); code != zipcodes::kOk) {
                return code;
            }
            continue;
        }
        // Any answer other than Pending or Piece ends the entry; a streamed one now writes its CRC
        // and sizes in a data descriptor.
        if (job.streamed) {
            record.crc = record.aes ? 0 : outcome.crc;
            record.size = outcome.size;
            record.compressedSize = outcome.compressedSize;
            if (const qint32 code = writeBytes(dataDescriptor(record)); code != zipcodes::kOk) {
                return code;
            }
        }
        break;
    }
    // Reached only once the entry is written in full; a failed entry returns before finishEntry.
    pipeline.finishEntry(ordinal);
    records_.push_back(record);
    return zipcodes::kOk;
}

qint32 NewArchiveWriter::writeDirectory(const std::optional<QByteArray>& comment) {
    const std::uint64_t directoryOffset = output_.position();
    for (const EntryRecord& record : records_) {
        if (const qint32 code = writeBytes(centralRecord(record, zip64_)); code != zipcodes::kOk) {
            return code;
        }
    }
    // The directory size is the span written since directoryOffset.
    const std::uint64_t directorySize = output_.position() - directoryOffset;
    // An absent comment is written as an empty one.
    return writeBytes(endRecords(records_.size(), directoryOffset, directorySize,
                                 comment.value_or(QByteArray()), zip64_));
}

qint32 NewArchiveWriter::write(const std::vector<PlannedEntry>& entries, const QByteArray& password,
                               const std::optional<QByteArray>& comment) {
    const QString zipFile = run_.zip().ZipFile();
    QString error;
    if (!output_.open(zipFile, error)) {
        return run_.fail(zipcodes::kTemp, error);
    }
    const std::vector<PackJob> jobs = jobsFor(entries);
    const clsZip::Packing& packing = run_.zip().packing();
    PackPipeline::Settings settings;
    // A thread count of 0 or less means QThread::idealThreadCount() threads.
    settings.threads = packing.threads > 0 ? packing.threads : QThread::idealThreadCount();
    settings.inFlightBytes = static_cast<std::size_t>(packing.inFlightBytes);
    settings.packer.pieceBytes = static_cast<std::size_t>(packing.pieceBytes);
    settings.packer.content = packing.content;
    settings.cipher = run_.zip().Cipher();
    PackPipeline pipeline(jobs, password, settings);

    const bool folderEntries = run_.zip().StoreDirectories() && run_.zip().StoreFolderNames();
    for (std::size_t ordinal = 0; ordinal < entries.size(); ++ordinal) {
        const FileToAdd& file = *entries[ordinal].file;
        if (folderEntries) {
            if (const qint32 code = writeFolders(file.entryName); code != zipcodes::kOk) {
                return code;
            }
        }
        run_.startEntry(static_cast<int>(ordinal));
        // Checked before each entry and after its folders; this return, like every early return,
        // skips the commit below.
        if (run_.stopRequested()) {
            return run_.fail(
                zipcodes::kAbort,
                QStringLiteral("zip: cancelled; nothing was written to %1").arg(zipFile));
        }
        // Every entry is encrypted when the password is not empty, and none when it is.
        const qint32 code = writeEntry(pipeline, ordinal, file, jobs[ordinal], !password.isEmpty());
        if (code != zipcodes::kOk) {
            return code;
        }
    }
    if (const qint32 code = writeDirectory(comment); code != zipcodes::kOk) {
        return code;
    }
    if (!output_.commit(error)) {
        return run_.fail(zipcodes::kWrite, error);
    }
    if (run_.zip().MessageLevel() == 0) {
        reportSizes();
    }
    return zipcodes::kOk;
}

void NewArchiveWriter::reportSizes() {
    std::vector<ZipRun::PackedSize> sizes;
    // Sizes come from the records kept while writing, so the archive is not read back.
    for (const EntryRecord& record : records_) {
        if (!record.name.endsWith('/')) {  // folder entries have no size to tell
            sizes.push_back({QString::fromUtf8(record.name), qint64(record.size),
                             qint64(record.compressedSize)});
        }
    }
    run_.reportPackedSizes(sizes);
}

}  // namespace quillbox::archive_detail
