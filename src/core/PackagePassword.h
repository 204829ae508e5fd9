#pragma once

#include <QString>
#include <optional>

#include "core/SessionError.h"

namespace quillbox {

// The most characters a package password may have: the writer's password buffer holds 80.
inline constexpr int kMaxPackagePasswordLength = 80;

// Why `password` cannot protect a package as it is, or nullopt when it can. A package holds
// its password as Windows-1252 bytes, at most 80 of them: a character outside Windows-1252
// would be packed as '?' (so that any such character opens it), and a longer password would
// be cut by the writer and not by every reader. Both sides refuse such a password where it is
// set rather than change it. The reason comes in English for the log and translated for a box.
std::optional<ErrorDetail> packagePasswordProblem(const QString& password);

}  // namespace quillbox
