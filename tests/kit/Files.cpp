/*
 * Test helpers for files: write with parent folders, read, and list a tree as sorted relative
 * paths, so that folders can be compared by name or by content.
 */
#include "kit/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillbox::test {

// Open failures and short writes add a non-fatal test failure and return an empty path instead of
// `path`.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": "
                      << file.errorString().toStdString();
        return {};
    }
    return path;
}

// Returns empty bytes both for a file that cannot be opened and for an empty file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Hidden and system entries are included. A symbolic link to a folder is listed under its own name
// and not entered. Empty folders add no entries. Inner paths are prefixed, so b.txt inside folder
// a gives "a/b.txt".
QStringList filesBelow(const QString& folder) {
    QStringList found;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : filesBelow(info.filePath())) {
                found << info.fileName() + u'/' + inner;
            }
        } else {
            found << info.fileName();
        }
    }
    found.sort();
    return found;
}

// Maps each relative path from filesBelow() to that file's bytes; an entry that cannot be read
// maps to empty bytes.
std::map<QString, QByteArray> contentsBelow(const QString& folder) {
    std::map<QString, QByteArray> contents;
    for (const QString& name : filesBelow(folder)) {
        contents[name] = readAll(folder + u'/' + name);
    }
    return contents;
}

}  // namespace quillbox::test
