/*
 * Builds DICOM test files byte by byte, without a toolkit. Small explicit little endian encoders
 * append group, element, value type and length with the least significant byte first. fileHead
 * gives every file a preamble, "DICM" and a meta header whose group length is counted after its
 * elements are built. Two helpers make inputs that are tiny on disk but huge once decoded:
 * ScanBits with marker assembles a hand-coded JPEG-LS stream of zeros, and RawDeflate compresses a
 * data set whose zero value comes from repeating one flushed block. The writers throw
 * std::runtime_error when their file cannot be opened or flushed.
 */
#include "kit/HostileDicom.h"

#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace quillbox::test {
namespace {

void little16(QByteArray& bytes, quint16 value) {
    // Low byte first: 0x0102 appends 02 then 01.
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

void little32(QByteArray& bytes, quint32 value) {
    // The low half goes first, so all four bytes come out least significant first.
    little16(bytes, quint16(value & 0xffff));
    little16(bytes, quint16(value >> 16));
}

// An explicit little endian element with a short (16-bit) length, padded to even length.
void shortElement(QByteArray& bytes, quint16 group, quint16 element, const char* vr,
                  QByteArray value) {
    // An odd value gains one byte: NUL for UI and a space for every other type. "BOMB^JPEGLS" has
    // 11 bytes and becomes 12 with a trailing space; the length written below is the padded one.
    if (value.size() % 2 != 0) {
        value.append(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
    }
    little16(bytes, group);
    little16(bytes, element);
    bytes.append(vr, 2);
    // The length field has 16 bits, so values must stay below 65536 bytes.
    little16(bytes, quint16(value.size()));
    bytes.append(value);
}

// The preamble, "DICM" and an explicit little endian meta header with its group length.
QByteArray fileHead(const QByteArray& sopClass, const QByteArray& instance,
                    const QByteArray& syntax) {
    // The meta elements are built first because the group length written before them needs their
    // total size.
    QByteArray meta;
    shortElement(meta, 0x0002, 0x0002, "UI", sopClass);
    shortElement(meta, 0x0002, 0x0003, "UI", instance);
    shortElement(meta, 0x0002, 0x0010, "UI", syntax);
    QByteArray head(128, '\0');
    head.append("DICM");
    // Element (0002,0000) follows, with type UL, a two-byte length of 4, and the meta size as a
    // 32-bit value.
    little16(head, 0x0002);
    little16(head, 0x0000);
    head.append("UL");
    little16(head, 4);
    little32(head, quint32(meta.size()));
    return head + meta;
}

void usElement(QByteArray& bytes, quint16 group, quint16 element, quint16 value) {
    QByteArray number;
    little16(number, value);
    shortElement(bytes, group, element, "US", number);
}

// Bits into bytes as a JPEG-LS scan holds them: after a byte 0xFF the next byte carries only
// seven, its first bit a stuffed 0, so that no marker can appear inside the scan.
class ScanBits {
  public:
    void put(bool bit) {
        // Bits enter from the right, so the first bit put becomes the most significant bit of its
        // byte.
        current_ = (current_ << 1) | (bit ? 1 : 0);
        // After a 0xFF only seven bits fill the next byte. Its top bit stays the zero it started
        // with, which is the stuffed bit.
        if (++filled_ == capacity_) {
            flushByte();
        }
    }
    QByteArray finish() {
        // Pads the last partial byte with zero bits; a byte with capacity 7 still keeps its zero
        // top bit. Nothing is added when filled_ is 0.
        while (filled_ != 0) {
            put(false);
        }
        // The stuffing rule needs a byte with a zero top bit after every 0xFF in the scan. That
        // includes a final one just before the closing marker's own 0xFF.
        if (bytes_.endsWith('\xff')) {
            bytes_.append('\0');
        }
        return bytes_;
    }

  private:
    void flushByte() {
        bytes_.append(char(current_));
        // Only a byte of 0xFF limits the next byte to seven bits; any other byte restores eight.
        capacity_ = current_ == 0xFF ? 7 : 8;
        current_ = 0;
        filled_ = 0;
    }

    QByteArray bytes_;
    unsigned current_ = 0;
    int filled_ = 0;
    int capacity_ = 8;
};

void marker(QByteArray& bytes, uchar code, const QByteArray& segment = {}) {
    bytes.append('\xff').append(char(code));
    // The two codes with no length field, used below to open and close the stream, take no
    // segment. For the rest, the length counts its own two bytes, most significant first, so a
    // nine-byte frame header gives 00 0B.
    if (code != 0xD8 && code != 0xD9) {
        bytes.append(char((segment.size() + 2) >> 8)).append(char((segment.size() + 2) & 0xff));
        bytes.append(segment);
    }
}

class RawDeflate {
  public:
    RawDeflate() {
        // Negative window bits ask zlib for a raw deflate stream with no zlib header or checksum,
        // at memory level 9 and best compression.
        if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            throw std::runtime_error("test file: zlib did not start");
        }
    }
    ~RawDeflate() { deflateEnd(&stream_); }
    RawDeflate(const RawDeflate&) = delete;
    RawDeflate& operator=(const RawDeflate&) = delete;

    QByteArray take(const QByteArray& input, int flush) {
        QByteArray out;
        // zlib takes a non-const pointer, but deflate only reads the input. The stream keeps its
        // state between calls, so successive take calls continue one stream.
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream_.avail_in = uInt(input.size());
        char buffer[65536];
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer);
            stream_.avail_out = sizeof buffer;
            deflate(&stream_, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream_.avail_out));
        } while (stream_.avail_out == 0);
        return out;
    }

  private:
    z_stream stream_{};
};

}  // namespace

