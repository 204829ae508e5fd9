#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillbox::archive_detail {

// WinZip's AES-256 encryption of one zip entry (AE-2): a random salt per entry, keys drawn
// from the password with PBKDF2-HMAC-SHA1 (1000 rounds), AES in counter mode with a
// little-endian counter from 1, and an HMAC-SHA1 over the encrypted bytes of which the first
// 10 bytes follow the data. The entry's stored bytes are header(), the data as encrypt()
// leaves it, then trailer().
//
// A salt is never used twice: every object draws its own, so no two entries share a key
// stream even under one password.
class AesCipher {
  public:
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kHeaderSize = kSaltSize + 2;  // salt, password check
    static constexpr std::size_t kTrailerSize = 10;

    // Throws std::bad_alloc or std::runtime_error when libcrypto fails.
    explicit AesCipher(const QByteArray& password);
    // For tests that compare with known vectors: a given salt instead of a random one.
    AesCipher(const QByteArray& password, const std::array<std::uint8_t, kSaltSize>& salt);
    ~AesCipher();
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;
    AesCipher(AesCipher&&) noexcept;
    AesCipher& operator=(AesCipher&&) noexcept;

    std::array<std::uint8_t, kHeaderSize> header() const;
    // Encrypts in place; pieces of any size, in order.
    void encrypt(std::uint8_t* data, std::size_t size);
    // The authentication code over everything encrypt() produced. Call once, at the end.
    std::array<std::uint8_t, kTrailerSize> trailer();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillbox::archive_detail
