#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillbox {

// A name the server gave us becomes a local path component only when it is plain: not empty,
// not "." or "..", and free of "/", "\", NUL, CR and LF. Anything else could leave the
// "Downloads" folder or name a different file than the one listed.
bool isPlainName(const QString& name);

// A plain name that the listing text can also carry: without its separators "$" and "|",
// and without a tab, which would forge a column of `list`'s output.
bool isListableName(const QString& name);

// A name as a log line shows it: control characters written as \t, \r, \n or \xHH, so
// that a hostile name can neither split the line nor add fields to it.
QString printableName(const QString& name);

// Why a "/"-separated remote path may not be saved below "Downloads" (nullopt when it may), in
// words for the person. Names with control characters are shown (escaped) but never saved:
// as a file they would reach every terminal and list that shows the folder unescaped.
std::optional<QString> unsavablePath(const QString& path);

// Splits a "/"-separated remote path; nullopt unless every component is plain (an empty path
// is rejected too). A single trailing "/" (a folder as the listing names it) is allowed.
std::optional<QStringList> splitPlainPath(const QString& path);

}  // namespace quillbox
