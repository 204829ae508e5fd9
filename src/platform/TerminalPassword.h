#pragma once

#include <QString>
#include <optional>

namespace quillbox {

// Asks for a secret on the controlling terminal: writes `prompt` to stderr and reads one
// line from stdin with echo switched off (restored afterwards, also on failure). nullopt
// when stdin is not a terminal or nothing could be read.
std::optional<QString> readPasswordFromTerminal(const QString& prompt);

// Reads one line from stdin (without its line end); nullopt at end of input.
std::optional<QString> readLineFromStdin();

}  // namespace quillbox
