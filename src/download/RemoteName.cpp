/*
 * Checks and rewrites names that a server sent before they become local path components, listing
 * text or log lines. isPlainName is the base test. isListableName adds the listing's separators to
 * it, and splitPlainPath applies it to each "/"-separated part. unsavablePath combines a
 * control-character check with splitPlainPath to give the person a reason in words.
 */
#include "download/RemoteName.h"

#include "support/PrintableText.h"

namespace quillbox {

bool isPlainName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u'\0' || c == u'\r' || c == u'\n') {
            return false;
        }
    }
    return true;
}

bool isListableName(const QString& name) {
    return isPlainName(name) && !name.contains(u'$') && !name.contains(u'|') &&
           !name.contains(u'\t');
}

QString printableName(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (code == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (code == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (code < 0x20 || code == 0x7f) {
            // Other C0 controls and DEL become \x with two upper-case hex digits: code 0x1b gives
            // \x1B, and NUL gives \x00.
            shown +=
                QStringLiteral("\\x") + QString::number(code, 16).rightJustified(2, u'0').toUpper();
        } else {
            shown += c;
        }
    }
    return shown;
}

std::optional<QStringList> splitPlainPath(const QString& path) {
    QString trimmed = path;
    // Only one trailing slash is dropped: "a/b//" becomes "a/b/", whose empty last part then fails
    // isPlainName.
    if (trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QStringList parts = trimmed.split(u'/');
    for (const QString& part : parts) {
        if (!isPlainName(part)) {
            return std::nullopt;
        }
    }
    return parts;
}

std::optional<QString> unsavablePath(const QString& path) {
    if (hasControlCharacter(path)) {
        return QStringLiteral(
            "its name holds a control character, which is never saved; the "
            "sender can rename it on the server");
    }
    // splitPlainPath accepts a single trailing "/", so a path ending in one is refused here
    // separately.
    if (!splitPlainPath(path) || path.endsWith(u'/')) {
        return QStringLiteral(
            "its name is empty, \".\" or \"..\", or holds \"/\" or \"\\\", "
            "so it could land outside the Downloads folder");
    }
    return std::nullopt;
}

}  // namespace quillbox
