#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

#include "core/SessionError.h"
#include "core/TextFile.h"

namespace quillbox {

// One key to write, for writing several keys in one go.
struct IniEntry {
    QString section;
    QString key;
    QString value;
};

// Where a value lives in the file.
struct IniKeyName {
    QString section;
    QString key;
};

// A value that was not written because the file would not give it back unchanged.
struct IniRefusal {
    QString key;
    SessionError error;  // names the key and the reason
};

// What a write did. Converts to true when every value was written.
struct IniWriteResult {
    // Set when nothing was written: the file exists but cannot be read (writing would replace
    // everything in it by the keys written), or it could not be written.
    std::optional<SessionError> error;
    // Values left out; the other keys were written.
    std::vector<IniRefusal> refused;

    explicit operator bool() const { return !error && refused.empty(); }
};

// A Windows profile (INI) file read and written the way the Windows profile functions do it,
// so files edited on Windows stations keep their comments, order and bytes:
// - section and key names match without regard to letter case; the first matching section
//   and the first matching key in it win;
// - values are trimmed of blanks and tabs, and one pair of enclosing quotes is removed;
// - a missing file, section or key reads as "";
// - writing replaces the key's line, or adds the key at the end of its section, or adds the
//   section at the end of the file, and leaves every other line as it was;
// - the file keeps the encoding and line end it was found in (TextFile.h); a new file is
//   Windows-1252 with CR LF.
class IniFile {
  public:
    // The values of `opaqueKeys` (in any section) are bytes rather than text, such as the
    // scrambled password: they do not count when the encoding of the file is recognised.
    explicit IniFile(QString path, QStringList opaqueKeys = {});

    const QString& path() const { return path_; }

    // The file as one reading: the values asked for when it was read come from it without
    // reading the file again. Holds only those values, as reading gives them, whatever the
    // size of the file.
    class Contents {
      public:
        // The value as the profile functions return it into a 255-character buffer: at most
        // the first 254 characters. "" for a key that was not asked for.
        QString read(const QString& section, const QString& key) const;
        // Whether the key was asked for and has a line in the file, empty or not.
        bool contains(const QString& section, const QString& key) const;
        // The keys taken from `section`, spelled as in the file, in file order. A wanted
        // entry with an empty key asks for every key of its section.
        QStringList keys(const QString& section) const;

        TextFileRead::Status status() const { return status_; }
        // Why the file could not be read (status Unreadable only).
        const QString& failure() const { return failure_; }
        const TextFormat& format() const { return format_; }

      private:
        friend class IniFile;
        struct Section {
            QString name;
            QHash<QString, QString> values;  // by case-folded key
            QStringList names;               // the same keys as the file spells them
        };

        TextFileRead::Status status_ = TextFileRead::Status::Missing;
        QString failure_;
        TextFormat format_;
        std::vector<Section> sections_;  // the first section of each name, in file order
    };

    // Reads the file once, keeping the values of `wanted`.
    Contents load(std::span<const IniKeyName> wanted) const;
    // The same reading of bytes that came from elsewhere (a file read under checks of its
    // own); path() only names them.
    Contents parse(QByteArrayView bytes, std::span<const IniKeyName> wanted) const;
    // One value, read afresh from the file.
    QString read(const QString& section, const QString& key) const;

    // Writes one key, creating the file (owner-only permissions, since it may hold the
    // scrambled FTP password), the section or the key as needed. The file is replaced as a
    // whole through a temporary file, so a failed write leaves the old file. A value holding
    // a line break or NUL, a character the file's encoding cannot hold, or bytes that would
    // make a Windows-1252 file read as UTF-8 is refused: the file would not read back as
    // written.
    IniWriteResult write(const QString& section, const QString& key, const QString& value) const;
    // Writes the keys in order with one rewrite of the file.
    IniWriteResult write(std::span<const IniEntry> entries) const;

    // Why `value` cannot be written into a file of `encoding`, or nullopt when it can.
    static std::optional<QString> refusalFor(const QString& value, TextEncoding encoding);
    // True when "key=value" reads back as exactly `value`: no line break or NUL, no blank or
    // tab at either end, not wrapped in quotes, not longer than kMaxValueLength.
    static bool readsBackUnchanged(const QString& value);

    static constexpr int kMaxValueLength = 254;

  private:
    EncodingEvidence evidence() const;

    QString path_;
    QStringList opaqueKeys_;
};

}  // namespace quillbox
