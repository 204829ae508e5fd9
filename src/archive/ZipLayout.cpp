#include "archive/ZipLayout.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <vector>

#include "support/PrintableText.h"

namespace quillbox::archive_detail {
namespace {

constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kMaxCommentSize = 0xFFFF;
constexpr qint64 kLocalHeaderSize = 30;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kZip64LocatorSize = 20;
constexpr qint64 kZip64RecordHead = 12;  // signature and size field, which the size leaves out
// Where zip readers look for the end record: the record, the longest comment and the Zip64
// locator before it. A second signature anywhere in here may be the one another reader takes.
constexpr qint64 kEndSearch = kEndRecordSize + kMaxCommentSize + kZip64LocatorSize;
// A data descriptor: CRC and sizes of 4 or 8 bytes, with or without its signature.
constexpr quint64 kDescriptorSizes[] = {12, 16, 20, 24};
constexpr quint32 kFull32 = 0xFFFFFFFFu;
// Far beyond the directory of any package of ours (a million entries take about 80 MB).
constexpr quint64 kMaxDirectorySize = 256ULL * 1024 * 1024;

quint64 little(const QByteArray& bytes, qint64 at, int size) {
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<uchar>(bytes[at + i]);
    }
    return value;
}

struct Directory {
    quint64 offset = 0;
    quint64 size = 0;
    quint64 count = 0;     // entries, as the end record counts them
    quint64 closesAt = 0;  // where the directory must end: its Zip64 record, else the end record
};

struct Entry {
    QByteArray name;
    quint16 method = 0;
    quint64 compressedSize = 0;
    quint64 offset = 0;
    quint64 data = 0;        // first byte of its data
    quint64 end = 0;         // first byte after its data
    bool described = false;  // a data descriptor follows its data
    bool disagrees = false;  // its local header names another file or method
};

// A damaged or hostile layout, with its reason.
struct Refusal {
    QString reason;
};

QByteArray readAt(QFile& file, quint64 offset, qint64 size) {
    if (!file.seek(static_cast<qint64>(offset))) {
        throw Refusal{QStringLiteral("a header lies beyond the end of the file")};
    }
    QByteArray bytes = file.read(size);
    if (bytes.size() != size) {
        throw Refusal{QStringLiteral("a header lies beyond the end of the file")};
    }
    return bytes;
}

// The directory as the Zip64 end record names it, for the end record at `endAt`.
Directory findZip64Directory(QFile& file, quint64 endAt) {
    if (endAt < static_cast<quint64>(kZip64LocatorSize)) {
        throw Refusal{QStringLiteral("no Zip64 end of central directory")};
    }
    const quint64 locatorAt = endAt - kZip64LocatorSize;
    const QByteArray locator = readAt(file, locatorAt, kZip64LocatorSize);
    if (!locator.startsWith(QByteArrayLiteral("PK\x06\x07"))) {
        throw Refusal{QStringLiteral("no Zip64 end of central directory")};
    }
    const quint64 recordAt = little(locator, 8, 8);
    const QByteArray record = readAt(file, recordAt, 56);
    if (!record.startsWith(QByteArrayLiteral("PK\x06\x06"))) {
        throw Refusal{QStringLiteral("no Zip64 end of central directory")};
    }
    const quint64 recordSize = little(record, 4, 8);
    if (recordAt > locatorAt || recordSize != locatorAt - recordAt - kZip64RecordHead) {
        throw Refusal{
            QStringLiteral("the Zip64 end of central directory does not reach its "
                           "locator")};
    }
    return Directory{little(record, 48, 8), little(record, 40, 8), little(record, 32, 8), recordAt};
}

// Whether the end-record signature at `at` of `tail` (which starts at `tailStart` of the
// file) could be taken for an end record by some reader: whole, and naming a directory that
// lies before it and begins with a central header (or an empty one), or one of Zip64. The
// four signature bytes turn up by chance in about one package in 65,000 whose last 64 KiB
// are encrypted or compressed; only such a record, not the bytes alone, offers a second
// reading.
bool namesADirectory(QFile& file, const QByteArray& tail, qsizetype at, quint64 tailStart) {
    if (at + kEndRecordSize > tail.size()) {
        return false;
    }
    const quint64 count = little(tail, at + 10, 2);
    const quint64 size = little(tail, at + 12, 4);
    const quint64 offset = little(tail, at + 16, 4);
    if (offset == kFull32 || size == kFull32 || count == 0xFFFF) {
        return true;
    }
    const quint64 recordAt = tailStart + static_cast<quint64>(at);
    if (offset > recordAt || size > recordAt - offset) {
        return false;
    }
    if (count == 0) {
        return size == 0;
    }
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(4) == QByteArrayLiteral("PK\x01\x02");
}

// Refuses a tail that holds, before its last end-record signature, another end record some
// reader could take: the package would then mean two things.
void refuseASecondEndRecord(QFile& file, const QByteArray& tail, qsizetype last,
                            quint64 tailStart) {
    const QByteArray signature = QByteArrayLiteral("PK\x05\x06");
    for (qsizetype at = tail.indexOf(signature); at >= 0 && at < last;
         at = tail.indexOf(signature, at + 1)) {
        if (namesADirectory(file, tail, at, tailStart)) {
            throw Refusal{
                QStringLiteral("more than one end of central directory record, so the "
                               "package could be read two ways")};
        }
    }
}

// The single end record at the very end of the file, and the directory it names.
Directory findDirectory(QFile& file) {
    const qint64 size = file.size();
    const qint64 tailSize = std::min(size, kEndSearch);
    const quint64 tailStart = static_cast<quint64>(size - tailSize);
    const QByteArray tail = readAt(file, tailStart, tailSize);
    const qsizetype end = tail.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end > 0) {
        refuseASecondEndRecord(file, tail, end, tailStart);
    }
    if (end < 0 || end + kEndRecordSize > tail.size()) {
        throw Refusal{QStringLiteral("no end of central directory")};
    }
    if (end + kEndRecordSize + static_cast<qint64>(little(tail, end + 20, 2)) != tail.size()) {
        throw Refusal{
            QStringLiteral("the end of central directory record does not close the "
                           "file")};
    }
    const quint64 endAt = static_cast<quint64>(size - tailSize + end);
    Directory directory{little(tail, end + 16, 4), little(tail, end + 12, 4),
                        little(tail, end + 10, 2), endAt};
    // Some writers add the Zip64 records even when every number fits; readers then take
    // the Zip64 ones, and so must the checks.
    const bool zip64Located = end >= kZip64LocatorSize && tail.mid(end - kZip64LocatorSize, 4) ==
                                                              QByteArrayLiteral("PK\x06\x07");
    if (zip64Located || directory.offset == kFull32 || directory.size == kFull32 ||
        directory.count == 0xFFFF) {
        directory = findZip64Directory(file, endAt);
    }
    if (directory.offset > directory.closesAt ||
        directory.size > directory.closesAt - directory.offset) {
        throw Refusal{QStringLiteral("the central directory runs past its end record")};
    }
    if (directory.offset + directory.size != directory.closesAt) {
        throw Refusal{
            QStringLiteral("bytes that belong to no record lie between the central "
                           "directory and its end record")};
    }
    if (directory.size > kMaxDirectorySize) {
        throw Refusal{QStringLiteral("the central directory is larger than any package's")};
    }
    return directory;
}

