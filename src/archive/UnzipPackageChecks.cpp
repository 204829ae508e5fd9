// The checks of a whole package before the first entry is written: its layout, the methods
// of its entries and the room they need. A package that fails one is not begun.
#include <QSet>
#include <algorithm>
#include <limits>

#include "archive/UnzipRun.h"
#include "archive/ZipLayout.h"
#include "support/PrintableText.h"

namespace quillbox {

using namespace archive_detail;

namespace {

// Left free by every package, for the log lines of the run and what follows it.
constexpr quint64 kKeptFreeBytes = 1024 * 1024;
constexpr quint64 kKeptFreeFiles = 16;

// Why libzip's reading of the directory differs from the one the checks made, if it does:
// the checks would then have vouched for bytes that are not the ones unpacked.
std::optional<QString> readDifferently(zip_t* archive, const ZipLayout& layout) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<std::size_t>(count) != layout.names.size()) {
        return QStringLiteral("its directory holds %1 entries, and the unpacking would see %2")
            .arg(layout.names.size())
            .arg(count);
    }
    for (std::size_t i = 0; i < layout.names.size(); ++i) {
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        zip_stat_t stat;
        if (raw == nullptr || QByteArray(raw) != layout.names[i] ||
            zip_stat_index(archive, i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0 ||
            stat.comp_size != layout.storedSizes[i]) {
            return QStringLiteral("entry %1 of its directory reads differently for the unpacking")
                .arg(i + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> UnzipRun::shortOfRoom(zip_t* archive, const std::vector<Wanted>& wanted,
                                             const ConfinedFolder::Room& room) const {
    // Every file takes whole blocks and an inode, every folder too: a package of many tiny
    // files fills a disk long before its bytes do.
    const auto blocks = [&room](quint64 size) {
        const auto block = static_cast<quint64>(room.blockSize);
        return size / block + (size % block != 0 ? 1 : 0);
    };
    quint64 neededBlocks = 0;
    quint64 neededFiles = 0;
    QSet<QString> folders;
    for (const Wanted& w : wanted) {
        ++neededFiles;
        folders.insert(w.normalized.section(u'/', 0, -2));
        zip_stat_t stat;
        if (zip_stat_index(archive, w.index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            neededBlocks +=
                std::min<quint64>(blocks(stat.size), std::numeric_limits<quint32>::max());
        }
    }
    neededBlocks += static_cast<quint64>(folders.size());
    neededFiles += static_cast<quint64>(folders.size());
    const quint64 neededBytes = neededBlocks * static_cast<quint64>(room.blockSize);
    // What stays free afterwards: the logs of this run are written to the same disk.
    const bool bytesShort =
        room.bytes >= 0 && neededBytes + kKeptFreeBytes > static_cast<quint64>(room.bytes);
    const bool filesShort =
        room.files >= 0 && neededFiles + kKeptFreeFiles > static_cast<quint64>(room.files);
    if (!bytesShort && !filesShort) {
        return std::nullopt;
    }
    return QStringLiteral(
               "%1 bytes in %2 files and folders needed, %3 bytes and %4 files free, "
               "of which %5 bytes and %6 files are kept for the logs")
        .arg(neededBytes)
        .arg(neededFiles)
        .arg(room.bytes)
        .arg(room.files)
        .arg(kKeptFreeBytes)
        .arg(kKeptFreeFiles);
}

bool UnzipRun::packageFits(zip_t* archive, const std::vector<Wanted>& wanted,
                           const ConfinedFolder* folder) {
    ZipLayout layout = readZipLayout(unzip_.zipFile_);
    if (!layout.problem) {
        layout.problem = readDifferently(archive, layout);
    }
    if (layout.problem) {
        report(Line::Failure,
               QStringLiteral("error: %1 is damaged or hostile: %2; nothing was extracted")
                   .arg(unzip_.zipFile_, *layout.problem));
        return false;
    }
    dataOffsets_ = std::move(layout.dataOffsets);
    if (!methodsReadable(archive, wanted)) {
        return false;
    }
    if (folder == nullptr) {
        return true;
    }
    // Checked before the first byte: a package that cannot fit (a few kilobytes that
    // inflate to gigabytes, say) must not fill the disk and then fail.
    if (const std::optional<QString> shortage = shortOfRoom(archive, wanted, folder->room())) {
        run_.outOfSpace = true;
        report(Line::Failure, QStringLiteral("error: not enough disk space to unpack %1: %2")
                                  .arg(unzip_.zipFile_, *shortage));
        return false;
    }
    return true;
}

bool UnzipRun::methodsReadable(zip_t* archive, const std::vector<Wanted>& wanted) {
    for (const Wanted& w : wanted) {
        zip_stat_t stat;
        if (w.normalized.endsWith(u'/') || zip_stat_index(archive, w.index, 0, &stat) != 0) {
            continue;
        }
        QString unreadable;
        if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
            zip_compression_method_supported(stat.comp_method, 0) == 0) {
            unreadable = QStringLiteral("is packed with %1").arg(methodName(stat.comp_method));
        } else if (entryEncrypted(stat) &&
                   zip_encryption_method_supported(stat.encryption_method, 0) == 0) {
            unreadable = QStringLiteral("is encrypted with method %1").arg(stat.encryption_method);
        }
        if (!unreadable.isEmpty()) {
            // All or nothing: a package half unpacked would look like a whole study.
            report(Line::Failure, QStringLiteral("error: entry \"%1\" %2, which this program "
                                                 "cannot read; nothing was extracted")
                                      .arg(printableText(w.normalized), unreadable));
            return false;
        }
    }
    return true;
}

}  // namespace quillbox
