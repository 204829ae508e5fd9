#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "archive/LineEnds.h"
#include "archive/ZipCipher.h"

struct libdeflate_compressor;

namespace quillbox::archive_detail {

// One file to pack into one entry.
struct PackJob {
    QString path;
    qint64 size = 0;  // as found before the run; chooses between whole and in pieces
    LineEnds ends = LineEnds::Keep;
    std::uint16_t dosTime = 0;  // the entry's time, for the check byte of a streamed entry
    bool streamed = false;      // packed in pieces, its CRC and sizes following the data
    bool zip64 = false;         // streamed and may pass 4 GiB: sizes after the data are 64-bit
};

// A piece of an entry's stored bytes (deflated, encrypted when there is a password).
struct Piece {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// What the writer needs of a packed entry for its headers.
struct PackedEntry {
    bool stored = false;  // no deflate stream: an empty file, or one deflate would not shrink
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;  // the cipher's header and trailer included
    QString failure;                   // a message line when the file could not be packed
    bool outOfMemory = false;
};

// Where a packer's pieces go. reserve() may block until memory is free and returns false
// when the run is stopping; every reserved byte is given back by release() or by handing a
// piece of that size to push().
class PieceSink {
  public:
    virtual bool reserve(std::size_t bytes) = 0;
    virtual void release(std::size_t bytes) = 0;
    virtual void push(Piece piece) = 0;

  protected:
    ~PieceSink() = default;
};

// Reads, deflates and encrypts files into entries on a worker thread. One packer per thread:
// it holds that thread's deflate state.
class EntryPacker {
  public:
    struct Limits {
        std::size_t pieceBytes = 1 << 20;  // input read per piece of a streamed entry
        // The bytes of a whole entry in place of its file's; see clsZip::Packing::content.
        std::function<std::optional<QByteArray>(const QString& path)> content;
    };

    // An empty password packs without encryption.
    EntryPacker(QByteArray password, ZipCipher cipher, Limits limits);
    ~EntryPacker();
    EntryPacker(const EntryPacker&) = delete;
    EntryPacker& operator=(const EntryPacker&) = delete;

    // Packs `job`, pushing its pieces in order. A stopped run gives an entry with a failure.
    PackedEntry pack(const PackJob& job, PieceSink& sink);

  private:
    PackedEntry packWhole(const PackJob& job, PieceSink& sink);
    // The deflated bytes after `headroom` free bytes; an empty file gives no deflate stream.
    Piece deflateWhole(const std::uint8_t* data, std::size_t size, std::size_t headroom);
    PackedEntry packStreamed(const PackJob& job, PieceSink& sink);

    QByteArray password_;
    ZipCipher cipher_;
    Limits limits_;
    libdeflate_compressor* compressor_ = nullptr;
};

}  // namespace quillbox::archive_detail
