/*
 * Keeps a book of recipient addresses, one per line, in a single file. open and confirm both read
 * it through readOrCreate, which gives the file's bytes, creates an empty file when it is missing,
 * and throws SessionFailure when the file can be neither read nor created. confirm first refuses
 * addresses with line breaks or NUL, then parses the book, keeps its encoding and line end, and
 * appends only an address that reads back as exactly one new entry. An address the encoding cannot
 * hold is written to the error log instead of thrown. isMailAddress is a separate check that the
 * class does not call here.
 */
#include "upload/AddressBook.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#include "core/ProgramPaths.h"
#include "core/SessionError.h"
#include "core/SessionLog.h"
#include "core/TextFile.h"

namespace quillbox {
namespace {

// Missing: opening the file WriteOnly creates it empty and returns no bytes, and the file closes
// when created leaves scope. Unreadable: throws with the read failure shown in parentheses.
QByteArray readOrCreate(const QString& path) {
    TextFileRead file = readTextFileBytes(path);
    switch (file.status) {
        case TextFileRead::Status::Read:
            return std::move(file.bytes);
        case TextFileRead::Status::Unreadable:
            // Never written over: the entries in it would be lost.
            throw SessionFailure(makeError(errors::kPermissionDenied,
                                           path + QStringLiteral(" (") + file.failure + u')'));
        case TextFileRead::Status::Missing:
            break;
    }
    QFile created(path);
    if (!created.open(QIODevice::WriteOnly)) {
        throw SessionFailure(makeError(errors::kPathFileAccessError, path));
    }
    return {};
}

}  // namespace

AddressBook::AddressBook(QString path) : path_(std::move(path)) {}

QStringList AddressBook::open() const {
    return parseTextFile(readOrCreate(path_)).lines;
}

// Since indexOf gives -1 when there is no "@", at <= 0 covers both a missing "@" and a leading
// one. So "a@b" passes, while "@b", "a@", "a@b@c" and "a b@c" are refused.
bool isMailAddress(const QString& address) {
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || at == address.size() - 1 || address.indexOf(u'@', at + 1) >= 0) {
        return false;
    }
    return std::none_of(address.begin(), address.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c == u'/' || c == u'\\';
    });
}

void AddressBook::confirm(const QString& address) const {
    // Checked before any file access, so a refused address never creates or reads the book.
    for (const QChar c : address) {
        if (c == u'\r' || c == u'\n' || c.isNull()) {
            throw SessionFailure(makeError(
                errors::kBadFileNameOrNumber,
                errorDetail(QT_TRANSLATE_NOOP(
                    "SessionError",
                    "the recipient address holds a line break or NUL, which neither the address "
                    "book nor a folder name on the server can hold"))));
        }
    }
    if (address.trimmed().isEmpty()) {
        return;  // an empty line would offer "nobody" as a recipient at every later send
    }
    const QByteArray bytes = readOrCreate(path_);
    const TextFileContent content = parseTextFile(bytes);
    if (content.lines.contains(address)) {
        return;
    }

    const TextEncoding encoding = content.format.encoding;
    QString text;
    // A last line without its line end (written by hand) must not swallow the new entry.
    if (!content.endsWithLineEnd) {
        text += QString::fromLatin1(content.format.lineEnd);
    }
    text += address + QString::fromLatin1(content.format.lineEnd);
    const QByteArray appended = encodeText(text, encoding);

    QString notAdded;
    if (const std::optional<QChar> c = firstUnencodable(address, encoding)) {
        // The code point is shown as four or more upper-case hex digits, so character 0x3B1 reads
        // "U+03B1".
        notAdded = QStringLiteral("the book is ") + encodingName(encoding) +
                   QStringLiteral(", which cannot hold the character U+") +
                   QString::number(c->unicode(), 16).toUpper().rightJustified(4, u'0');
    } else if (parseTextFile(bytes + appended).lines != content.lines + QStringList{address}) {
        // Windows-1252 bytes that happen to form UTF-8 would make the whole book read as
        // UTF-8 next time.
        notAdded = QStringLiteral("its characters would make the ") + encodingName(encoding) +
                   QStringLiteral(" book read as another encoding");
    }
    if (!notAdded.isEmpty()) {
        // The book lies in the program folder, whose "Logs" holds the error log.
        LogError(ProgramPaths(QFileInfo(path_).absolutePath()), errors::kInvalidProcedureCall,
                 QStringLiteral("The address ") + address + QStringLiteral(" was not added to ") +
                     path_ + QStringLiteral(": ") + notAdded,
                 QStringLiteral("AddressBook"));
        return;
    }

    QFile file(path_);
    // Append mode writes only the new bytes, leaving the existing entries untouched; a short write
    // throws DeviceIoError.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw SessionFailure(makeError(errors::kPermissionDenied, path_));
    }
    if (file.write(appended) != appended.size()) {
        throw SessionFailure(makeError(errors::kDeviceIoError, path_));
    }
}

}  // namespace quillbox
