#pragma once

#include <QByteArray>
#include <cstddef>
#include <vector>

namespace quillbox::archive_detail {

// The keys of one WinZip AES entry, drawn from the password and the entry's salt with
// PBKDF2-HMAC-SHA1 (1000 rounds): the AES key and the HMAC-SHA1 key, `keySize` bytes each, then
// the two bytes that check the password. The writer and the reader draw them here so that the
// two can never disagree on the layout. Cleared when they go.
class WinZipAesKeys {
  public:
    static constexpr std::size_t kCheckSize = 2;

    WinZipAesKeys(const QByteArray& password, const unsigned char* salt, std::size_t saltSize,
                  std::size_t keySize);
    ~WinZipAesKeys();
    WinZipAesKeys(const WinZipAesKeys&) = delete;
    WinZipAesKeys& operator=(const WinZipAesKeys&) = delete;

    // False when libcrypto could not derive them; the keys are then not to be used.
    bool valid() const { return valid_; }
    const unsigned char* aesKey() const { return bytes_.data(); }
    const unsigned char* macKey() const { return bytes_.data() + keySize_; }
    const unsigned char* passwordCheck() const { return bytes_.data() + 2 * keySize_; }

  private:
    std::size_t keySize_;
    std::vector<unsigned char> bytes_;
    bool valid_ = false;
};

}  // namespace quillbox::archive_detail
