#pragma once

namespace quillbox {

// Whether a network interface other than loopback is up and running.
bool isOnline();

}  // namespace quillbox
