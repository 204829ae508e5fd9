#include "ui/FreeFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace quillbox {

QStringList filesOfSource(const FreeSource& source) {
    const QFileInfo info(source.path);
    if (!info.isDir()) {
        return {info.absoluteFilePath()};  // a file that is gone is named by the tree's box
    }
    QStringList files;
    // Links to folders are not followed: a link back up would never end.
    QDirIterator it(
        info.absoluteFilePath(), QDir::Files | QDir::NoDotAndDotDot,
        source.recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.isFile()) {
            files << file.absoluteFilePath();
        }
    }
    files.sort();
    return files;
}

bool FreeFileList::add(const QList<FreeSource>& sources) {
    bool added = false;
    for (const FreeSource& source : sources) {
        if (!sources_.contains(source)) {
            sources_ << source;
            added = true;
        }
    }
    if (added) {
        cleared_.clear();
    }
    return added;
}

void FreeFileList::replace(const QList<FreeSource>& sources) {
    sources_ = sources;
    cleared_.clear();
}

void FreeFileList::clear() {
    if (!sources_.isEmpty()) {
        cleared_ = sources_;
    }
    sources_.clear();
}

bool FreeFileList::restoreCleared() {
    if (!sources_.isEmpty() || cleared_.isEmpty()) {
        return false;
    }
    sources_ = cleared_;
    cleared_.clear();
    return true;
}

QStringList FreeFileList::files() const {
    QStringList all;
    for (const FreeSource& source : sources_) {
        all << filesOfSource(source);
    }
    all.removeDuplicates();
    return all;
}

}  // namespace quillbox
