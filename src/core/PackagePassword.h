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

// The least length of a generated password for an AES-256 package: the cipher is only as
// strong as the password, and a package can be searched offline at leisure (16 characters of
// the 53-symbol table are about 92 bits).
inline constexpr int kMinAesPasswordLength = 16;

// How many characters a generated package password gets: "GeneratedPasswordLength"
// (`setting`, 6 unless set; below 1 counts as 6, above the package's 80 as 80), and with an
// AES-256 package (`aes`) at least kMinAesPasswordLength whatever the setting says.
int generatedPasswordLength(qint32 setting, bool aes);

}  // namespace quillbox
