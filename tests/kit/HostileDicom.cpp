#include "kit/HostileDicom.h"

#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <stdexcept>

namespace quillbox::test {
namespace {

void little16(QByteArray& bytes, quint16 value) {
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

void little32(QByteArray& bytes, quint32 value) {
    little16(bytes, quint16(value & 0xffff));
    little16(bytes, quint16(value >> 16));
}

// An explicit little endian element with a short (16-bit) length, padded to even length.
void shortElement(QByteArray& bytes, quint16 group, quint16 element, const char* vr,
                  QByteArray value) {
    if (value.size() % 2 != 0) {
        value.append(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
    }
    little16(bytes, group);
    little16(bytes, element);
    bytes.append(vr, 2);
    little16(bytes, quint16(value.size()));
    bytes.append(value);
}

class RawDeflate {
  public:
    RawDeflate() {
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

void writeDeflatedZeros(const QString& path, qint64 zeros) {
    const QByteArray sopClass = "1.2.840.10008.5.1.4.1.1.2";
    const QByteArray instance = "2.25.3141592653589793238462643383279";
    QByteArray meta;
    shortElement(meta, 0x0002, 0x0002, "UI", sopClass);
    shortElement(meta, 0x0002, 0x0003, "UI", instance);
    shortElement(meta, 0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1.99");
    QByteArray head(128, '\0');
    head.append("DICM");
    little16(head, 0x0002);
    little16(head, 0x0000);
    head.append("UL");
    little16(head, 4);
    little32(head, quint32(meta.size()));
    head.append(meta);

    QByteArray data;
    shortElement(data, 0x0008, 0x0016, "UI", sopClass);
    shortElement(data, 0x0008, 0x0018, "UI", instance);
    shortElement(data, 0x0009, 0x0010, "LO", "QUILLBOX ZEROS");
    little16(data, 0x0009);
    little16(data, 0x1000);
    data.append("OB");
    little16(data, 0);
    little32(data, quint32(zeros));

    // After a full flush the compressor starts afresh, so every further megabyte of zeros
    // deflates to the same bytes: the stream is repeated, not computed, gigabyte by gigabyte.
    RawDeflate deflater;
    QByteArray body = deflater.take(data, Z_FULL_FLUSH);
    constexpr qint64 kChunk = 1 << 20;
    const QByteArray chunk(kChunk, '\0');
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
    for (; left >= kChunk; left -= kChunk) {
        file.write(first);
    }
    file.write(deflater.take(QByteArray(left, '\0'), Z_FINISH));
    if (!file.flush()) {
        throw std::runtime_error("test file: cannot write " + path.toStdString());
    }
}

}  // namespace quillbox::test
