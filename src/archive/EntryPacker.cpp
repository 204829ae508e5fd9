#include "archive/EntryPacker.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "archive/EntryCipher.h"
#include "core/OperationBoundary.h"

namespace quillbox::archive_detail {
namespace {

// Level 1: packages are made while the person waits, and level 6 took eleven times as long on
// CT images for a package only 3% smaller.
constexpr int kDeflateLevel = 1;

std::unique_ptr<std::uint8_t[]> uninitialised(std::size_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

PackedEntry failed(QString line) {
    PackedEntry entry;
    entry.failure = std::move(line);
    return entry;
}

PackedEntry stopped() {
    return failed(QStringLiteral("zip: stopped"));
}

// A file read with plain system calls: the packers read large blocks and need nothing more.
class InputFile {
  public:
    ~InputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool open(const QString& path) {
        path_ = path;
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0 || fail(QStringLiteral("open"));
    }
    // Reads up to `size` bytes; fewer only at the end of the file. -1 on a failure.
    qint64 read(std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd_, data + done, size - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                fail(QStringLiteral("read"));
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return static_cast<qint64>(done);
    }
    const QString& failure() const { return failure_; }

  private:
    bool fail(const QString& what) {
        failure_ =
            QStringLiteral("zip error: could not %1 %2: %3").arg(what, path_, systemError(errno));
        return false;
    }
    QString path_;
    QString failure_;
    int fd_ = -1;
};

// Bytes reserved from the sink, given back on every way out unless a piece took them.
class Reservation {
  public:
    explicit Reservation(PieceSink& sink) : sink_(sink) {}
    ~Reservation() { sink_.release(bytes_); }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    bool take(std::size_t bytes) {
        if (!sink_.reserve(bytes)) {
            return false;
        }
        bytes_ += bytes;
        return true;
    }
    // Hands `piece` on; its bytes stay counted until the writer has them.
    void push(Piece piece) {
        const std::size_t size = std::min(piece.size, bytes_);
        bytes_ -= size;
        sink_.push(std::move(piece));
    }

  private:
    PieceSink& sink_;
    std::size_t bytes_ = 0;
};

// The bytes `limits` puts in place of the file at `path`, counted in `reservation` beyond the
// `reserved` bytes already taken for the file; null when the file goes in as it is.
std::unique_ptr<std::uint8_t[]> contentInstead(const EntryPacker::Limits& limits,
                                               const QString& path, std::size_t& size,
                                               Reservation& reservation, std::size_t reserved) {
    const std::optional<QByteArray> content = limits.content(path);
    if (!content) {
        return nullptr;
    }
    size = static_cast<std::size_t>(content->size());
    // Room for the bytes and their packed form, as for a file; usually far less than the
    // file's own share.
    if (size > reserved && !reservation.take(2 * (size - reserved))) {
        throw OperationCancelled();
    }
    auto data = uninitialised(size);
    std::memcpy(data.get(), content->constData(), size);
    return data;
}

void convertLineEnds(LineEnds ends, std::unique_ptr<std::uint8_t[]>& data, std::size_t& size) {
    LineEndConverter converter(ends);
    QByteArray out;
    converter.convert(reinterpret_cast<const char*>(data.get()), static_cast<qint64>(size), out);
    converter.finish(out);
    data = uninitialised(static_cast<std::size_t>(out.size()));
    std::memcpy(data.get(), out.constData(), static_cast<std::size_t>(out.size()));
    size = static_cast<std::size_t>(out.size());
}

// The whole file, `expected` bytes or however many it has grown to; null on a failure.
std::unique_ptr<std::uint8_t[]> readAll(InputFile& file, std::size_t expected, std::size_t& size) {
    // One byte more than expected tells whether the file grew since it was found.
    std::size_t capacity = expected + 1;
    auto data = uninitialised(capacity);
    size = 0;
    for (;;) {
        const qint64 got = file.read(data.get() + size, capacity - size);
        if (got < 0) {
            return nullptr;
        }
        size += static_cast<std::size_t>(got);
        if (size < capacity) {
            return data;
        }
        auto larger = uninitialised(capacity * 2);
        std::memcpy(larger.get(), data.get(), size);
        data = std::move(larger);
        capacity *= 2;
    }
}

// Reads a file piece by piece, with its line ends converted across the pieces' borders.
class PieceReader {
  public:
    PieceReader(InputFile& file, LineEnds ends, std::size_t pieceBytes)
        : file_(file), ends_(ends), converter_(ends), pieceBytes_(pieceBytes) {}

    // The next piece, `last` set when the file ends with it; null on a failure.
    std::unique_ptr<std::uint8_t[]> next(std::size_t& size, bool& last) {
        auto data = uninitialised(pieceBytes_);
        const qint64 got = file_.read(data.get(), pieceBytes_);
        if (got < 0) {
            return nullptr;
        }
        size = static_cast<std::size_t>(got);
        last = size < pieceBytes_;
        if (ends_ == LineEnds::Keep) {
            return data;
        }
        QByteArray out;
        converter_.convert(reinterpret_cast<const char*>(data.get()), got, out);
        if (last) {
            converter_.finish(out);
        }
        size = static_cast<std::size_t>(out.size());
        data = uninitialised(size);
        std::memcpy(data.get(), out.constData(), size);
        return data;
    }

  private:
    InputFile& file_;
    LineEnds ends_;
    LineEndConverter converter_;
    std::size_t pieceBytes_;
};

// Encrypts a piece in place. The entry's first piece keeps room at its start for the
// encryption header, which goes first.
void seal(EntryCipher& cipher, Piece& piece, std::uint8_t checkByte, bool withHeader) {
    std::size_t headroom = 0;
    if (withHeader) {
        cipher.writeHeader(piece.data.get(), checkByte);
        headroom = cipher.headerSize();
    }
    cipher.encrypt(piece.data.get() + headroom, piece.size - headroom);
}

// The cipher's closing bytes as a piece of their own; none for the classic cipher.
std::optional<Piece> trailerPiece(EntryCipher& cipher) {
    if (cipher.trailerSize() == 0) {
        return std::nullopt;
    }
    Piece piece{uninitialised(cipher.trailerSize()), cipher.trailerSize()};
    cipher.writeTrailer(piece.data.get());
    return piece;
}

struct DeflateStreamEnd {
    void operator()(z_stream* stream) const noexcept {
        deflateEnd(stream);
        delete stream;
    }
};
using DeflateStream = std::unique_ptr<z_stream, DeflateStreamEnd>;

DeflateStream newDeflateStream() {
    auto* stream = new z_stream{};
    // Raw deflate (negative window bits): the zip headers carry the CRC, not a zlib trailer.
    if (deflateInit2(stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        delete stream;
        throw std::bad_alloc();
    }
    return DeflateStream(stream);
}

// Turns a stream that has not taken any input yet into one that only copies.
void storeOnly(z_stream& stream) {
    if (deflateParams(&stream, Z_NO_COMPRESSION, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflate failed");
    }
}

// Deflates `size` bytes (none at the end) into a new piece that leaves `headroom` bytes free
// at its start for the encryption header.
Piece deflatePiece(z_stream& stream, const std::uint8_t* data, std::size_t size, bool last,
                   std::size_t headroom) {
    std::size_t capacity = headroom + deflateBound(&stream, static_cast<uLong>(size)) + 64;
    Piece piece{uninitialised(capacity), headroom};
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    for (;;) {
        stream.next_out = piece.data.get() + piece.size;
        stream.avail_out = static_cast<uInt>(capacity - piece.size);
        const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        piece.size = capacity - stream.avail_out;
        if (result == Z_STREAM_END || (!last && stream.avail_in == 0 && stream.avail_out > 0)) {
            return piece;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            throw std::runtime_error("deflate failed");
        }
        // What the stream held back from earlier pieces did not fit: grow.
        auto larger = uninitialised(capacity * 2);
        std::memcpy(larger.get(), piece.data.get(), piece.size);
        piece.data = std::move(larger);
        capacity *= 2;
    }
}

// Whether deflating `data` is worth its CPU time, judged from a few spread-out samples rather
// than a full pass: compressed images (JPEG-LS, JPEG, zip inside zip) and random data shrink
// by a percent or two at most, and deflating a whole 200 MB of them only to store them after
// all costs seconds. Small files are simply deflated whole.
bool worthDeflating(libdeflate_compressor* compressor, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kSampleBytes = 4096;
    constexpr std::size_t kSamples = 8;
    if (size <= 16 * kSampleBytes) {
        return true;
    }
    std::uint8_t out[kSampleBytes + 512];
    std::size_t packed = 0;
    const std::size_t stride = (size - kSampleBytes) / (kSamples - 1);
    for (std::size_t i = 0; i < kSamples; ++i) {
        const std::size_t written = libdeflate_deflate_compress(compressor, data + i * stride,
                                                                kSampleBytes, out, sizeof out);
        packed += written == 0 ? kSampleBytes : written;
    }
    // A saving under one twentieth is not worth deflating for.
    return packed * 20 < kSamples * kSampleBytes * 19;
}

}  // namespace

EntryPacker::EntryPacker(QByteArray password, ZipCipher cipher, Limits limits)
    : password_(std::move(password)), cipher_(cipher), limits_(limits) {
    compressor_ = libdeflate_alloc_compressor(kDeflateLevel);
    if (compressor_ == nullptr) {
        throw std::bad_alloc();
    }
}

EntryPacker::~EntryPacker() {
    libdeflate_free_compressor(compressor_);
}

PackedEntry EntryPacker::pack(const PackJob& job, PieceSink& sink) {
    try {
        return job.streamed ? packStreamed(job, sink) : packWhole(job, sink);
    } catch (...) {
        // A worker thread hands its failure back by value; the run's boundary reports it.
        const SessionError error = currentFailure();
        const bool outOfMemory = error.number == errors::kOutOfMemory;
        PackedEntry entry = failed(
            outOfMemory ? QStringLiteral("zip error: out of memory while packing %1").arg(job.path)
                        : QStringLiteral("zip error: could not pack %1: %2")
                              .arg(job.path, error.description));
        entry.outOfMemory = outOfMemory;
        return entry;
    }
}

Piece EntryPacker::deflateWhole(const std::uint8_t* data, std::size_t size, std::size_t headroom) {
    if (size == 0) {
        return Piece{uninitialised(headroom), headroom};
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_, size);
    Piece piece{uninitialised(headroom + bound), headroom};
    const std::size_t written =
        libdeflate_deflate_compress(compressor_, data, size, piece.data.get() + headroom, bound);
    if (written == 0) {
        throw std::runtime_error("deflate failed");
    }
    piece.size += written;
    return piece;
}

PackedEntry EntryPacker::packWhole(const PackJob& job, PieceSink& sink) {
    InputFile file;
    if (!file.open(job.path)) {
        return failed(file.failure());
    }
    // The file and its deflated form are counted before they are made, so that the workers
    // together never hold more than the run allows.
    const auto expected = static_cast<std::size_t>(std::max<qint64>(job.size, 0));
    std::optional<EntryCipher> cipher;
    if (!password_.isEmpty()) {
        cipher.emplace(cipher_, password_);
    }
    const std::size_t headroom = cipher ? cipher->headerSize() : 0;
    const std::size_t tail = cipher ? cipher->trailerSize() : 0;
    Reservation reservation(sink);
    if (!reservation.take(2 * expected + headroom + tail + 64)) {
        return stopped();
    }
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> input =
        limits_.content ? contentInstead(limits_, job.path, size, reservation, expected) : nullptr;
    if (!input) {
        input = readAll(file, expected, size);
    }
    if (!input) {
        return failed(file.failure());
    }
    if (job.ends != LineEnds::Keep) {
        convertLineEnds(job.ends, input, size);
    }
    PackedEntry entry;
    entry.size = size;
    entry.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, input.get(), size));
    entry.stored = size == 0 || !worthDeflating(compressor_, input.get(), size);
    Piece piece;
    if (!entry.stored) {
        piece = deflateWhole(input.get(), size, headroom);
    }
    if (entry.stored || piece.size - headroom >= size) {
        // Not worth deflating, or deflate did not shrink it: the bytes go in as they are, so no
        // entry is larger than its file. A deflated copy goes first, keeping the worker within
        // what it reserved.
        piece = Piece{};
        piece = Piece{uninitialised(headroom + size), headroom + size};
        std::memcpy(piece.data.get() + headroom, input.get(), size);
        entry.stored = true;
    }
    input.reset();
    std::optional<Piece> trailer;
    if (cipher) {
        seal(*cipher, piece, static_cast<std::uint8_t>(entry.crc >> 24), true);
        trailer = trailerPiece(*cipher);
    }
    entry.compressedSize = piece.size + (trailer ? trailer->size : 0);
    reservation.push(std::move(piece));
    if (trailer) {
        reservation.push(std::move(*trailer));
    }
    return entry;
}

PackedEntry EntryPacker::packStreamed(const PackJob& job, PieceSink& sink) {
    InputFile file;
    if (!file.open(job.path)) {
        return failed(file.failure());
    }
    DeflateStream stream = newDeflateStream();
    std::optional<EntryCipher> cipher;
    if (!password_.isEmpty()) {
        cipher.emplace(cipher_, password_);
    }
    PieceReader reader(file, job.ends, limits_.pieceBytes);
    PackedEntry entry;
    for (bool first = true, last = false; !last; first = false) {
        Reservation reservation(sink);
        const std::size_t headroom = cipher && first ? cipher->headerSize() : 0;
        if (!reservation.take(2 * limits_.pieceBytes + headroom + 4096)) {
            return stopped();
        }
        std::size_t size = 0;
        std::unique_ptr<std::uint8_t[]> input = reader.next(size, last);
        if (!input) {
            return failed(file.failure());
        }
        entry.crc = static_cast<std::uint32_t>(libdeflate_crc32(entry.crc, input.get(), size));
        entry.size += size;
        if (first && !worthDeflating(compressor_, input.get(), size)) {
            // The entry's method is announced before its data, so it stays a deflate stream,
            // but one of stored blocks: copying costs next to nothing where compressing would
            // gain nothing.
            storeOnly(*stream);
        }
        Piece piece = deflatePiece(*stream, input.get(), size, last, headroom);
        input.reset();
        if (cipher) {
            // The DOS time's high byte checks the password: the CRC is not known yet.
            seal(*cipher, piece, static_cast<std::uint8_t>(job.dosTime >> 8), headroom > 0);
        }
        entry.compressedSize += piece.size;
        if (!job.zip64 && (entry.size >= 0xFFFFFFFFu || entry.compressedSize >= 0xFFFFFFFFu)) {
            return failed(
                QStringLiteral("zip error: %1 grew past 4 GiB while it was packed").arg(job.path));
        }
        std::optional<Piece> trailer = cipher && last ? trailerPiece(*cipher) : std::nullopt;
        entry.compressedSize += trailer ? trailer->size : 0;
        if (piece.size > 0) {
            reservation.push(std::move(piece));
        }
        if (trailer) {
            reservation.push(std::move(*trailer));
        }
    }
    return entry;
}

}  // namespace quillbox::archive_detail
