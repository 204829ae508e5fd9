/*
 * Checks a WinZip AES entry's authentication code by rereading the entry's stored bytes straight
 * from the archive file, not through libzip. The stored bytes are laid out as a salt of half the
 * key size, a two-byte password check, the encrypted data and a ten-byte code. Keys come from
 * WinZipAesKeys, and the password check is compared first, so a wrong password is rejected before
 * any hashing. The data is then fed to OpenSSL's HMAC-SHA1 in blocks, and the first ten digest
 * bytes must equal the stored code.
 */
#include "archive/WinZipAes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zip.h>

#include <QFile>
#include <memory>
#include <vector>

#include "archive/WinZipAesKeys.h"

namespace quillbox::archive_detail {
namespace {

// Sizes of the password check and of the truncated HMAC that ends the entry.
constexpr qint64 kCheckSize = 2;
constexpr qint64 kCodeSize = 10;
// Data is hashed in blocks of at most this size, with betweenBlocks run after each one.
constexpr qint64 kBlock = 256 * 1024;

struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// The bytes of the AES key for libzip's method, 0 for a method that is no WinZip AES.
int keySizeOf(quint16 encryptionMethod) {
    switch (encryptionMethod) {
        case ZIP_EM_AES_128:
            return 16;
        case ZIP_EM_AES_192:
            return 24;
        case ZIP_EM_AES_256:
            return 32;
        default:
            return 0;
    }
}

}  // namespace

bool winZipAesAuthentic(const QString& archive, quint64 dataOffset, quint64 storedSize,
                        quint16 encryptionMethod, const QByteArray& password,
                        const std::function<void()>& betweenBlocks) {
    const int keySize = keySizeOf(encryptionMethod);
    if (keySize == 0) {
        return false;
    }
    // For a 32-byte AES-256 key the salt is 16 bytes; for a 16-byte AES-128 key it is 8.
    const qint64 saltSize = keySize / 2;
    // Anything shorter cannot hold the fixed fields (AES-256 needs at least 16 + 2 + 10 = 28
    // bytes), so it fails here rather than reading past the entry.
    if (storedSize < static_cast<quint64>(saltSize + kCheckSize + kCodeSize)) {
        return false;
    }
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(static_cast<qint64>(dataOffset))) {
        return false;
    }
    const QByteArray salt = file.read(saltSize);
    const QByteArray check = file.read(kCheckSize);
    if (salt.size() != saltSize || check.size() != kCheckSize) {
        return false;
    }
    const WinZipAesKeys keys(password, reinterpret_cast<const unsigned char*>(salt.constData()),
                             static_cast<size_t>(salt.size()), static_cast<size_t>(keySize));
    // A mismatched password check means the password is wrong, so no HMAC is computed.
    if (!keys.valid() ||
        QByteArray(reinterpret_cast<const char*>(keys.passwordCheck()), kCheckSize) != check) {
        return false;
    }
    const std::unique_ptr<EVP_MAC, MacFree> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    const std::unique_ptr<EVP_MAC_CTX, MacContextFree> mac(hmac ? EVP_MAC_CTX_new(hmac.get())
                                                                : nullptr);
    char digestName[] = "SHA1";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    if (!mac ||
        EVP_MAC_init(mac.get(), keys.macKey(), static_cast<size_t>(keySize), parameters) != 1) {
        return false;
    }
    // Only the encrypted data is hashed: an AES-256 entry with storedSize 1028 hashes 1028 - 16 -
    // 2 - 10 = 1000 bytes.
    qint64 left = static_cast<qint64>(storedSize) - saltSize - kCheckSize - kCodeSize;
    while (left > 0) {
        const QByteArray block = file.read(std::min(left, kBlock));
        // An empty read means the file ended early; returning here also keeps the loop from
        // spinning forever.
        if (block.isEmpty() ||
            EVP_MAC_update(mac.get(), reinterpret_cast<const unsigned char*>(block.constData()),
                           static_cast<size_t>(block.size())) != 1) {
            return false;
        }
        left -= block.size();
        if (betweenBlocks) {
            betweenBlocks();
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t digestSize = 0;
    // The code sits right after the data, where the loop left the file position; only its first
    // ten bytes are compared against the digest.
    const QByteArray code = file.read(kCodeSize);
    return EVP_MAC_final(mac.get(), digest, &digestSize, sizeof digest) == 1 &&
           digestSize >= static_cast<size_t>(kCodeSize) &&
           code == QByteArray(reinterpret_cast<const char*>(digest), kCodeSize);
}

}  // namespace quillbox::archive_detail
