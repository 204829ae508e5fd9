#include "upload/AddressBook.h"

#include <QFile>

#include "core/SessionError.h"
#include "support/AnsiText.h"

namespace quillbox {
namespace {

// Lines end with CR LF; a lone CR or LF also ends one, as line input always allowed.
QStringList splitLines(const QByteArray& bytes) {
    QStringList lines;
    QByteArray current;
    bool pending = false;  // text (possibly empty) since the last line end
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            lines << fromAnsi(current);
            current.clear();
            pending = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') {
                ++i;
            }
            continue;
        }
        current += c;
        pending = true;
    }
    if (pending) {
        lines << fromAnsi(current);
    }
    return lines;
}

QByteArray readOrCreate(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly)) {
            throw SessionFailure(makeError(errors::kPathFileAccessError, path));
        }
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw SessionFailure(makeError(errors::kPermissionDenied, path));
    }
    return file.readAll();
}

}  // namespace

AddressBook::AddressBook(QString path) : path_(std::move(path)) {}

QStringList AddressBook::open() const {
    return splitLines(readOrCreate(path_));
}

void AddressBook::confirm(const QString& address) const {
    const QByteArray bytes = readOrCreate(path_);
    if (splitLines(bytes).contains(address)) {
        return;
    }
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw SessionFailure(makeError(errors::kPermissionDenied, path_));
    }
    QByteArray line;
    // A last line without its line end (written by hand) must not swallow the new entry.
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r')) {
        line += "\r\n";
    }
    line += toAnsi(address) + "\r\n";
    if (file.write(line) != line.size()) {
        throw SessionFailure(makeError(errors::kDeviceIoError, path_));
    }
}

}  // namespace quillbox
