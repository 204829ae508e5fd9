#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quillbox::archive_detail {

// The classic PKWARE stream cipher of zip entries (the one every unzip program opens with a
// password). One object encrypts one entry: its header first, then the entry's data in order.
class PkwareCipher {
  public:
    static constexpr std::size_t kHeaderSize = 12;

    explicit PkwareCipher(const QByteArray& password);

    // The entry's 12-byte encryption header, encrypted: 11 random bytes and `checkByte`, which
    // unzip compares to tell a wrong password at once (the CRC's high byte, or the high byte
    // of the DOS time when the entry's sizes follow its data). Call before encrypt().
    std::array<std::uint8_t, kHeaderSize> header(std::uint8_t checkByte);
    void encrypt(std::uint8_t* data, std::size_t size);

  private:
    void update(std::uint8_t plain);

    std::uint32_t key0_ = 0x12345678;
    std::uint32_t key1_ = 0x23456789;
    std::uint32_t key2_ = 0x34567890;
};

}  // namespace quillbox::archive_detail
