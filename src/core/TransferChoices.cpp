/*
 * Turns the PackageCipher and TransferProtocol setting texts into enum values: each parser trims
 * the text, takes an empty text as its first choice, compares names in any letter case, and throws
 * through refuse for anything else.
 */
#include "core/TransferChoices.h"

#include "core/SessionError.h"

namespace quillbox {
namespace {

bool named(const QString& value, const char* name) {
    return value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Never returns; the thrown SessionFailure names the key, the trimmed value and the valid names,
// so callers need no return after calling it.
[[noreturn]] void refuse(const char* key, const QString& value, const char* valid) {
    throw SessionFailure(makeError(
        errors::kInvalidProcedureCall,
        errorDetail(QT_TRANSLATE_NOOP("SessionError", "the setting %1=%2 is not one of %3"),
                    {QString::fromLatin1(key), value, QString::fromLatin1(valid)})));
}

}  // namespace

PackageEncryption packageEncryptionFromSetting(const QString& setting) {
    const QString value = setting.trimmed();
    if (value.isEmpty() || named(value, "ZipCrypto")) {
        return PackageEncryption::ZipCrypto;
    }
    if (named(value, "AES256")) {
        return PackageEncryption::Aes256;
    }
    refuse("PackageCipher", value, "ZipCrypto, AES256");
}

Transport transportFromSetting(const QString& setting) {
    const QString value = setting.trimmed();
    if (value.isEmpty() || named(value, "FTP")) {
        return Transport::Ftp;
    }
    if (named(value, "SFTP")) {
        return Transport::Sftp;
    }
    refuse("TransferProtocol", value, "FTP, SFTP");
}

}  // namespace quillbox
