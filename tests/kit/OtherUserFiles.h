#pragma once

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quillbox::test {

// Permission bits stop an ordinary user but not root, and test machines often run as root.
// For the life of this object the calling thread reaches the file system as the unprivileged
// user "nobody" when the process runs as root (setfsuid/setfsgid, which act on this thread
// only and drop root's file-access capabilities); as any other user nothing changes. Code
// under test runs on the calling thread, so it meets the permission bits as a user would.
// Files the test prepares must be reachable by that user: see openFolderTo().
class OtherUserFiles {
  public:
    static constexpr uid_t kNobody = 65534;

    OtherUserFiles() {
        if (geteuid() != 0) {
            return;
        }
        setfsgid(kNobody);
        setfsuid(kNobody);
        // setfsuid answers with the previous value whatever happened; an invalid id asks
        // for the current one.
        switched_ = setfsuid(uid_t(-1)) == kNobody;
    }
    ~OtherUserFiles() {
        if (geteuid() == 0) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    OtherUserFiles(const OtherUserFiles&) = delete;
    OtherUserFiles& operator=(const OtherUserFiles&) = delete;

    // False when the process runs as root but could not give up root's file access; tests
    // then skip.
    bool active() const { return geteuid() != 0 || switched_; }

  private:
    bool switched_ = false;
};

// Sets the permission bits of a file or folder; false when that failed.
inline bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Lets the other user of OtherUserFiles reach `folder` (and pass through its parent, the
// test's temporary folder): writable for everybody when `writable`, else readable only.
inline bool openFolderTo(const QString& folder, bool writable) {
    return setMode(QFileInfo(folder).absolutePath(), 0755) &&
           setMode(folder, writable ? 0777 : 0555);
}

}  // namespace quillbox::test
