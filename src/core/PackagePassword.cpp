#include "core/PackagePassword.h"

#include "core/TextFile.h"

namespace quillbox {

std::optional<QString> packagePasswordProblem(const QString& password) {
    if (const std::optional<QChar> c = firstUnencodable(password, TextEncoding::Windows1252)) {
        return QStringLiteral(
                   "it holds the character U+%1, which a package password cannot "
                   "carry (only Windows-1252 characters can)")
            .arg(QString::number(c->unicode(), 16).toUpper().rightJustified(4, u'0'));
    }
    if (password.size() > kMaxPackagePasswordLength) {
        return QStringLiteral("it has %1 characters; a package password has at most %2")
            .arg(password.size())
            .arg(kMaxPackagePasswordLength);
    }
    return std::nullopt;
}

}  // namespace quillbox
