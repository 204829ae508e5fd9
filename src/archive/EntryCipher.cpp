/*
 * Holds exactly one of two ciphers, chosen in the constructor, and forwards each call to whichever
 * is set. For one entry the order is writeHeader, then encrypt over the data in sequence, then
 * writeTrailer. With the classic cipher trailerSize() is 0 and writeTrailer writes nothing.
 */
#include "archive/EntryCipher.h"

#include <cstring>

namespace quillbox::archive_detail {

EntryCipher::EntryCipher(ZipCipher cipher, const QByteArray& password) {
    // Every value other than Aes256 selects the classic cipher.
    if (cipher == ZipCipher::Aes256) {
        aes_.emplace(password);
    } else {
        classic_.emplace(password);
    }
}

std::size_t EntryCipher::headerSize() const {
    return aes_ ? AesCipher::kHeaderSize : PkwareCipher::kHeaderSize;
}

std::size_t EntryCipher::trailerSize() const {
    return aes_ ? AesCipher::kTrailerSize : 0;
}

void EntryCipher::writeHeader(std::uint8_t* out, std::uint8_t checkByte) {
    if (aes_) {
        const auto header = aes_->header();
        std::memcpy(out, header.data(), header.size());
    } else {
        // The classic header carries the caller's check byte.
        const auto header = classic_->header(checkByte);
        std::memcpy(out, header.data(), header.size());
    }
}

void EntryCipher::encrypt(std::uint8_t* data, std::size_t size) {
    if (aes_) {
        aes_->encrypt(data, size);
    } else {
        classic_->encrypt(data, size);
    }
}

void EntryCipher::writeTrailer(std::uint8_t* out) {
    if (aes_) {
        const auto trailer = aes_->trailer();
        std::memcpy(out, trailer.data(), trailer.size());
    }
}

}  // namespace quillbox::archive_detail
