/*
 * Small helpers shared by the archive code: libzip error codes turned into text, an archive opened
 * with its error code handed back, message lines and answers shaped, the password turned into
 * bytes, Info-ZIP method names, and the encryption test for an entry. Each function stands alone
 * and keeps no state.
 */
#include "archive/LibzipSupport.h"

#include <QFile>

#include "support/AnsiText.h"

namespace quillbox::archive_detail {

QString libzipErrorText(int zipError, int systemError) {
    zip_error_t error;
    // The system error is set only when libzip says this code carries one, so a systemError passed
    // with a plain zip error is ignored.
    zip_error_init_with_code(&error, zipError);
    if (systemError != 0 && zip_error_system_type(&error) == ZIP_ET_SYS) {
        error.sys_err = systemError;
    }
    // The text is copied out before zip_error_fini, which frees the string that zip_error_strerror
    // built.
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString libzipErrorText(zip_error_t* error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

ZipHandle openArchive(const QString& path, int flags, int& zipError) {
    // Reset first, so a caller sees ZIP_ER_OK after a successful open.
    zipError = ZIP_ER_OK;
    int code = ZIP_ER_OK;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (archive == nullptr) {
        zipError = code;
    }
    return ZipHandle(archive);
}

std::optional<QString> progressLine(const QString& raw, int maxLength) {
    QString text = raw;
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        text.truncate(nul);
    }
    // Checked after the NUL cut: "a\0bc" becomes "a" and is dropped.
    if (text.size() < 2) {
        return std::nullopt;
    }
    // With maxLength 4, "a/b/c" is cut to "a/b" and then shown as "a\b"; a "/" at index 0 stays as
    // it is.
    if (text.size() >= maxLength) {
        text.truncate(maxLength - 1);
    }
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'/') {
            text[i] = u'\\';
        }
    }
    return text;
}

QString trimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // An all-space text ends with begin equal to end and gives an empty string.
    while (begin < end && text[begin] == u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u' ') {
        --end;
    }
    return text.mid(begin, end - begin);
}

QByteArray passwordBytes(const QString& password, int maxBytes) {
    QByteArray bytes = toAnsi(password);
    if (bytes.size() > maxBytes) {
        bytes.truncate(maxBytes);
    }
    return bytes;
}

QString methodName(zip_uint16_t method) {
    switch (method) {
        case ZIP_CM_STORE:
            return QStringLiteral("Stored");
        case ZIP_CM_SHRINK:
            return QStringLiteral("Shrunk");
        case ZIP_CM_REDUCE_1:
        case ZIP_CM_REDUCE_2:
        case ZIP_CM_REDUCE_3:
        case ZIP_CM_REDUCE_4:
            // Counted from ZIP_CM_REDUCE_1, which gives Reduce1.
            return QStringLiteral("Reduce%1").arg(method - ZIP_CM_REDUCE_1 + 1);
        case ZIP_CM_IMPLODE:
            return QStringLiteral("Implode");
        case ZIP_CM_DEFLATE:
            return QStringLiteral("Deflate");
        case ZIP_CM_DEFLATE64:
            return QStringLiteral("Deflate64");
        case ZIP_CM_BZIP2:
            return QStringLiteral("BZip2");
        case ZIP_CM_LZMA:
            return QStringLiteral("LZMA");
        case ZIP_CM_XZ:
            return QStringLiteral("XZ");
        case ZIP_CM_PPMD:
            return QStringLiteral("PPMd");
        default:
            // Unknown codes are padded to three digits: 99 gives "Unk:099".
            return QStringLiteral("Unk:%1").arg(method, 3, 10, QChar(u'0'));
    }
}

bool entryEncrypted(const zip_stat_t& stat) {
    // A stat whose valid mask lacks the encryption method counts as not encrypted.
    return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
}

}  // namespace quillbox::archive_detail
