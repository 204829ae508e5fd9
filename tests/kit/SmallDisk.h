#pragma once

#include <QString>

namespace quillbox::test {

// A small tmpfs mounted on an existing folder for the life of the object, for tests of full
// disks. Mounting needs the privilege to mount: where the test runs without it, mounted() is
// false and reason() says why, and the test skips with that reason. Whatever the folder held
// before is hidden while the disk is mounted.
class SmallDisk {
  public:
    // `files` > 0 also limits how many files and folders the disk holds.
    SmallDisk(const QString& folder, qint64 bytes, qint64 files = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString reason() const { return reason_; }

    // Bytes a file may still take on the disk.
    qint64 freeBytes() const;
    // Writes the file `name` on the disk until at most `leave` bytes are free (0: until the
    // disk refuses the next byte).
    void fillLeaving(const QString& name, qint64 leave) const;

  private:
    QString folder_;
    bool mounted_ = false;
    QString reason_;
};

}  // namespace quillbox::test
