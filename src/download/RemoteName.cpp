#include "download/RemoteName.h"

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
    return isPlainName(name) && !name.contains(u'$') && !name.contains(u'|');
}

std::optional<QStringList> splitPlainPath(const QString& path) {
    QString trimmed = path;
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

}  // namespace quillbox
