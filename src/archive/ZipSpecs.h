#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quillbox::archive_detail {

struct FileToAdd {
    QString path;       // where to read it
    QString entryName;  // as the archive stores it, "/" separated
    qint64 size = 0;
    qint64 modified = 0;  // seconds since the epoch
};

// The options of a run that decide which files its specs name.
struct SpecOptions {
    QDir base;  // relative specs start here
    bool recurse = false;
    bool folderNames = false;
    bool includeHidden = false;
    QString archive;  // canonical path of the archive being written: never packed into itself
};

struct SpecResolution {
    std::vector<FileToAdd> files;  // in spec order, each file once
    QStringList failures;          // one line per spec that names nothing, in spec order
};

// Turns specs (full paths, paths relative to the base, wildcard patterns in the last part,
// folders when recursing) into the files to pack. Reads the file system only; `betweenSpecs`
// runs after each spec, so that the caller can let the window in on long lists.
SpecResolution resolveSpecs(const QStringList& specs, const SpecOptions& options,
                            const std::function<void()>& betweenSpecs = {});

// One line per file whose entry name an earlier file already took: an archive cannot hold two
// entries of one name, and the person must learn which files collided.
QStringList repeatedNames(const std::vector<FileToAdd>& files);

}  // namespace quillbox::archive_detail
