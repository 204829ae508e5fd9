#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillbox {

// One thing the person put on the UPLOADS list when there is no viewer: a file, or a folder
// whose files are listed (with those of every folder below it when `recursive`).
struct FreeSource {
    QString path;
    bool recursive = true;

    bool operator==(const FreeSource&) const = default;
};

// The files a source stands for now: a folder is read anew each time, so files added since
// appear and removed ones go. Ordinary files only (no links to folders, no sockets), in
// name order within each folder. The one place where a folder becomes list entries.
QStringList filesOfSource(const FreeSource& source);

// The sources in the order the person added them, kept so that Refresh can read them again.
// Clearing keeps the cleared list, so that the next Refresh of an empty list brings it back.
class FreeFileList {
  public:
    // Adds the sources not listed yet; returns whether any was new.
    bool add(const QList<FreeSource>& sources);
    // Replaces the list (the folder named on the command line).
    void replace(const QList<FreeSource>& sources);
    void clear();
    // Brings back what the last clear() took, when nothing was added since; false otherwise.
    bool restoreCleared();

    const QList<FreeSource>& sources() const { return sources_; }
    // Every file of every source, each once, in the order of the sources.
    QStringList files() const;

  private:
    QList<FreeSource> sources_;
    QList<FreeSource> cleared_;
};

}  // namespace quillbox
