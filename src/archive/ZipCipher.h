#pragma once

namespace quillbox {

// How the entries of an encrypted archive are encrypted.
enum class ZipCipher {
    // The classic PKWARE stream cipher: every unzip program opens it, and a known-plaintext
    // attack opens it without the password.
    ZipCrypto,
    // WinZip's AES-256 entries (AE-2): 7-Zip, WinZip, bsdtar and libzip open them; Info-ZIP's
    // unzip and Python's zipfile do not.
    Aes256,
};

}  // namespace quillbox
