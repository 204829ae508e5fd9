#pragma once

#include <QString>

namespace quillbox {

// MD5 of the text's Windows-1252 bytes, 32 lower-case hexadecimal digits.
QString MD5String(const QString& text);

// MD5 of a file's content, streamed in fixed blocks so memory stays flat for any size.
// A missing or unreadable file gives "" (callers that name packages after it check first).
QString MD5File(const QString& path);

}  // namespace quillbox
