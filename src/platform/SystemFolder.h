#pragma once

#include <QString>

namespace quillbox {

// The operating system's library folder used by the start-up library installation.
// Linux has no such folder: "" tells the caller to skip the installation.
QString GetSystemDir();

}  // namespace quillbox
