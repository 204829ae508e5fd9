#include "core/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

#include "support/AnsiText.h"

namespace quillbox {
namespace {

// Only blanks and tabs are trimmed, as the profile functions trim.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

std::optional<QString> sectionName(const QString& line) {
    const QString trimmed = trimBlanks(line);
    if (!trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.indexOf(u']');
    const QString name = close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1);
    return trimBlanks(name);
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> keyLine(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) {
        return std::nullopt;
    }
    return KeyLine{trimBlanks(line.left(equals)), trimBlanks(line.mid(equals + 1))};
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) {
            return value.mid(1, value.size() - 2);
        }
    }
    return value;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QStringList IniFile::readLines() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = fromAnsi(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();  // the line end of the last line, not an empty line
    }
    return lines;
}

QString IniFile::read(const QString& section, const QString& key) const {
    const QStringList lines = readLines();
    bool inSection = false;
    bool sectionSeen = false;
    for (const QString& line : lines) {
        if (const auto name = sectionName(line)) {
            if (inSection) {
                break;  // only the first matching section counts
            }
            inSection = !sectionSeen && sameName(*name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (const auto entry = keyLine(line); entry && sameName(entry->key, key)) {
            return unquote(entry->value).left(kMaxValueLength);
        }
    }
    return {};
}

bool IniFile::write(const QString& section, const QString& key, const QString& value) const {
    QStringList lines = readLines();
    const QString newLine = key + u'=' + value;

    qsizetype sectionStart = -1;  // index of the header line
    qsizetype sectionEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines.at(i))) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (sameName(*name, section)) {
                sectionStart = i;
            }
        }
    }

    bool written = false;
    if (sectionStart >= 0) {
        qsizetype lastContent = sectionStart;
        for (qsizetype i = sectionStart + 1; i < sectionEnd; ++i) {
            if (const auto entry = keyLine(lines.at(i)); entry && sameName(entry->key, key)) {
                lines[i] = newLine;
                written = true;
                break;
            }
            if (!trimBlanks(lines.at(i)).isEmpty()) {
                lastContent = i;
            }
        }
        if (!written) {
            lines.insert(lastContent + 1, newLine);
        }
    } else {
        lines.append(u'[' + section + u']');
        lines.append(newLine);
    }

    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += toAnsi(line);
        bytes += "\r\n";
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace quillbox
