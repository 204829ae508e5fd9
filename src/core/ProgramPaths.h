#pragma once

#include <QString>

namespace quillbox {

inline constexpr const char* kProgramTitle = "Quillbox";

// The program folder: $QUILLBOX_HOME when set, else the folder of the executable.
QString defaultProgramFolder();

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
