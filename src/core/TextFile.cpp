/*
 * Reads, detects, decodes and writes text files while keeping their encoding and line ends.
 * detectTextFormat takes the encoding from a byte-order mark. Without a mark, it chooses UTF-8
 * when the bytes are valid UTF-8 with some non-ASCII content and Windows-1252 otherwise, then
 * picks CR LF or LF. parseTextFile strips the mark, decodes and splits the text into lines;
 * composeTextFile reverses that. readTextFileBytes supplies the bytes, and firstUnencodable tells
 * whether edited text still fits its encoding.
 */
#include "core/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include "support/AnsiText.h"

namespace quillbox {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kUtf16LEBom[] = "\xFF\xFE";
constexpr char kUtf16BEBom[] = "\xFE\xFF";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Sets `nonAscii`
// when a multi-byte sequence was seen.
bool isValidUtf8(QByteArrayView bytes, bool& nonAscii) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    nonAscii = false;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Lead bytes 0xC0 and 0xC1 (overlong two-byte forms) and 0xF5 upward fall to the else
        // branch and fail.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After 0xE0 the second byte must be 0xA0 or more, which rules out overlong three-byte
            // forms. After 0xED it may be at most 0x9F, which keeps out U+D800 to U+DFFF.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After 0xF0 the second byte must be 0x90 or more, which rules out overlong four-byte
            // forms. After 0xF4 it may be at most 0x8F, which caps code points at U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes is invalid.
        if (i + length > size) {
            return false;
        }
        // Only the first continuation byte has a narrowed range.
        if (data[i + 1] < low || data[i + 1] > high) {
            return false;
        }
        for (int k = 2; k < length; ++k) {
            if (data[i + k] < 0x80 || data[i + k] > 0xBF) {
                return false;
            }
        }
        // Example: for C3 A9 (é), lead C3 gives length 2 and A9 lies in 80..BF, so i advances by 2
        // with nonAscii set.
        i += length;
    }
    return true;
}

bool looksLikeUtf8(QByteArrayView bytes, const EncodingEvidence& evidence) {
    bool nonAscii = false;
    if (!evidence) {
        // Pure ASCII is valid UTF-8 but returns false here, so such a file is taken as
        // Windows-1252.
        return isValidUtf8(bytes, nonAscii) && nonAscii;
    }
    // No UTF-8 sequence holds a CR or LF byte, so the lines can be looked at one by one.
    qsizetype start = 0;
    // Using <= lets the empty slice after a final line end be checked too; the loop stops once a
    // line runs to the end of the bytes.
    while (start <= bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        bool lineNonAscii = false;
        // Each line goes through evidence first, and it is that result that must be valid UTF-8.
        if (!isValidUtf8(evidence(bytes.sliced(start, end - start)), lineNonAscii)) {
            return false;
        }
        nonAscii = nonAscii || lineNonAscii;
        start = end + 1;
    }
    return nonAscii;
}

// "\n" only for a file whose every line ends with a lone LF, as Linux editors write them; a
// file with any CR keeps (or gets) CR LF.
template <class View>
QByteArray lineEndOf(View text) {
    bool lineFeed = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            return QByteArrayLiteral("\r\n");
        }
        lineFeed = lineFeed || text[i] == u'\n';
    }
    // A text with no line end at all gets CR LF.
    return lineFeed ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

}  // namespace

QByteArrayView byteOrderMark(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8WithBom:
            // Returns views of the static mark arrays; Windows-1252 and plain UTF-8 have no mark
            // and get an empty view.
            return QByteArrayView(kUtf8Bom, 3);
        case TextEncoding::Utf16LE:
            return QByteArrayView(kUtf16LEBom, 2);
        case TextEncoding::Utf16BE:
            return QByteArrayView(kUtf16BEBom, 2);
        case TextEncoding::Windows1252:
        case TextEncoding::Utf8:
            break;
    }
    return {};
}

