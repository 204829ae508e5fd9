#pragma once

#include <QStringList>

namespace quillbox {

// Runs one `quillbox-cli` invocation (arguments without the program name); returns the
// process exit status.
int runCli(const QStringList& arguments);

}  // namespace quillbox
