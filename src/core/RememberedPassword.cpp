#include "core/RememberedPassword.h"

#include <optional>

#include "core/SecretKeeper.h"

namespace quillbox {
namespace {

const QString kPasswordKey = QStringLiteral("FTPPass");

QString settingsSection() {
    return QString::fromLatin1(kSettingsSection);
}

// Leaves a file that holds no password untouched, so that a login does not rewrite it.
void emptyFilePassword(const SettingsStore& store) {
    if (!store.ReadSetting(settingsSection(), kPasswordKey).isEmpty()) {
        store.WriteSetting(settingsSection(), kPasswordKey, QString());
    }
}

}  // namespace

void rememberFtpPassword(const SettingsStore& store, const QString& password,
                         const QString& scrambleKey) {
    SecretKeeper* keeper = store.passwordKeeper();
    if (keeper != nullptr && keeper->keep(password)) {
        // A scrambled copy left beside the keyring's would still give the password away.
        emptyFilePassword(store);
        return;
    }
    store.WriteSetting(settingsSection(), kPasswordKey, ScrambleText(password, scrambleKey));
}

void forgetFtpPassword(const SettingsStore& store) {
    if (SecretKeeper* keeper = store.passwordKeeper()) {
        keeper->forget();
    }
    emptyFilePassword(store);
}

QString rememberedFtpPassword(const SettingsStore& store, const QString& scrambleKey) {
    if (const SecretKeeper* keeper = store.passwordKeeper()) {
        const std::optional<QString> kept = keeper->recall();
        if (kept && !kept->isEmpty()) {
            return *kept;
        }
    }
    const QString stored = store.ReadSetting(settingsSection(), kPasswordKey);
    return stored.isEmpty() ? QString() : UnscrambleText(stored, scrambleKey);
}

}  // namespace quillbox
