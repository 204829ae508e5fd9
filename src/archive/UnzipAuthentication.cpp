// The authentication code of WinZip AES entries, checked over the stored bytes before any
// byte of the entry is written. libzip compares the code only once a reader asks for the
// bytes after the end of the data: inflate stops at the end of its stream and never asks, so a
// deflated entry with an altered code would pass unnoticed, and an AE-2 entry (CRC 0 by
// design) fails its CRC comparison even when whole.
#include "archive/UnzipRun.h"
#include "archive/WinZipAes.h"

namespace quillbox {

using namespace archive_detail;

bool isWinZipAes(const zip_stat_t& stat) {
    return entryEncrypted(stat) &&
           (stat.encryption_method == ZIP_EM_AES_128 || stat.encryption_method == ZIP_EM_AES_192 ||
            stat.encryption_method == ZIP_EM_AES_256);
}

bool isAe2(const zip_stat_t& stat) {
    return isWinZipAes(stat) && (stat.valid & ZIP_STAT_CRC) != 0 && stat.crc == 0;
}

bool UnzipRun::authenticAes(const zip_stat_t& stat, const QString& shown) {
    if (!isWinZipAes(stat)) {
        return true;
    }
    if (stat.index < dataOffsets_.size() && password_ &&
        winZipAesAuthentic(unzip_.zipFile_, dataOffsets_[stat.index], stat.comp_size,
                           stat.encryption_method, *password_, [this] { pump_.pumpIfDue(); })) {
        return true;
    }
    report(Line::Failure, QStringLiteral("error: %1  authentication failed: its authentication "
                                         "code does not match (the entry was altered or "
                                         "damaged, or the password is wrong)")
                              .arg(shown));
    return false;
}

bool UnzipRun::wholeAe2(const zip_stat_t& stat, quint64 delivered, const QString& shown) {
    // Its code held before the first byte was read: only the length is left to compare.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && delivered == stat.size) {
        return true;
    }
    report(Line::Failure,
           QStringLiteral("error: %1  damaged: holds %2 bytes where the archive says %3")
               .arg(shown)
               .arg(delivered)
               .arg(stat.size));
    return false;
}

}  // namespace quillbox
