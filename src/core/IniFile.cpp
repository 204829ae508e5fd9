#include "core/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <functional>

namespace quillbox {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Only blanks and tabs are trimmed, as the profile functions trim.
QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

std::optional<QString> sectionName(QStringView line) {
    const QStringView trimmed = trimBlanks(line);
    if (!trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.indexOf(u']');
    const QStringView name = close < 0 ? trimmed.sliced(1) : trimmed.sliced(1, close - 1);
    return trimBlanks(name).toString();
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringView unquote(QStringView value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) {
            return value.sliced(1, value.size() - 2);
        }
    }
    return value;
}

bool isKeyLine(QStringView line, QStringView key) {
    const qsizetype equals = line.indexOf(u'=');
    return equals >= 0 && sameName(trimBlanks(line.first(equals)), key);
}

// Puts one key into the lines as the profile functions would.
void setKey(QStringList& lines, const IniEntry& entry) {
    const QString newLine = entry.key + u'=' + entry.value;
    qsizetype sectionStart = -1;  // index of the header line
    qsizetype sectionEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines.at(i))) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (sameName(*name, entry.section)) {
                sectionStart = i;
            }
        }
    }
    if (sectionStart < 0) {
        lines.append(u'[' + entry.section + u']');
        lines.append(newLine);
        return;
    }
    qsizetype lastContent = sectionStart;
    for (qsizetype i = sectionStart + 1; i < sectionEnd; ++i) {
        if (isKeyLine(lines.at(i), entry.key)) {
            lines[i] = newLine;
            return;
        }
        if (!trimBlanks(lines.at(i)).isEmpty()) {
            lastContent = i;
        }
    }
    lines.insert(lastContent + 1, newLine);
}

}  // namespace

// --- Contents ------------------------------------------------------------------------------

namespace {

// The text of a file seen as code units (bytes, or UTF-16 units) without decoding it. Line
// ends, blanks, '[' and '=' are ASCII characters in every encoding of TextFile.h, and in
// UTF-8 no byte of a longer character is below 0x80: the structure of a line is found
// without decoding, and only the parts that are needed are decoded.
class Units {
  public:
    Units(QByteArrayView bytes, TextEncoding encoding)
        : bytes_(bytes),
          encoding_(encoding),
          size_(encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1) {}

    qsizetype count() const { return bytes_.size() / size_; }

    char16_t at(qsizetype index) const {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
        if (size_ == 1) {
            return data[index];
        }
        const unsigned char first = data[2 * index];
        const unsigned char second = data[2 * index + 1];
        return encoding_ == TextEncoding::Utf16LE ? char16_t(first | (second << 8))
                                                  : char16_t((first << 8) | second);
    }

    QString decode(qsizetype begin, qsizetype end) const {
        return decodeText(bytes_.sliced(begin * size_, (end - begin) * size_), encoding_);
    }

    // A value of bytes rather than text (the scrambled password) in a UTF-8 file: written
    // there as UTF-8 it is valid UTF-8; written as Windows-1252 while the file still was, and
    // left so when another line made the file UTF-8, it is not, and is read as it was written.
    QString decodeOpaque(qsizetype begin, qsizetype end) const {
        if (encoding_ != TextEncoding::Utf8 && encoding_ != TextEncoding::Utf8WithBom) {
            return decode(begin, end);
        }
        const QByteArrayView raw = bytes_.sliced(begin, end - begin);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(raw);
        return utf8.hasError() ? decodeText(raw, TextEncoding::Windows1252) : text;
    }

  private:
    QByteArrayView bytes_;
    TextEncoding encoding_;
    int size_;
};

// One line of the units from `begin`: where it ends (before its line break) and where its
// first "=" stands (-1: none).
struct LineSpan {
    qsizetype end = 0;
    qsizetype equals = -1;
};

LineSpan scanLine(const Units& units, qsizetype begin) {
    LineSpan line{begin, -1};
    const qsizetype count = units.count();
    while (line.end < count) {
        const char16_t unit = units.at(line.end);
        if (unit == u'\r' || unit == u'\n') {
            break;
        }
        if (unit == u'=' && line.equals < 0) {
            line.equals = line.end;
        }
        ++line.end;
    }
    return line;
}

// Where the next line begins after a line ending at `end` ("\r\n", "\r" or "\n").
qsizetype nextLineStart(const Units& units, qsizetype end) {
    if (end >= units.count()) {
        return end;
    }
    return end + ((units.at(end) == u'\r' && end + 1 < units.count() && units.at(end + 1) == u'\n')
                      ? 2
                      : 1);
}

bool isSectionLine(const Units& units, qsizetype begin, qsizetype end) {
    while (begin < end && (units.at(begin) == u' ' || units.at(begin) == u'\t')) {
        ++begin;
    }
    return begin < end && units.at(begin) == u'[';
}

// Writes the whole file under a temporary name and renames it over the old one.
std::optional<SessionError> replaceFile(const QString& path, const QByteArray& bytes) {
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly)) {
        return makeError(errors::kPermissionDenied,
                         path + QStringLiteral(" (") + save.errorString() + u')');
    }
    save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString failure;
    if (save.write(bytes) != bytes.size()) {
        failure = save.errorString();
        save.cancelWriting();
    }
    if (!save.commit()) {
        return makeError(errors::kDeviceIoError,
                         path + QStringLiteral(" (") +
                             (failure.isEmpty() ? save.errorString() : failure) + u')');
    }
    return std::nullopt;
}