QByteArray explicitElement(quint16 group, quint16 element, const char* vr,
                           const QByteArray& value) {
    // These value types use the long form; any other pair of letters gets the short 16-bit length.
    static const QByteArrayList kLong{"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                      "SV", "UC", "UN", "UR", "UT", "UV"};
    QByteArray bytes;
    little16(bytes, group);
    little16(bytes, element);
    bytes.append(vr, 2);
    // "OB" with a 3-byte value gives group, element, "OB", 00 00, 03 00 00 00: a twelve-byte head,
    // then the value unpadded.
    if (kLong.contains(QByteArray(vr, 2))) {
        little16(bytes, 0);
        little32(bytes, quint32(value.size()));
    } else {
        little16(bytes, quint16(value.size()));
    }
    return bytes + value;
}

void writeDataSetBytes(const QString& path, const QByteArray& dataSet) {
    // The data set follows the meta header unchanged, so a test may hand in bytes that are
    // malformed on purpose.
    const QByteArray bytes =
        fileHead("1.2.840.10008.5.1.4.1.1.2", "2.25.1618033988749894848204586834365",
                 "1.2.840.10008.1.2.1") +
        dataSet;
    QFile file(path);
    // A short write counts as a failure, as do a failed open and a failed flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error("test file: cannot write " + path.toStdString());
    }
}

QByteArray jpegLsZeros(quint16 width, quint16 height) {
    // How many bits a run's chunks take at each step of the run index.
    static constexpr std::array<int, 32> kRunBits{0, 0, 0, 0, 1,  1,  1,  1,  2,  2, 2,
                                                  2, 3, 3, 3, 3,  4,  4,  5,  5,  6, 6,
                                                  7, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ScanBits bits;
    int runIndex = 0;
    // runIndex is not reset per line, so later lines start with the longer chunks reached earlier.
    // From index 0, width 10 takes chunks 1, 1, 1, 1, 2, 2, 2: seven 1-bits bring left to 0 and
    // leave runIndex at 7, with no closing bit.
    for (quint16 line = 0; line < height; ++line) {
        // All neighbours are 0, so every line starts in run mode and runs to its end.
        quint32 left = width;
        // The cap at 31 keeps the index inside the 32-entry table.
        while (left >= (1u << kRunBits[size_t(runIndex)])) {
            bits.put(true);
            left -= 1u << kRunBits[size_t(runIndex)];
            runIndex = std::min(runIndex + 1, 31);
        }
        // A remainder smaller than the current chunk adds one bit and leaves runIndex unchanged
        // for the next line.
        if (left > 0) {
            bits.put(true);  // the end of the line ends the run
        }
    }
    QByteArray frame;
    // The frame header gives 8 bits per sample, then height and width most significant byte first,
    // then one component entry.
    frame.append(char(8));
    frame.append(char(height >> 8)).append(char(height & 0xff));
    frame.append(char(width >> 8)).append(char(width & 0xff));
    frame.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    // One component, no mapping table, lossless (NEAR 0), not interleaved, no point transform.
    const QByteArray scanHeader("\x01\x01\x00\x00\x00\x00", 6);
    QByteArray stream;
    // The stream runs in this order: opening marker, frame header, scan header, scan bits, closing
    // marker.
    marker(stream, 0xD8);
    marker(stream, 0xF7, frame);
    marker(stream, 0xDA, scanHeader);
    stream.append(bits.finish());
    marker(stream, 0xD9);
    return stream;
}

void writeEncapsulatedImage(const QString& path, quint16 rows, quint16 columns,
                            const QByteArray& scan, int frames, const QByteArray& syntax) {
    const QByteArray sopClass = "1.2.840.10008.5.1.4.1.1.2";
    // Rows, columns, scan size and frame count are appended to the instance string, so files of
    // different shapes get different instances. Study and series reuse it with ".1" and ".2".
    const QByteArray instance = "2.25.2718281828459045235360287471352" + QByteArray::number(rows) +
                                QByteArray::number(columns) + QByteArray::number(scan.size()) +
                                QByteArray::number(frames);
    QByteArray bytes = fileHead(sopClass, instance, syntax);
    shortElement(bytes, 0x0008, 0x0016, "UI", sopClass);
    shortElement(bytes, 0x0008, 0x0018, "UI", instance);
    shortElement(bytes, 0x0008, 0x0060, "CS", "CT");
    shortElement(bytes, 0x0010, 0x0010, "PN", "BOMB^JPEGLS");
    shortElement(bytes, 0x0020, 0x000D, "UI", instance + ".1");
    shortElement(bytes, 0x0020, 0x000E, "UI", instance + ".2");
    usElement(bytes, 0x0028, 0x0002, 1);
    shortElement(bytes, 0x0028, 0x0004, "CS", "MONOCHROME2");
    // The frame count element is written only when there is not exactly one frame.
    if (frames != 1) {
        shortElement(bytes, 0x0028, 0x0008, "IS", QByteArray::number(frames));
    }
    usElement(bytes, 0x0028, 0x0010, rows);
    usElement(bytes, 0x0028, 0x0011, columns);
    usElement(bytes, 0x0028, 0x0100, 8);
    usElement(bytes, 0x0028, 0x0101, 8);
    usElement(bytes, 0x0028, 0x0102, 7);
    usElement(bytes, 0x0028, 0x0103, 0);
    // Pixel data uses the long form with an all-ones length, which leaves it open until the
    // delimiter item written at the end.
    little16(bytes, 0x7FE0);
    little16(bytes, 0x0010);
    bytes.append("OB");
    little16(bytes, 0);
    little32(bytes, 0xFFFFFFFF);
    little16(bytes, 0xFFFE);  // an empty offset table
    little16(bytes, 0xE000);
    little32(bytes, 0);
    QByteArray fragment = scan;
    // Fragments must have even length. The NUL pad does not show in the instance string, which
    // used the unpadded size.
    if (fragment.size() % 2 != 0) {
        fragment.append('\0');
    }
    // Every frame repeats the same fragment, so N frames cost N copies of the scan.
    for (int frame = 0; frame < frames; ++frame) {
        little16(bytes, 0xFFFE);
        little16(bytes, 0xE000);
        little32(bytes, quint32(fragment.size()));
        bytes.append(fragment);
    }
    // A delimiter item of length 0 closes the open-length pixel data.
    little16(bytes, 0xFFFE);
    little16(bytes, 0xE0DD);
    little32(bytes, 0);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error("test file: cannot write " + path.toStdString());
    }
}