// The sizes and offset a Zip64 extra field holds for the values that did not fit.
void applyZip64(Entry& entry, const QByteArray& extra, bool sizeFull, bool compressedFull,
                bool offsetFull) {
    for (qint64 at = 0; at + 4 <= extra.size();) {
        const auto id = little(extra, at, 2);
        const auto length = static_cast<qint64>(little(extra, at + 2, 2));
        if (at + 4 + length > extra.size()) {
            return;
        }
        if (id == 0x0001) {
            qint64 field = at + 4;
            const auto take = [&](bool wanted, quint64& value) {
                if (wanted && field + 8 <= at + 4 + length) {
                    value = little(extra, field, 8);
                    field += 8;
                }
            };
            quint64 ignoredSize = 0;
            take(sizeFull, ignoredSize);
            take(compressedFull, entry.compressedSize);
            take(offsetFull, entry.offset);
            return;
        }
        at += 4 + length;
    }
}

std::vector<Entry> readDirectory(QFile& file, const Directory& directory) {
    const QByteArray bytes = readAt(file, directory.offset, static_cast<qint64>(directory.size));
    std::vector<Entry> entries;
    for (qint64 at = 0; at < bytes.size();) {
        if (bytes.mid(at, 4) != "PK\x01\x02") {
            throw Refusal{QStringLiteral("the central directory holds bytes that are no entry")};
        }
        if (at + kCentralHeaderSize > bytes.size()) {
            throw Refusal{QStringLiteral("the central directory is cut short")};
        }
        const auto nameSize = static_cast<qint64>(little(bytes, at + 28, 2));
        const auto extraSize = static_cast<qint64>(little(bytes, at + 30, 2));
        const auto commentSize = static_cast<qint64>(little(bytes, at + 32, 2));
        const qint64 next = at + kCentralHeaderSize + nameSize + extraSize + commentSize;
        if (next > bytes.size()) {
            throw Refusal{QStringLiteral("the central directory is cut short")};
        }
        Entry entry;
        entry.described = (little(bytes, at + 8, 2) & 0x0008) != 0;
        entry.method = static_cast<quint16>(little(bytes, at + 10, 2));
        entry.compressedSize = little(bytes, at + 20, 4);
        entry.offset = little(bytes, at + 42, 4);
        entry.name = bytes.mid(at + kCentralHeaderSize, nameSize);
        applyZip64(entry, bytes.mid(at + kCentralHeaderSize + nameSize, extraSize),
                   little(bytes, at + 24, 4) == kFull32, entry.compressedSize == kFull32,
                   entry.offset == kFull32);
        entries.push_back(entry);
        at = next;
    }
    if (entries.size() != directory.count) {
        throw Refusal{QStringLiteral("the end record counts %1 entries, the central directory "
                                     "holds %2")
                          .arg(directory.count)
                          .arg(entries.size())};
    }
    return entries;
}