using EntryRefusal = std::function<void(const IniEntry& entry, const QString& why)>;

// `content` with the accepted entries set. Windows-1252 text can happen to form valid UTF-8
// ("Ã©"); the next reading would then take the whole file for UTF-8 and misread every other
// value. Such a value is left out (and refused), and the file keeps its encoding.
TextFileContent withEntries(const TextFileContent& content,
                            const std::vector<const IniEntry*>& accepted,
                            const EncodingEvidence& textParts, const EntryRefusal& refuse) {
    const auto readsBack = [&](const TextFileContent& candidate) {
        return parseTextFile(composeTextFile(candidate), textParts).lines == candidate.lines;
    };
    TextFileContent updated = content;
    for (const IniEntry* entry : accepted) {
        setKey(updated.lines, *entry);
    }
    if (readsBack(updated)) {
        return updated;
    }
    updated = content;
    for (const IniEntry* entry : accepted) {
        TextFileContent candidate = updated;
        setKey(candidate.lines, *entry);
        if (readsBack(candidate)) {
            updated = std::move(candidate);
        } else {
            refuse(*entry, QStringLiteral("its characters would make the ") +
                               encodingName(content.format.encoding) +
                               QStringLiteral(" file read as another encoding"));
        }
    }
    return updated;
}

}  // namespace

QString IniFile::Contents::read(const QString& section, const QString& key) const {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& s) { return sameName(s.name, section); });
    if (found == sections_.end()) {
        return {};
    }
    return found->values.value(key.toCaseFolded());
}

bool IniFile::Contents::contains(const QString& section, const QString& key) const {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& s) { return sameName(s.name, section); });
    return found != sections_.end() && found->values.contains(key.toCaseFolded());
}

QStringList IniFile::Contents::keys(const QString& section) const {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& s) { return sameName(s.name, section); });
    return found == sections_.end() ? QStringList() : found->names;
}

// --- IniFile -------------------------------------------------------------------------------

IniFile::IniFile(QString path, QStringList opaqueKeys)
    : path_(std::move(path)), opaqueKeys_(std::move(opaqueKeys)) {}

EncodingEvidence IniFile::evidence() const {
    if (opaqueKeys_.isEmpty()) {
        return {};
    }
    // Key names are ASCII, which reads the same in both encodings in question; compared as
    // bytes, since this runs for every line of the file.
    std::vector<QByteArray> keys;
    for (const QString& key : opaqueKeys_) {
        keys.push_back(key.toLatin1());
    }
    return [keys = std::move(keys)](QByteArrayView line) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) {
            return line;
        }
        QByteArrayView key = line.first(equals);
        while (!key.isEmpty() && (key.front() == ' ' || key.front() == '\t')) {
            key = key.sliced(1);
        }
        while (!key.isEmpty() && (key.back() == ' ' || key.back() == '\t')) {
            key.chop(1);
        }
        for (const QByteArray& opaque : keys) {
            if (key.compare(opaque, Qt::CaseInsensitive) == 0) {
                return line.first(equals);
            }
        }
        return line;
    };
}

IniFile::Contents IniFile::load(std::span<const IniKeyName> wanted) const {
    TextFileRead file = readTextFileBytes(path_);
    if (file.status != TextFileRead::Status::Read) {
        Contents contents;
        contents.status_ = file.status;
        contents.failure_ = file.failure;
        return contents;
    }
    return parse(file.bytes, wanted);
}

