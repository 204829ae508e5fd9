/*
 * Builds the little-endian byte images of zip records: the local header written before an entry's
 * data, the data descriptor after it, one central directory record per entry, and the end records
 * that close the archive. The `Bytes` builder appends fixed-width integers and raw bytes.
 * `fileRecord` and `folderRecord` fill in the name, flags, DOS time and attributes, and the caller
 * adds the CRC, sizes and offset. A `Zip64Rule` decides which central and end values go in their
 * Zip64 form, while `zip64Local` alone decides the form of the local header and the descriptor.
 */
#include "archive/ZipRecords.h"

#include <QDateTime>
#include <algorithm>

namespace quillbox::archive_detail {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kZip64FieldId = 0x0001;
constexpr std::uint16_t kVersion = 20;       // deflate and the classic encryption
constexpr std::uint16_t kVersionZip64 = 45;  // Zip64 records
constexpr std::uint16_t kVersionAes = 51;
constexpr std::uint16_t kAesFieldId = 0x9901;
constexpr std::uint16_t kAesVendorVersion = 2;  // AE-2: no CRC
constexpr std::uint16_t kAesStrength256 = 3;
// The high byte of "version made by" names the host system, and 3 is Unix, so readers take the top
// 16 bits of the external attributes as a Unix mode.
constexpr std::uint16_t kMadeOnUnix = 3 << 8;
// Stored in a 32- or 16-bit field to send readers to the Zip64 field or record for the real value.
constexpr std::uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMarker16 = 0xFFFFu;

// Every call returns the builder, so a record is written as one chain that ends in `take()`.
class Bytes {
  public:
    Bytes& put8(std::uint64_t value) { return put(value, 1); }
    Bytes& u16(std::uint64_t value) { return put(value, 2); }
    Bytes& u32(std::uint64_t value) { return put(value, 4); }
    Bytes& u64(std::uint64_t value) { return put(value, 8); }
    Bytes& raw(const QByteArray& bytes) {
        out_.append(bytes);
        return *this;
    }
    QByteArray take() { return std::move(out_); }

