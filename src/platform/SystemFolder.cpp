#include "platform/SystemFolder.h"

namespace quillbox {

QString GetSystemDir() {
    return {};
}

}  // namespace quillbox