void writeDeflatedZeros(const QString& path, qint64 zeros) {
    const QByteArray sopClass = "1.2.840.10008.5.1.4.1.1.2";
    const QByteArray instance = "2.25.3141592653589793238462643383279";
    // Only the meta header stays uncompressed; everything after it goes through the deflater.
    const QByteArray head = fileHead(sopClass, instance, "1.2.840.10008.1.2.1.99");

    QByteArray data;
    shortElement(data, 0x0008, 0x0016, "UI", sopClass);
    shortElement(data, 0x0008, 0x0018, "UI", instance);
    // A private creator element in group 0009 precedes the private OB element (0009,1000) that
    // follows it.
    shortElement(data, 0x0009, 0x0010, "LO", "QUILLBOX ZEROS");
    little16(data, 0x0009);
    little16(data, 0x1000);
    data.append("OB");
    little16(data, 0);
    // Only the OB element's head is built here; the zeros are streamed below. The length is 32
    // bits, so `zeros` must fit in a quint32.
    little32(data, quint32(zeros));

    // After a full flush the compressor starts afresh, so every further megabyte of zeros
    // deflates to the same bytes: the stream is repeated, not computed, gigabyte by gigabyte.
    RawDeflate deflater;
    // The element heads are compressed and fully flushed before any zeros, so the first chunk
    // already starts from the same state as every later one.
    QByteArray body = deflater.take(data, Z_FULL_FLUSH);
    constexpr qint64 kChunk = 1 << 20;
    const QByteArray chunk(kChunk, '\0');
    // `second` is compressed only to prove the repetition and is never written.
    const QByteArray first = deflater.take(chunk, Z_FULL_FLUSH);
    const QByteArray second = deflater.take(chunk, Z_FULL_FLUSH);
    if (first != second) {
        throw std::runtime_error("test file: zlib does not repeat itself after a full flush");
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("test file: cannot write " + path.toStdString());
    }
    file.write(head + body);
    qint64 left = zeros;
    // For 2.5 MiB of zeros, `first` is written twice and the remaining 0.5 MiB is finished below.
    // For 0 zeros, no chunk is written and an empty input is finished.
    for (; left >= kChunk; left -= kChunk) {
        file.write(first);
    }
    // Z_FINISH compresses the remainder and closes the raw stream with its final block.
    file.write(deflater.take(QByteArray(left, '\0'), Z_FINISH));
    if (!file.flush()) {
        throw std::runtime_error("test file: cannot write " + path.toStdString());
    }
}

}  // namespace quillbox::test
