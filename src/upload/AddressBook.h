#pragma once

#include <QString>
#include <QStringList>

namespace quillbox {

// "AddressBook.dat": one recipient address per line, Windows-1252, CR LF; entries keep the
// order they were added in and occur once each (exact, case-sensitive whole-line match; an
// empty line is a valid entry). The file only grows.
class AddressBook {
  public:
    explicit AddressBook(QString path);

    // Every entry in file order; creates the file empty when it is missing. Throws
    // SessionFailure when the file can be neither read nor created.
    QStringList open() const;
    // What the dialog's OK button does: appends `address` unless a line equals it already.
    void confirm(const QString& address) const;

    const QString& path() const { return path_; }

  private:
    QString path_;
};

}  // namespace quillbox
