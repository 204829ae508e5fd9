/*
 * Passes each SecretKeeper call to one DesktopKeyring entry chosen by the program folder: keep
 * returns whether the write succeeded, and recall returns the secret from the read.
 */
#include "session/KeyringPasswordKeeper.h"

namespace quillbox {

KeyringPasswordKeeper::KeyringPasswordKeeper(const QString& programFolder)
    : keyring_(ftpPasswordEntry(programFolder)) {}

bool KeyringPasswordKeeper::keep(const QString& secret) {
    return keyring_.write(secret);
}

void KeyringPasswordKeeper::forget() {
    keyring_.remove();
}

std::optional<QString> KeyringPasswordKeeper::recall() const {
    return keyring_.read().secret;
}

}  // namespace quillbox
