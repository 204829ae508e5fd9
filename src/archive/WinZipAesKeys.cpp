/*
 * Derives the AES key, the HMAC key and the two-byte password check in one PBKDF2-HMAC-SHA1 call
 * of 2 * keySize + 2 bytes, which the header's accessors slice.
 */
#include "archive/WinZipAesKeys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace quillbox::archive_detail {
namespace {

constexpr int kRounds = 1000;

}  // namespace

WinZipAesKeys::WinZipAesKeys(const QByteArray& password, const unsigned char* salt,
                             std::size_t saltSize, std::size_t keySize)
    : keySize_(keySize), bytes_(2 * keySize + kCheckSize) {
    valid_ = PKCS5_PBKDF2_HMAC_SHA1(password.constData(), static_cast<int>(password.size()), salt,
                                    static_cast<int>(saltSize), kRounds,
                                    static_cast<int>(bytes_.size()), bytes_.data()) == 1;
}

WinZipAesKeys::~WinZipAesKeys() {
    // The buffer holds key material, so it is wiped before the vector frees it.
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

}  // namespace quillbox::archive_detail