QString quoted(const QByteArray& name) {
    return u'"' + printableText(QString::fromUtf8(name)) + u'"';
}

// Reads the local header of `entry`: where its data ends and whether it agrees with the
// central directory.
void readLocalHeader(QFile& file, Entry& entry) {
    const QByteArray header = readAt(file, entry.offset, kLocalHeaderSize);
    if (!header.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
        throw Refusal{QStringLiteral("entry %1 points to no local header").arg(quoted(entry.name))};
    }
    const auto nameSize = static_cast<qint64>(little(header, 26, 2));
    const auto extraSize = static_cast<qint64>(little(header, 28, 2));
    const QByteArray name = readAt(file, entry.offset + kLocalHeaderSize, nameSize);
    entry.disagrees = name != entry.name || little(header, 8, 2) != entry.method;
    entry.data = entry.offset + kLocalHeaderSize + static_cast<quint64>(nameSize + extraSize);
    entry.end = entry.data + entry.compressedSize;
}

// Whether `next` starts where the entry `before` ends, after its data descriptor if it has one.
bool follows(const Entry& before, quint64 next) {
    if (next == before.end) {
        return !before.described;
    }
    const quint64 gap = next - before.end;
    return before.described && std::find(std::begin(kDescriptorSizes), std::end(kDescriptorSizes),
                                         gap) != std::end(kDescriptorSizes);
}

// Entries sorted by offset must lie end to end from the file's first byte up to the central
// directory: bytes that belong to no entry could hold a second directory for another reader.
void checkEndToEnd(const std::vector<Entry>& sorted, const Directory& directory) {
    if (sorted.empty()) {
        if (directory.offset != 0) {
            throw Refusal{
                QStringLiteral("bytes that belong to no entry lie before the central "
                               "directory")};
        }
        return;
    }
    if (sorted.front().offset != 0) {
        throw Refusal{QStringLiteral("bytes that belong to no entry lie before entry %1")
                          .arg(quoted(sorted.front().name))};
    }
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (!follows(sorted[i - 1], sorted[i].offset)) {
            throw Refusal{QStringLiteral("bytes that belong to no entry lie between entries %1 "
                                         "and %2")
                              .arg(quoted(sorted[i - 1].name), quoted(sorted[i].name))};
        }
    }
    if (!follows(sorted.back(), directory.offset)) {
        throw Refusal{QStringLiteral("bytes that belong to no entry lie between entry %1 and "
                                     "the central directory")
                          .arg(quoted(sorted.back().name))};
    }
}

}  // namespace

ZipLayout readZipLayout(const QString& path) {
    QFile file(path);
    ZipLayout layout;
    if (!file.open(QIODevice::ReadOnly)) {
        return layout;
    }
    try {
        const Directory directory = findDirectory(file);
        std::vector<Entry> entries = readDirectory(file, directory);
        for (Entry& entry : entries) {
            readLocalHeader(file, entry);
            if (entry.end > directory.offset) {
                throw Refusal{QStringLiteral("entry %1 runs into the central directory")
                                  .arg(quoted(entry.name))};
            }
            layout.dataOffsets.push_back(entry.data);
            layout.names.push_back(entry.name);
            layout.storedSizes.push_back(entry.compressedSize);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
        for (size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].offset < entries[i - 1].end) {
                throw Refusal{QStringLiteral("entries %1 and %2 share their data (possible zip "
                                             "bomb)")
                                  .arg(quoted(entries[i - 1].name), quoted(entries[i].name))};
            }
        }
        for (const Entry& entry : entries) {
            if (entry.disagrees) {
                throw Refusal{QStringLiteral("the local header of entry %1 disagrees with the "
                                             "central directory")
                                  .arg(quoted(entry.name))};
            }
        }
        checkEndToEnd(entries, directory);
    } catch (const Refusal& refusal) {
        return ZipLayout{refusal.reason, {}, {}, {}};
    }
    return layout;
}

}  // namespace quillbox::archive_detail
