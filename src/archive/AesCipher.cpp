/*
 * Implements the AES-256 counter-mode encryption and HMAC-SHA1 code of one zip entry on libcrypto.
 * The constructor derives the keys from the password and salt, keys an ECB context that turns
 * counter blocks into key stream, and keys an HMAC context. encrypt() XORs that key stream into
 * the data in place and feeds the result to the HMAC; trailer() finishes the HMAC. Key stream is
 * made kStreamBlocks blocks at a time and kept in State between calls, so pieces of any size
 * follow one continuous stream.
 */
#include "archive/AesCipher.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "archive/WinZipAesKeys.h"

namespace quillbox::archive_detail {
namespace {

// 32-byte keys make this AES-256; the HMAC key is taken as this length too.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kBlock = 16;
// Key stream made per call into libcrypto: large enough to keep AES busy on whole blocks.
constexpr std::size_t kStreamBlocks = 256;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const noexcept { EVP_MAC_CTX_free(context); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const noexcept { EVP_MAC_free(mac); }
};

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// Fetched once: every entry needs one, and the fetch walks libcrypto's provider tables.
EVP_MAC* hmac() {
    // A function-local static is initialised once; if the fetch fails, the null result stays
    // cached and every call throws.
    static const std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    check(mac != nullptr, "HMAC is not available");
    return mac.get();
}

}  // namespace

struct AesCipher::State {
    std::array<std::uint8_t, kSaltSize> salt{};
    std::array<std::uint8_t, 2> verifier{};
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> aes;
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> mac;
    // Starts at 0 and refill() increments before use, so the first block encrypts counter 1.
    std::uint64_t counter = 0;  // of the last block in `stream`; 128 bits, the high half 0
    std::array<std::uint8_t, kStreamBlocks * kBlock> stream{};
    // Starting "all used" makes the first encrypt() call refill before applying anything.
    std::size_t used = stream.size();  // bytes of `stream` already applied

    void refill() {
        std::array<std::uint8_t, kStreamBlocks * kBlock> counters{};
        for (std::size_t b = 0; b < kStreamBlocks; ++b) {
            ++counter;
            for (std::size_t i = 0; i < 8; ++i) {
                // Only the low 8 bytes of each 16-byte block are written, least significant first,
                // for example counter 258 gives bytes 0x02 0x01 and then zeros; a first refill
                // covers counters 1 to 256, the next 257 to 512.
                counters[b * kBlock + i] = static_cast<std::uint8_t>(counter >> (8 * i));
            }
        }
        int written = 0;
        // With padding off, ECB returns exactly as many bytes as it is given, so anything other
        // than a full 4096 bytes counts as a failure.
        check(EVP_EncryptUpdate(aes.get(), stream.data(), &written, counters.data(),
                                static_cast<int>(counters.size())) == 1 &&
                  static_cast<std::size_t>(written) == stream.size(),
              "AES failed");
        used = 0;
    }
};

AesCipher::AesCipher(const QByteArray& password)
    : AesCipher(password, [] {
          std::array<std::uint8_t, kSaltSize> salt{};
          check(RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1, "no random salt");
          return salt;
      }()) {}

AesCipher::AesCipher(const QByteArray& password, const std::array<std::uint8_t, kSaltSize>& salt)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.salt = salt;
    const WinZipAesKeys keys(password, s.salt.data(), s.salt.size(), kKeySize);
    check(keys.valid(), "PBKDF2 failed");
    // Only the first two bytes of the derived password check are kept; header() writes them after
    // the salt.
    std::memcpy(s.verifier.data(), keys.passwordCheck(), s.verifier.size());

    s.aes.reset(EVP_CIPHER_CTX_new());
    if (!s.aes) {
        throw std::bad_alloc();
    }
    // Counter mode with a little-endian counter is not one of libcrypto's modes: the counter
    // blocks are encrypted as ECB and the result applied here.
    check(EVP_EncryptInit_ex(s.aes.get(), EVP_aes_256_ecb(), nullptr, keys.aesKey(), nullptr) == 1,
          "AES key setup failed");
    EVP_CIPHER_CTX_set_padding(s.aes.get(), 0);

    s.mac.reset(EVP_MAC_CTX_new(hmac()));
    if (!s.mac) {
        throw std::bad_alloc();
    }
    // A writable array, because OSSL_PARAM_construct_utf8_string takes a non-const char pointer.
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_END};
    check(EVP_MAC_init(s.mac.get(), keys.macKey(), kKeySize, params) == 1, "HMAC key setup failed");
}

AesCipher::~AesCipher() {
    // A moved-from object has no state, so only the one that still owns it wipes the key stream.
    if (state_) {
        OPENSSL_cleanse(state_->stream.data(), state_->stream.size());
    }
}

AesCipher::AesCipher(AesCipher&&) noexcept = default;
AesCipher& AesCipher::operator=(AesCipher&&) noexcept = default;

std::array<std::uint8_t, AesCipher::kHeaderSize> AesCipher::header() const {
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::memcpy(bytes.data(), state_->salt.data(), kSaltSize);
    std::memcpy(bytes.data() + kSaltSize, state_->verifier.data(), state_->verifier.size());
    return bytes;
}

void AesCipher::encrypt(std::uint8_t* data, std::size_t size) {
    State& s = *state_;
    for (std::size_t done = 0; done < size;) {
        // Leftover key stream carries into the next call: 10 bytes then 4090 bytes use 10, then
        // the remaining 4086, then refill for the last 4.
        if (s.used == s.stream.size()) {
            s.refill();
        }
        const std::size_t step = std::min(size - done, s.stream.size() - s.used);
        const std::uint8_t* key = s.stream.data() + s.used;
        std::uint8_t* out = data + done;
        for (std::size_t i = 0; i < step; ++i) {
            out[i] ^= key[i];
        }
        s.used += step;
        done += step;
    }
    // The HMAC covers the bytes after the XOR, the encrypted form, as AE-2 needs.
    check(EVP_MAC_update(s.mac.get(), data, size) == 1, "HMAC failed");
}

std::array<std::uint8_t, AesCipher::kTrailerSize> AesCipher::trailer() {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> code{};
    std::size_t length = 0;
    // SHA-1 gives 20 bytes; only the first 10 go into the trailer.
    check(EVP_MAC_final(state_->mac.get(), code.data(), &length, code.size()) == 1 &&
              length >= kTrailerSize,
          "HMAC failed");
    std::array<std::uint8_t, kTrailerSize> bytes{};
    std::memcpy(bytes.data(), code.data(), kTrailerSize);
    return bytes;
}

}  // namespace quillbox::archive_detail
