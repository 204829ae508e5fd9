#pragma once

#include <QString>

namespace quillbox {

inline constexpr const char* kProgramTitle = "Quillbox";

// The program folder: $QUILLBOX_HOME when set; else the folder of the executable when a file
// can be created there and it is not an installed copy's "bin" or "sbin" folder (a copy
// unpacked anywhere keeps everything beside itself); else "Quillbox" in the per-user data
// folder ($XDG_DATA_HOME, by default ~/.local/share), for root too. The folder returned may
// not exist yet.
QString defaultProgramFolder();

// The choice behind defaultProgramFolder() once $QUILLBOX_HOME is known to be unset.
QString programFolderFor(const QString& executableFolder, const QString& userDataFolder);

// Creates `path` with its missing parents, readable by the owner alone (0700) whatever the
// umask, and narrows an existing folder to that too. False when it cannot.
bool makePrivateFolder(const QString& path);

// The places of the program folder. Each is the folder joined with a fixed tail using the
// native separator.
class ProgramPaths {
  public:
    explicit ProgramPaths(QString programFolder);

    const QString& root() const { return root_; }
    QString file(const QString& tail) const;  // tail without a leading separator

    QString downloads() const { return file(QStringLiteral("Downloads")); }
    QString logs() const { return file(QStringLiteral("Logs")); }
    QString temp() const { return file(QStringLiteral("Temp")); }
    QString tmpZip() const { return file(QStringLiteral("tmp.zip")); }
    QString settingsFile() const { return file(QStringLiteral("Quillbox.ini")); }
    QString addressBook() const { return file(QStringLiteral("AddressBook.dat")); }

  private:
    QString root_;
};

}  // namespace quillbox
