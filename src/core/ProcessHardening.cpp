#include "core/ProcessHardening.h"

#include <sys/prctl.h>

namespace quillbox {
// memset on a buffer about to be freed may be left out by the compiler; through a volatile
// pointer it may not.
void clearSecret(void* data, size_t size) {
    volatile auto* bytes = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

void hardenProcess() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void clearSecret(QByteArray& bytes) {
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        bytes.clear();  // shared with another copy: that owner clears its own
        return;
    }
    clearSecret(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void clearSecret(QString& text) {
    if (!text.isEmpty() && text.isDetached()) {
        clearSecret(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

}  // namespace quillbox