TextFormat detectTextFormat(QByteArrayView bytes, const EncodingEvidence& evidence) {
    TextFormat format;
    if (bytes.startsWith(QByteArrayView(kUtf8Bom, 3))) {
        format.encoding = TextEncoding::Utf8WithBom;
    } else if (bytes.startsWith(QByteArrayView(kUtf16LEBom, 2))) {
        format.encoding = TextEncoding::Utf16LE;
    } else if (bytes.startsWith(QByteArrayView(kUtf16BEBom, 2))) {
        format.encoding = TextEncoding::Utf16BE;
    } else {
        format.encoding =
            looksLikeUtf8(bytes, evidence) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
    }
    // Line ends are judged after the mark, whose length is zero when there is none.
    const QByteArrayView text = bytes.sliced(byteOrderMark(format.encoding).size());
    if (format.encoding == TextEncoding::Utf16LE || format.encoding == TextEncoding::Utf16BE) {
        // Line-end bytes sit next to zero bytes there: look at whole code units.
        struct Utf16Units {
            QByteArrayView bytes;
            bool littleEndian;
            // An odd last byte is not a whole code unit, so it is ignored.
            qsizetype size() const { return bytes.size() / 2; }
            char16_t operator[](qsizetype i) const {
                // Little-endian puts the low byte first: LF is 0A 00 in LE and 00 0A in BE.
                const auto low = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 0 : 1)]);
                const auto high = static_cast<unsigned char>(bytes[2 * i + (littleEndian ? 1 : 0)]);
                return char16_t(low | (high << 8));
            }
        };
        format.lineEnd = lineEndOf(Utf16Units{text, format.encoding == TextEncoding::Utf16LE});
    } else {
        format.lineEnd = lineEndOf(text);
    }
    return format;
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Windows1252:
            return fromAnsi(bytes.toByteArray());
        case TextEncoding::Utf8:
        case TextEncoding::Utf8WithBom:
            return QString::fromUtf8(bytes);
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            // The caller took the byte-order mark off; a second one is text.
            QStringDecoder decoder(encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                                     : QStringConverter::Utf16BE,
                                   QStringConverter::Flag::ConvertInitialBom);
            return decoder.decode(bytes);
        }
    }
    return {};
}

QByteArray encodeText(QStringView text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Windows1252:
            return toAnsi(text.toString());
        case TextEncoding::Utf8:
        case TextEncoding::Utf8WithBom:
            return text.toUtf8();
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            // No mark is written here; composeTextFile prepends it separately.
            QStringEncoder encoder(encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                                     : QStringConverter::Utf16BE);
            return encoder.encode(text);
        }
    }
    return {};
}

std::optional<QChar> firstUnencodable(QStringView text, TextEncoding encoding) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is a character outside the BMP. Windows-1252 holds no such
        // character, while the Unicode encodings take both halves and step past the low one.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (encoding == TextEncoding::Windows1252) {
                return c;
            }
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            return c;  // half a character: no encoding holds it
        }
        // For Windows-1252, a character is encodable when the round trip through toAnsi and
        // fromAnsi gives it back; ASCII characters are not checked.
        if (encoding == TextEncoding::Windows1252 && c.unicode() >= 0x80 &&
            fromAnsi(toAnsi(QString(c))) != QString(c)) {
            return c;
        }
    }
    return std::nullopt;
}

QString encodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Windows1252:
            return QStringLiteral("Windows-1252");
        case TextEncoding::Utf8:
            return QStringLiteral("UTF-8");
        case TextEncoding::Utf8WithBom:
            return QStringLiteral("UTF-8 with byte-order mark");
        case TextEncoding::Utf16LE:
            return QStringLiteral("UTF-16LE");
        case TextEncoding::Utf16BE:
            return QStringLiteral("UTF-16BE");
    }
    return {};
}

QStringList splitTextLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines << text.sliced(start, i - start).toString();
        // A CR LF pair counts as one break, and a lone CR or LF counts as one break each. So
        // "a\r\n\nb" gives a, an empty line and b. A trailing break adds no empty line, and empty
        // text gives no lines.
        i += (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        lines << text.sliced(start).toString();
    }
    return lines;
}

TextFileRead readTextFileBytes(const QString& path) {
    TextFileRead result;
    const QFileInfo info(path);
    // A path that does not exist returns the default result with no failure text.
    if (!info.exists()) {
        return result;
    }
    // From here on, every early return reports Unreadable with a reason.
    result.status = TextFileRead::Status::Unreadable;
    if (info.isDir()) {
        result.failure = QStringLiteral("it is a folder");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.failure = file.errorString();
        return result;
    }
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.failure = file.errorString();
        // On a read error no partial bytes are returned.
        result.bytes.clear();
        return result;
    }
    result.status = TextFileRead::Status::Read;
    return result;
}

TextFileContent parseTextFile(QByteArrayView bytes, const EncodingEvidence& evidence) {
    TextFileContent content;
    content.format = detectTextFormat(bytes, evidence);
    // The mark is removed before decoding, so decodeText sees only text.
    const QString text = decodeText(bytes.sliced(byteOrderMark(content.format.encoding).size()),
                                    content.format.encoding);
    content.lines = splitTextLines(text);
    // Empty text counts as ending with a line end.
    content.endsWithLineEnd = text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r');
    return content;
}

QByteArray composeTextFile(const TextFileContent& content) {
    const TextEncoding encoding = content.format.encoding;
    // The line end is encoded like the text, so in UTF-16 it takes two bytes per character.
    const QByteArray lineEnd = encodeText(QString::fromLatin1(content.format.lineEnd), encoding);
    QByteArray bytes = byteOrderMark(encoding).toByteArray();
    for (const QString& line : content.lines) {
        bytes += encodeText(line, encoding);
        // Every line, the last one included, is followed by the line end.
        bytes += lineEnd;
    }
    return bytes;
}

}  // namespace quillbox