  private:
    // Lowest byte first, and bits past `size` are dropped: u16(0x12345) appends 0x45, then 0x23.
    Bytes& put(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            out_.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
        return *this;
    }
    QByteArray out_;
};

// Any byte with its top bit set makes the name non-ASCII, so the record gets the UTF-8 name flag.
bool isAscii(const QByteArray& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
}

EntryRecord namedRecord(const QByteArray& name, qint64 modified) {
    EntryRecord entry;
    entry.name = name;
    entry.flags = isAscii(name) ? 0 : zipflags::kUtf8Name;
    // DOS times cover 1980 to 2107 in two-second steps; times outside are clamped.
    QDateTime when = QDateTime::fromSecsSinceEpoch(modified);
    const QDateTime first(QDate(1980, 1, 1), QTime(0, 0));
    // Ends at :58 because DOS seconds are counted in steps of two.
    const QDateTime last(QDate(2107, 12, 31), QTime(23, 59, 58));
    when = std::clamp(when, first, last);
    const QDate date = when.date();
    const QTime time = when.time();
    // Hour in five bits, minute in six, half-seconds in five. For 14:37:25 this gives
    // (14<<11)|(37<<5)|12 = 28672+1184+12 = 29868, so the odd second is lost.
    entry.dosTime = static_cast<std::uint16_t>((time.hour() << 11) | (time.minute() << 5) |
                                               (time.second() / 2));
    // The year minus 1980 takes the top seven bits (0 to 127, hence the clamp at 2107), the month
    // four bits and the day five.
    entry.dosDate =
        static_cast<std::uint16_t>(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    return entry;
}

// The AES field: vendor version, vendor "AE", key strength and the compression method.
QByteArray aesField(const EntryRecord& entry) {
    // Empty for entries without AES, so callers can append it unconditionally.
    if (!entry.aes) {
        return QByteArray();
    }
    return Bytes()
        .u16(kAesFieldId)
        .u16(7)
        .u16(kAesVendorVersion)
        .raw(QByteArrayLiteral("AE"))
        .put8(kAesStrength256)
        .u16(entry.method)
        .take();
}

std::uint16_t versionNeeded(const EntryRecord& entry, bool zip64) {
    // AES needs 51, and that wins over the Zip64 value 45.
    if (entry.aes) {
        return kVersionAes;
    }
    return zip64 ? kVersionZip64 : kVersion;
}

std::uint16_t storedMethod(const EntryRecord& entry) {
    return entry.aes ? zipmethod::kAes : entry.method;
}

}  // namespace

EntryRecord fileRecord(const QByteArray& name, qint64 modified) {
    EntryRecord entry = namedRecord(name, modified);
    // Octal 0100644 is a regular file with mode rw-r--r--, placed in the high half where Unix-made
    // records keep the mode.
    entry.externalAttributes = 0100644u << 16;
    return entry;
}

EntryRecord folderRecord(const QByteArray& name, qint64 modified) {
    EntryRecord entry = namedRecord(name, modified);
    entry.method = zipmethod::kStored;
    // Octal 040755 is a directory with mode rwxr-xr-x. The low byte carries the DOS directory
    // attribute for readers that look only there.
    entry.externalAttributes = (040755u << 16) | 0x10;  // with the DOS folder bit
    return entry;
}

QByteArray localHeader(const EntryRecord& entry) {
    // With `kSizesFollow` the header is written before the data is known, so the CRC and both
    // sizes are 0 here and the descriptor carries them.
    const bool follow = (entry.flags & zipflags::kSizesFollow) != 0;
    const std::uint64_t size = follow ? 0 : entry.size;
    const std::uint64_t compressed = follow ? 0 : entry.compressedSize;
    QByteArray extra;
    if (entry.zip64Local) {
        // The Zip64 field holds the size before the compressed size, both 8 bytes, and the 32-bit
        // fields then hold the marker.
        extra = Bytes().u16(kZip64FieldId).u16(16).u64(size).u64(compressed).take();
    }
    extra += aesField(entry);
    return Bytes()
        .u32(kLocalSignature)
        .u16(versionNeeded(entry, entry.zip64Local))
        .u16(entry.flags)
        .u16(storedMethod(entry))
        .u16(entry.dosTime)
        .u16(entry.dosDate)
        .u32(follow ? 0 : entry.crc)
        .u32(entry.zip64Local ? kMarker32 : compressed)
        .u32(entry.zip64Local ? kMarker32 : size)
        .u16(static_cast<std::uint64_t>(entry.name.size()))
        .u16(static_cast<std::uint64_t>(extra.size()))
        .raw(entry.name)
        .raw(extra)
        .take();
}

QByteArray dataDescriptor(const EntryRecord& entry) {
    Bytes bytes;
    // The widths follow `zip64Local`, so they match what the local header announced. Unlike the
    // Zip64 field, the compressed size comes first here.
    bytes.u32(kDescriptorSignature).u32(entry.crc);
    if (entry.zip64Local) {
        bytes.u64(entry.compressedSize).u64(entry.size);
    } else {
        bytes.u32(entry.compressedSize).u32(entry.size);
    }
    return bytes.take();
}

QByteArray centralRecord(const EntryRecord& entry, const Zip64Rule& rule) {
    const bool bigSize = rule.needs(entry.size);
    const bool bigCompressed = rule.needs(entry.compressedSize);
    const bool bigOffset = rule.needs(entry.offset);
    Bytes extra;
    if (bigSize || bigCompressed || bigOffset) {
        // Only the values that overflow get an 8-byte slot, always in the order size, compressed
        // size, offset. If only the offset is big, the length is 8 and the field holds just the
        // offset.
        const int length = 8 * (int(bigSize) + int(bigCompressed) + int(bigOffset));
        extra.u16(kZip64FieldId).u16(static_cast<std::uint64_t>(length));
        if (bigSize) {
            extra.u64(entry.size);
        }
        if (bigCompressed) {
            extra.u64(entry.compressedSize);
        }
        if (bigOffset) {
            extra.u64(entry.offset);
        }
    }
    // An entry whose local header had a Zip64 field is given version 45 here too, even when every
    // central value fits.
    const bool zip64 = bigSize || bigCompressed || bigOffset || entry.zip64Local;
    const QByteArray extraBytes = extra.take() + aesField(entry);
    const std::uint16_t version = versionNeeded(entry, zip64);
    return Bytes()
        .u32(kCentralSignature)
        .u16(kMadeOnUnix | version)
        .u16(version)
        .u16(entry.flags)
        .u16(storedMethod(entry))
        .u16(entry.dosTime)
        .u16(entry.dosDate)
        .u32(entry.crc)
        .u32(bigCompressed ? kMarker32 : entry.compressedSize)
        .u32(bigSize ? kMarker32 : entry.size)
        .u16(static_cast<std::uint64_t>(entry.name.size()))
        .u16(static_cast<std::uint64_t>(extraBytes.size()))
        .u16(0)  // comment length
        .u16(0)  // first disk
        .u16(0)  // internal attributes
        .u32(entry.externalAttributes)
        .u32(bigOffset ? kMarker32 : entry.offset)
        .raw(entry.name)
        .raw(extraBytes)
        .take();
}

QByteArray endRecords(std::uint64_t entryCount, std::uint64_t directoryOffset,
                      std::uint64_t directorySize, const QByteArray& comment,
                      const Zip64Rule& rule) {
    // Entry counts overflow at 0xFFFF, while offsets and sizes overflow at 0xFFFFFFFF, unless the
    // rule's lower threshold hits first.
    const bool bigCount = rule.needsCount(entryCount);
    const bool bigOffset = rule.needs(directoryOffset);
    const bool bigSize = rule.needs(directorySize);
    Bytes bytes;
    if (bigCount || bigOffset || bigSize) {
        // The Zip64 end record is written right after the directory, so its own offset is the end
        // of the directory. With zip64From = 100 and a 200-byte directory at 5000, it lies at
        // 5200, and the locator points there.
        const std::uint64_t zip64EndOffset = directoryOffset + directorySize;
        bytes.u32(kZip64EndSignature)
            .u64(44)  // the record's size after this field
            .u16(kMadeOnUnix | kVersionZip64)
            .u16(kVersionZip64)
            .u32(0)
            .u32(0)
            .u64(entryCount)
            .u64(entryCount)
            .u64(directorySize)
            .u64(directoryOffset);
        // The locator names disk 0, the Zip64 record's offset and a total of one disk.
        bytes.u32(kZip64LocatorSignature).u32(0).u64(zip64EndOffset).u32(1);
    }
    // The end record uses disk numbers 0 and then the entry count twice (this disk and the total),
    // each replaced by the marker when it overflows. Its comment length is a 16-bit field.
    return bytes.u32(kEndSignature)
        .u16(0)
        .u16(0)
        .u16(bigCount ? kMarker16 : entryCount)
        .u16(bigCount ? kMarker16 : entryCount)
        .u32(bigSize ? kMarker32 : directorySize)
        .u32(bigOffset ? kMarker32 : directoryOffset)
        .u16(static_cast<std::uint64_t>(comment.size()))
        .raw(comment)
        .take();
}

}  // namespace quillbox::archive_detail
