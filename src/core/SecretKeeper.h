#pragma once

#include <QString>
#include <optional>

namespace quillbox {

// A place outside the settings file that keeps one secret of the station (the desktop's
// keyring). The core cannot reach such a place itself; the session hands one in.
class SecretKeeper {
  public:
    virtual ~SecretKeeper() = default;
    // True when the place now holds `secret`; false when it could not be reached or refused.
    virtual bool keep(const QString& secret) = 0;
    // Removes the secret; a place that cannot be reached is left as it is.
    virtual void forget() = 0;
    // The kept secret; none when nothing is kept or the place cannot be reached.
    virtual std::optional<QString> recall() const = 0;
};

}  // namespace quillbox
