#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillbox {

// A name the server gave us becomes a local path component only when it is plain: not empty,
// not "." or "..", and free of "/", "\", NUL, CR and LF. Anything else could leave the
// "Downloads" folder or name a different file than the one listed.
bool isPlainName(const QString& name);

// A plain name that the listing text can also carry: without its separators "$" and "|".
bool isListableName(const QString& name);

// Splits a "/"-separated remote path; nullopt unless every component is plain (an empty path
// is rejected too). A single trailing "/" (a folder as the listing names it) is allowed.
std::optional<QStringList> splitPlainPath(const QString& path);

}  // namespace quillbox
