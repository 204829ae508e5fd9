#include "ui/FreeFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "upload/SourceFolders.h"

namespace quillbox {
namespace {

// "DICOMDIR" as discs spell it, letter case and ISO 9660 version suffix ("DICOMDIR;1") aside.
bool isDicomDirName(const QString& name) {
    return name.section(u';', 0, 0).compare(QStringLiteral("DICOMDIR"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QStringList filesOfSource(const FreeSource& source) {
    const QFileInfo info(source.path);
    if (!info.isDir() && isDicomDirName(info.fileName())) {
        // The index of a disc: what the person means is the images it lists, as "Add
        // folder" on the same disc gives them. References that leave the disc are dropped.
        QList<SourceSkip> skipped;
        QStringList files = filesOfDicomDir(info.absoluteFilePath(), skipped);
        files.sort();
        return files;
    }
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
