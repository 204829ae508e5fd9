#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

namespace quillbox {

// How the local text files (settings, the viewer's settings, the address book) are encoded.
// People edit them with whatever editor is at hand: Windows' own tools write UTF-16 or
// Windows-1252, Notepad and Linux editors UTF-8 with or without a byte-order mark.
enum class TextEncoding { Windows1252, Utf8, Utf8WithBom, Utf16LE, Utf16BE };

// What a file was written in, so that a rewrite or an append keeps it. A file that does not
// exist yet gets the defaults: Windows-1252 with CR LF.
struct TextFormat {
    TextEncoding encoding = TextEncoding::Windows1252;
    QByteArray lineEnd = QByteArrayLiteral("\r\n");  // "\r\n" or "\n", encoded as ASCII

    bool operator==(const TextFormat&) const = default;
};

// The part of one line (its bytes, without the line end) that says something about the
// encoding of a file without a byte-order mark. Bytes that are not text (a scrambled
// password) would otherwise make a Windows-1252 file look like UTF-8 now and then.
using EncodingEvidence = std::function<QByteArrayView(QByteArrayView line)>;

// A byte-order mark decides; without one, bytes that are valid UTF-8 and hold at least one
// non-ASCII byte are UTF-8, everything else Windows-1252 (only the parts `evidence` picks
// count, when it is given). The line end is "\n" when every line of the file ends with a
// lone LF (a Linux editor's file), else CR LF.
TextFormat detectTextFormat(QByteArrayView bytes, const EncodingEvidence& evidence = {});

// The text of `bytes` in `encoding`, after its byte-order mark.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);
// `text` in `encoding`, without a byte-order mark.
QByteArray encodeText(QStringView text, TextEncoding encoding);
QByteArrayView byteOrderMark(TextEncoding encoding);

// The first character `encoding` cannot hold (it would come back as '?'), if any.
std::optional<QChar> firstUnencodable(QStringView text, TextEncoding encoding);
QString encodingName(TextEncoding encoding);

// Lines end with CR LF, a lone LF or a lone CR. The line end of the last line is not an
// empty line of its own.
QStringList splitTextLines(QStringView text);

// A whole local text file as its lines, with the format to write it back in.
struct TextFileContent {
    TextFormat format;
    QStringList lines;
    bool endsWithLineEnd = true;  // false: the last line was written without one
};

// The result of reading a local text file. A file that exists but cannot be read is told
// apart from a missing one: writing over it would lose what it holds.
struct TextFileRead {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    QByteArray bytes;
    QString failure;  // why it could not be read (Unreadable only)
};

TextFileRead readTextFileBytes(const QString& path);
TextFileContent parseTextFile(QByteArrayView bytes, const EncodingEvidence& evidence = {});
// The bytes of a whole file: byte-order mark, the lines each ended by the format's line end.
QByteArray composeTextFile(const TextFileContent& content);

}  // namespace quillbox