IniFile::Contents IniFile::parse(QByteArrayView bytes, std::span<const IniKeyName> wanted) const {
    Contents contents;
    contents.status_ = TextFileRead::Status::Read;
    contents.format_ = detectTextFormat(bytes, evidence());
    const Units units(bytes.sliced(byteOrderMark(contents.format_.encoding).size()),
                      contents.format_.encoding);

    // One pass: the first section of each name, and in it the first line of each key asked
    // for. Decoding the key of every line costs little next to keeping every value.
    Contents::Section* open = nullptr;
    std::vector<QString> wantedKeys;  // case-folded, of the open section
    bool everyKey = false;            // the open section was asked for whole
    const qsizetype count = units.count();
    qsizetype begin = 0;
    while (begin < count) {
        const auto [end, equals] = scanLine(units, begin);
        if (isSectionLine(units, begin, end)) {
            const std::optional<QString> name = sectionName(units.decode(begin, end));
            const bool seen =
                std::any_of(contents.sections_.begin(), contents.sections_.end(),
                            [&](const Contents::Section& s) { return sameName(s.name, *name); });
            open = nullptr;
            wantedKeys.clear();
            everyKey = false;
            if (!seen) {
                contents.sections_.push_back(Contents::Section{*name, {}});
                open = &contents.sections_.back();
                for (const IniKeyName& entry : wanted) {
                    if (sameName(entry.section, *name)) {
                        everyKey = everyKey || entry.key.isEmpty();
                        wantedKeys.push_back(entry.key.toCaseFolded());
                    }
                }
            }
        } else if (!wantedKeys.empty() && equals >= 0) {
            const QString spelled = trimBlanks(units.decode(begin, equals)).toString();
            const QString key = spelled.toCaseFolded();
            if ((everyKey ||
                 std::find(wantedKeys.begin(), wantedKeys.end(), key) != wantedKeys.end()) &&
                !open->values.contains(key)) {
                open->names << spelled;
                const QString line = opaqueKeys_.contains(key, Qt::CaseInsensitive)
                                         ? units.decodeOpaque(equals + 1, end)
                                         : units.decode(equals + 1, end);
                const QStringView value = unquote(trimBlanks(line));
                open->values.insert(
                    key,
                    value.first(std::min<qsizetype>(value.size(), kMaxValueLength)).toString());
            }
        }
        begin = nextLineStart(units, end);
    }
    return contents;
}

QString IniFile::read(const QString& section, const QString& key) const {
    const IniKeyName name{section, key};
    return load(std::span<const IniKeyName>(&name, 1)).read(section, key);
}

IniWriteResult IniFile::write(const QString& section, const QString& key,
                              const QString& value) const {
    const IniEntry entry{section, key, value};
    return write(std::span<const IniEntry>(&entry, 1));
}

IniWriteResult IniFile::write(std::span<const IniEntry> entries) const {
    IniWriteResult result;
    const TextFileRead file = readTextFileBytes(path_);
    if (file.status == TextFileRead::Status::Unreadable) {
        // Writing now would leave a file holding only the keys written.
        result.error = makeError(errors::kPermissionDenied,
                                 path_ + QStringLiteral(" cannot be read (") + file.failure +
                                     QStringLiteral("), so it is left as it is"));
        return result;
    }
    const EncodingEvidence textParts = evidence();
    TextFileContent content;
    if (file.status == TextFileRead::Status::Read) {
        content = parseTextFile(file.bytes, textParts);
    }
    const auto refuse = [&](const IniEntry& entry, const QString& why) {
        result.refused.push_back(IniRefusal{
            entry.key,
            makeError(errors::kInvalidProcedureCall,
                      QStringLiteral("the value of ") + entry.key + QStringLiteral(" in ") + path_ +
                          QStringLiteral(" was not written: ") + why)});
    };
    std::vector<const IniEntry*> accepted;
    for (const IniEntry& entry : entries) {
        if (const std::optional<QString> why = refusalFor(entry.value, content.format.encoding)) {
            refuse(entry, *why);
        } else {
            accepted.push_back(&entry);
        }
    }
    if (accepted.empty()) {
        return result;
    }

    const TextFileContent updated = withEntries(content, accepted, textParts, refuse);
    if (file.status == TextFileRead::Status::Read && updated.lines == content.lines) {
        return result;  // every value is there already
    }

    result.error = replaceFile(path_, composeTextFile(updated));
    return result;
}

std::optional<QString> IniFile::refusalFor(const QString& value, TextEncoding encoding) {
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c.isNull()) {
            return QStringLiteral("it holds a line break or NUL, which one line cannot hold");
        }
    }
    if (const std::optional<QChar> c = firstUnencodable(value, encoding)) {
        return QStringLiteral("the file is ") + encodingName(encoding) +
               QStringLiteral(", which cannot hold the character U+") +
               QString::number(c->unicode(), 16).toUpper().rightJustified(4, u'0');
    }
    return std::nullopt;
}

bool IniFile::readsBackUnchanged(const QString& value) {
    if (value.size() > kMaxValueLength) {
        return false;
    }
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c.isNull()) {
            return false;
        }
    }
    return trimBlanks(value).size() == value.size() && unquote(value).size() == value.size();
}

}  // namespace quillbox
