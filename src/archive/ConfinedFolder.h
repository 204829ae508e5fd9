#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillbox {

// Why a step inside a ConfinedFolder failed: the system's error number and a text for the
// person. A link or a file standing where a folder of the path should be is ELOOP or ENOTDIR.
struct FolderError {
    int code = 0;
    QString text;

    bool noSpace() const;
    bool blockedByLink() const;
};

// A folder that files are written into by relative paths that cannot lead out of it. Each
// folder on a path is opened without following symbolic links, so a link that anyone left
// inside (an earlier package, another program) is refused rather than written through; a file
// is written under a hidden temporary name beside its place and renamed over its final name
// only once complete, so no half file ever stands under a final name.
//
// Relative paths are "/"-separated plain names: no empty part, no "." or "..", not absolute
// (callers refuse such names before they get here). The root itself is taken as given.
class ConfinedFolder {
  public:
    // Opens `root`, creating it and its parents when missing; check failure() afterwards.
    explicit ConfinedFolder(const QString& root);
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    // Set when the root could not be opened; nothing else may be called then.
    const std::optional<FolderError>& failure() const { return failure_; }
    QString filePath(const QString& relative) const { return root_ + u'/' + relative; }

    // What an unprivileged writer may still put on the root's file system: bytes, the size of
    // the blocks they are handed out in, and files (inodes). -1 where the system does not say.
    struct Room {
        qint64 bytes = -1;
        qint64 blockSize = 1;
        qint64 files = -1;
    };
    Room room() const;

    enum class Kind { Missing, File, Folder, Link, Other };
    struct Node {
        Kind kind = Kind::Missing;
        qint64 modified = 0;  // seconds since the epoch, of the link itself for a link
    };
    // What stands at `relative` now, looking at links, never through them. An error when a
    // folder on its path is a link or no folder.
    std::optional<FolderError> look(const QString& relative, Node& node) const;

    // Creates the folders of `relative` (all of its parts) where missing.
    std::optional<FolderError> makeFolders(const QString& relative) const;

    // A file being written to `relative` under a temporary name. Removed on destruction unless
    // commit() succeeded.
    class PendingFile {
      public:
        ~PendingFile();
        PendingFile(PendingFile&& other) noexcept;
        PendingFile(const PendingFile&) = delete;
        PendingFile& operator=(const PendingFile&) = delete;
        PendingFile& operator=(PendingFile&&) = delete;

        std::optional<FolderError> write(const char* data, qint64 size);
        // Gives the file mode 0644 and, when known, its modification time, then renames it over
        // whatever stands at its final name (a link there is replaced, not followed).
        std::optional<FolderError> commit(std::optional<qint64> modified);

      private:
        friend class ConfinedFolder;
        PendingFile(int folder, int file, QByteArray temporaryName, QByteArray finalName);
        void discard() noexcept;

        int folder_ = -1;
        int file_ = -1;
        QByteArray temporaryName_;
        QByteArray finalName_;
        bool committed_ = false;
    };

    // Creates the folders of the path and the temporary file; the file is written to and
    // committed through the answer.
    std::optional<PendingFile> create(const QString& relative, FolderError& error) const;

  private:
    // Opens the folder that the first `depth` parts of `parts` name, creating missing ones
    // when asked; -1 with `error` set on failure (ENOENT for a missing one when not creating).
    int openChain(const QStringList& parts, qsizetype depth, bool create, FolderError& error) const;

    QString root_;
    int rootFd_ = -1;
    std::optional<FolderError> failure_;
};

}  // namespace quillbox
