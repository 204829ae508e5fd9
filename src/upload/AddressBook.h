#pragma once

#include <QString>
#include <QStringList>

namespace quillbox {

// "AddressBook.dat" in the program folder: one recipient address per line; entries keep the
// order they were added in and occur once each (exact, case-sensitive whole-line match; an
// empty line found in the file is kept, none is added). The file only grows. It keeps the encoding
// and line end it was found in (TextFile.h); a new book is Windows-1252 with CR LF.
// Whether `address` can name a mailbox: one "@" with something on both sides, and no blank,
// control character or path separator anywhere (the recipient also names a folder on the
// server). A stray word such as "x" is refused: it would create a recipient nobody reads.
bool isMailAddress(const QString& address);

class AddressBook {
  public:
    explicit AddressBook(QString path);

    // Every entry in file order; creates the file empty when it is missing. Throws
    // SessionFailure when the file can be neither read nor created.
    QStringList open() const;
    // What the dialog's OK button does: appends `address` unless a line equals it already or
    // it is empty (or only blanks), which is never written.
    // An address holding a line break or NUL is refused (SessionFailure) before the file is
    // touched: it would become two entries, and no server folder can be named by it. An
    // address the book's encoding cannot hold is not added (it would be stored as another
    // text and added again at every send); the error log says why and the send goes on.
    // Throws SessionFailure when the file exists but cannot be read, or cannot be appended to.
    void confirm(const QString& address) const;

    const QString& path() const { return path_; }

  private:
    QString path_;
};

}  // namespace quillbox
