#pragma once

#include <QString>

namespace quillbox {

// Whether `text` holds a control character (C0, DEL or C1): such a character in a name that
// came from elsewhere could break a log line in two or move the terminal's cursor.
bool hasControlCharacter(const QString& text);

// `text` with every control character written as an escape ("\t", "\n", "\r", else "\xNN"),
// for log lines and terminals: a name that came from elsewhere can then never make a line
// of its own.
QString printableText(const QString& text);

}  // namespace quillbox
