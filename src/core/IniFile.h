#pragma once

#include <QString>
#include <QStringList>

namespace quillbox {

// A Windows profile (INI) file read and written the way the Windows profile functions do it,
// so files edited on Windows stations keep their comments, order and bytes:
// - section and key names match without regard to letter case; the first matching section
//   and the first matching key in it win;
// - values are trimmed, and one pair of enclosing quotes is removed;
// - a missing file, section or key reads as "";
// - writing replaces the key's line, or adds the key at the end of its section, or adds the
//   section at the end of the file, and leaves every other line as it was;
// - text is Windows-1252 and lines end with CR LF.
// Every call reads the file afresh, as the profile functions do.
class IniFile {
  public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    // The value as the profile functions return it into a 255-character buffer: at most the
    // first 254 characters.
    QString read(const QString& section, const QString& key) const;

    // Creates the file (owner-only permissions, since it may hold the scrambled FTP password),
    // the section or the key as needed. The file is replaced as a whole through a temporary
    // file, so a failed write leaves the old file. Returns false when it could not write.
    bool write(const QString& section, const QString& key, const QString& value) const;

    static constexpr int kMaxValueLength = 254;

  private:
    QStringList readLines() const;
    QString path_;
};

}  // namespace quillbox
