#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace quillbox::archive_detail {

// Checks the authentication code of one WinZip AES entry: the HMAC-SHA1 over its encrypted
// bytes, keyed from the password. An AE-2 entry (7-Zip writes every AES entry so) carries no
// CRC: this code is its only check, and a reader that looks for a CRC instead finds 0.
// `dataOffset` and `storedSize` give the entry's stored bytes (salt, password check, data and
// code); `encryptionMethod` is libzip's ZIP_EM_AES_128/192/256. True when the code matches.
// `betweenBlocks` runs after every block read, for a caller that keeps a window answering.
bool winZipAesAuthentic(const QString& archive, quint64 dataOffset, quint64 storedSize,
                        quint16 encryptionMethod, const QByteArray& password,
                        const std::function<void()>& betweenBlocks = {});

}  // namespace quillbox::archive_detail
