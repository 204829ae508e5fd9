#pragma once

#include "core/SecretKeeper.h"
#include "platform/DesktopKeyring.h"

namespace quillbox {

// The station's FTP password in the desktop keyring, under the entry of its program folder.
// Where no keyring runs every call fails, and the settings file keeps the password instead.
class KeyringPasswordKeeper final : public SecretKeeper {
  public:
    explicit KeyringPasswordKeeper(const QString& programFolder);

    bool keep(const QString& secret) override;
    void forget() override;
    std::optional<QString> recall() const override;

  private:
    DesktopKeyring keyring_;
};

}  // namespace quillbox
