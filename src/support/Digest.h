#pragma once

#include <QString>

namespace quillbox {

// MD5 of the text's Windows-1252 bytes, 32 lower-case hexadecimal digits.
QString MD5String(const QString& text);

// MD5 of a file's content, streamed in fixed blocks so memory stays flat for any size.
// A missing or unreadable file gives "" (callers that name packages after it check first).
QString MD5File(const QString& path);

// The operating system's library folder used by the start-up library installation.
// Linux has no such folder: "" tells the caller to skip the installation.
QString GetSystemDir();

}  // namespace quillbox
