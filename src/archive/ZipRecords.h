#pragma once

#include <QByteArray>
#include <cstdint>

namespace quillbox::archive_detail {

namespace zipflags {
inline constexpr std::uint16_t kEncrypted = 0x0001;
inline constexpr std::uint16_t kSizesFollow =
    0x0008;  // CRC and sizes in a descriptor after the data
inline constexpr std::uint16_t kUtf8Name = 0x0800;
}  // namespace zipflags

namespace zipmethod {
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;
inline constexpr std::uint16_t kAes = 99;
}  // namespace zipmethod

// One entry as the archive's headers describe it.
struct EntryRecord {
    QByteArray name;  // UTF-8, "/" separated; a folder entry ends in "/"
    std::uint16_t method = zipmethod::kDeflated;
    std::uint16_t flags = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;  // the stored bytes, an encryption header included
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // of the local header, from the start of the archive
    std::uint32_t externalAttributes = 0;
    // The local header holds a Zip64 field, so that sizes past 4 GiB can follow the data.
    bool zip64Local = false;
    // Encrypted with AES: the headers name method 99 and carry the AES field, which holds
    // `method` as the compression under the encryption. The CRC is 0, as AE-2 asks: a CRC of
    // the plain data would tell about it, and the authentication code checks it instead.
    bool aes = false;
};

// Values from `zip64From` on are written in their Zip64 form. It is 0xFFFFFFFF in every archive
// the program writes; tests lower it to reach the Zip64 records with small files.
struct Zip64Rule {
    std::uint64_t zip64From = 0xFFFFFFFFu;
    bool needs(std::uint64_t value) const { return value >= zip64From || value >= 0xFFFFFFFFu; }
    bool needsCount(std::uint64_t count) const { return count >= zip64From || count >= 0xFFFFu; }
};

// Name, flags, times and attributes of a file or folder entry modified at `modified` (seconds
// since the epoch, local time in the archive as zip tools expect).
EntryRecord fileRecord(const QByteArray& name, qint64 modified);
EntryRecord folderRecord(const QByteArray& name, qint64 modified);

QByteArray localHeader(const EntryRecord& entry);
// Only for entries with zipflags::kSizesFollow, right after their data.
QByteArray dataDescriptor(const EntryRecord& entry);
QByteArray centralRecord(const EntryRecord& entry, const Zip64Rule& rule);
// The end records after the central directory, with the Zip64 ones when the rule asks.
QByteArray endRecords(std::uint64_t entryCount, std::uint64_t directoryOffset,
                      std::uint64_t directorySize, const QByteArray& comment,
                      const Zip64Rule& rule);

}  // namespace quillbox::archive_detail
