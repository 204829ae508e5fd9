#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "archive/AesCipher.h"
#include "archive/PkwareCipher.h"
#include "archive/ZipCipher.h"

namespace quillbox::archive_detail {

// The encryption of one entry, whichever cipher the run uses: a header before the data, the
// data encrypted in order, and (AES only) a trailer after it.
class EntryCipher {
  public:
    EntryCipher(ZipCipher cipher, const QByteArray& password);

    std::size_t headerSize() const;
    std::size_t trailerSize() const;
    // Writes headerSize() bytes. `checkByte` is what the classic cipher's header ends with
    // (unzip's quick test of the password); AES carries its own check.
    void writeHeader(std::uint8_t* out, std::uint8_t checkByte);
    void encrypt(std::uint8_t* data, std::size_t size);
    // Writes trailerSize() bytes after the last encrypt().
    void writeTrailer(std::uint8_t* out);

  private:
    std::optional<PkwareCipher> classic_;
    std::optional<AesCipher> aes_;
};

}  // namespace quillbox::archive_detail
