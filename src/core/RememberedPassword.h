#pragma once

#include <QString>

#include "core/SettingsStore.h"

namespace quillbox {

// "Remember my password" of the login box. With a password keeper on the store (the desktop
// keyring) the password goes there and "FTPPass" in the settings file is emptied; where the
// keeper cannot take it, or there is none, the file holds it scrambled with `scrambleKey`.
void rememberFtpPassword(const SettingsStore& store, const QString& password,
                         const QString& scrambleKey);

// The login box without "Remember my password": no remembered password is left, neither in
// the keeper nor in the file.
void forgetFtpPassword(const SettingsStore& store);

// The remembered FTP password: the keeper's first, else the file's unscrambled; empty when
// neither holds one.
QString rememberedFtpPassword(const SettingsStore& store, const QString& scrambleKey);

}  // namespace quillbox
