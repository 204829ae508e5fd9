#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace quillbox {

// The per-user store (folder-visit times, window sizes, trusted FTP certificates, SSH host
// keys):
// organisation and application "Quillbox"; on Linux $XDG_CONFIG_HOME/Quillbox/Quillbox.conf.
// The folder is looked up anew at every call, so a changed XDG_CONFIG_HOME takes effect at
// once (Qt's own user-scope lookup remembers the first one for the life of the process).
std::unique_ptr<QSettings> openUserStore();

// The certificate fingerprint this user trusts for the FTP server at host:port (stored on
// first use); empty when none is stored yet.
QString trustedServerFingerprint(const QString& host, quint16 port);
// Stores the fingerprint trusted from now on for host:port.
void trustServerFingerprint(const QString& host, quint16 port, const QString& fingerprint);

// The SSH host key fingerprint ("SHA256:...") kept for the SFTP server at host:port (the first
// key seen there); empty when none is kept yet.
QString keptHostKey(const QString& host, quint16 port);
void keepHostKey(const QString& host, quint16 port, const QString& fingerprint);

}  // namespace quillbox
