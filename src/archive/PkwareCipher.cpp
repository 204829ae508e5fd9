#include "archive/PkwareCipher.h"

#include <QRandomGenerator>
#include <cstring>

namespace quillbox::archive_detail {
namespace {

// The CRC-32 byte table (reflected polynomial 0xEDB88320) the cipher's key schedule uses.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

inline std::uint32_t crcByte(std::uint32_t crc, std::uint8_t byte) {
    return kCrcTable[(crc ^ byte) & 0xff] ^ (crc >> 8);
}

}  // namespace

PkwareCipher::PkwareCipher(const QByteArray& password) {
    for (const char c : password) {
        update(static_cast<std::uint8_t>(c));
    }
}

void PkwareCipher::update(std::uint8_t plain) {
    key0_ = crcByte(key0_, plain);
    key1_ = (key1_ + (key0_ & 0xff)) * 134775813u + 1;
    key2_ = crcByte(key2_, static_cast<std::uint8_t>(key1_ >> 24));
}

std::array<std::uint8_t, PkwareCipher::kHeaderSize> PkwareCipher::header(std::uint8_t checkByte) {
    // The system generator: the header's bytes must not repeat between packages, or two
    // packages with one password would share the cipher's stream.
    quint32 random[3];
    QRandomGenerator::system()->fillRange(random);
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::memcpy(bytes.data(), random, kHeaderSize - 1);
    bytes[kHeaderSize - 1] = checkByte;
    encrypt(bytes.data(), bytes.size());
    return bytes;
}

void PkwareCipher::encrypt(std::uint8_t* data, std::size_t size) {
    // Local copies keep the keys in registers through the loop.
    std::uint32_t key0 = key0_;
    std::uint32_t key1 = key1_;
    std::uint32_t key2 = key2_;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t temp = key2 | 2;
        const std::uint8_t plain = data[i];
        data[i] = plain ^ static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
        key0 = crcByte(key0, plain);
        key1 = (key1 + (key0 & 0xff)) * 134775813u + 1;
        key2 = crcByte(key2, static_cast<std::uint8_t>(key1 >> 24));
    }
    key0_ = key0;
    key1_ = key1;
    key2_ = key2;
}

}  // namespace quillbox::archive_detail
