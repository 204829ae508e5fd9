/*
 * Checks whether a password fits in a package, and decides how long a generated password is. The
 * encoding test runs before the length test, so a password that fails both is reported for its
 * character.
 */
#include "core/PackagePassword.h"

#include <algorithm>

#include "core/TextFile.h"

namespace quillbox {

std::optional<ErrorDetail> packagePasswordProblem(const QString& password) {
    if (const std::optional<QChar> c = firstUnencodable(password, TextEncoding::Windows1252)) {
        return errorDetail(
            QT_TRANSLATE_NOOP("SessionError",
                              "it holds the character U+%1, which a package password cannot "
                              "carry (only Windows-1252 characters can)"),
            {QString::number(c->unicode(), 16).toUpper().rightJustified(4, u'0')});
    }
    if (password.size() > kMaxPackagePasswordLength) {
        return errorDetail(
            QT_TRANSLATE_NOOP("SessionError",
                              "it has %1 characters; a package password has at "
                              "most %2"),
            {QString::number(password.size()), QString::number(kMaxPackagePasswordLength)});
    }
    return std::nullopt;
}

int generatedPasswordLength(qint32 setting, bool aes) {
    // A setting below 1 becomes 6 and one above 80 becomes 80, and only then is the AES floor
    // applied: a setting of 0 with AES gives 6 and then 16, and 120 without AES gives 80.
    int length = setting < 1 ? 6 : std::min<int>(setting, kMaxPackagePasswordLength);
    if (aes) {
        length = std::max(length, kMinAesPasswordLength);
    }
    return length;
}

}  // namespace quillbox
