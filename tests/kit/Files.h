#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

namespace quillbox::test {

// Writes `bytes` to `path`, making its folders first; returns the path. A file that cannot be
// written is a test failure (and the returned path is empty), so a fixture never goes on
// quietly without its input.
QString writeFile(const QString& path, const QByteArray& bytes);

// The whole file; empty when it cannot be read.
QByteArray readAll(const QString& path);

// Every entry below `folder` that is not a folder (hidden files, symbolic links and broken
// ones included), relative to it and sorted. Linked folders are named, not entered: a test of
// hostile input sees what was planted without following it.
QStringList filesBelow(const QString& folder);

// The same entries with their bytes (a link: the bytes of what it points to).
std::map<QString, QByteArray> contentsBelow(const QString& folder);

}  // namespace quillbox::test
