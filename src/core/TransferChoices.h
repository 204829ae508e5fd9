#pragma once

#include <QString>

namespace quillbox {

// How packages are encrypted ("PackageCipher").
enum class PackageEncryption {
    ZipCrypto,  // the classic zip cipher: every unzip program opens it, an attacker too
    Aes256,     // AES-256 entries: 7-Zip, WinZip, bsdtar and libzip open them
};

// How the station reaches the server ("TransferProtocol").
enum class Transport {
    Ftp,   // FTP, or FTP over TLS as FTPSecurity says
    Sftp,  // SFTP over SSH; FTPSecurity does not apply
};

// The value of "PackageCipher": ZipCrypto (also when empty) or AES256, in any letter case.
// Anything else throws SessionFailure (Invalid procedure call) naming the valid values: a
// mistyped value must never fall back to the weaker cipher.
PackageEncryption packageEncryptionFromSetting(const QString& setting);

// The value of "TransferProtocol": FTP (also when empty) or SFTP, in any letter case. Anything
// else throws as packageEncryptionFromSetting does: a mistyped value must never fall back to
// clear text.
Transport transportFromSetting(const QString& setting);

}  // namespace quillbox
