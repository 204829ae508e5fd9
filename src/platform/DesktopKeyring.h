#pragma once

#include <QString>
#include <optional>

namespace quillbox {

// The desktop's keyring (the Secret Service of GNOME Keyring or KWallet, through QtKeychain),
// where a station keeps its FTP password instead of the settings file. Each call waits for
// the keyring's answer (at most a few seconds) in a local event loop. Where no session bus
// runs (a terminal without a desktop, a test machine) nothing is tried and every call answers
// "no keyring", so that the callers keep the password in the settings file as before.
class DesktopKeyring {
  public:
    // `entry` names the secret within the program's service, e.g. the station's folder.
    explicit DesktopKeyring(QString entry);

    // Whether a session bus is there to reach a keyring through.
    static bool available();

    struct Reading {
        bool reached = false;           // the keyring answered (found or not)
        std::optional<QString> secret;  // the stored secret, when there is one
    };
    Reading read() const;
    // True when the keyring now holds `secret`; `failure` says why not.
    bool write(const QString& secret, QString* failure = nullptr) const;
    // True when the keyring holds no secret under the entry any more.
    bool remove() const;

  private:
    QString entry_;
};

// The keyring entry of the FTP password of the station whose program folder is `folder`.
QString ftpPasswordEntry(const QString& folder);

}  // namespace quillbox
