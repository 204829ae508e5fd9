#pragma once

#include <QSettings>
#include <memory>

namespace quillbox {

// The per-user store (folder-visit times, window sizes): organisation and application
// "Quillbox"; on Linux under $XDG_CONFIG_HOME.
std::unique_ptr<QSettings> openUserStore();

}  // namespace quillbox
