#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quillbox::test {

// A real SFTP server (asyncssh through tests/kit/sftp_server.py) for one test: listens on
// 127.0.0.1 on a port the OS assigned, with a host key of its own made by ssh-keygen, one
// account, and a fresh folder that the account sees as its whole file system (its login
// folder). Killed by its PID when the fixture goes out of scope or on stop().
class SftpServer {
  public:
    struct Options {
        // A public key file (OpenSSH format) that may log in as the account besides the
        // password; empty: passwords only.
        QString authorizedKey;
        // Drops the connection of the first transfer once it moved this many bytes (0: never).
        qint64 cutAfterBytes = 0;
        qint64 bytesPerSecond = 0;  // slows every read and write when not 0
        quint16 port = 0;           // for a server that takes over from a stopped one
        // Appends this many bytes to a file at its first read (0: never), so that it holds
        // more than its size told when the fetch opened it.
        qint64 growOnRead = 0;
        // Refuses RSA user keys signed with SHA-1 (ssh-rsa), as OpenSSH 8.8 and later do.
        bool refuseSshRsa = false;
    };

    static constexpr const char* kUser = "radiology";
    static constexpr const char* kPassword = "s3cret \"pw\"";

    SftpServer();
    explicit SftpServer(Options options);
    ~SftpServer();
    SftpServer(const SftpServer&) = delete;
    SftpServer& operator=(const SftpServer&) = delete;

    bool isRunning() const;
    quint16 port() const { return port_; }
    QString root() const;
    // The host key's fingerprint as ssh-keygen -l shows it ("SHA256:...").
    QString hostKeyFingerprint() const { return fingerprint_; }
    // The host key's private key file; its public key is beside it with ".pub".
    QString hostKeyFile() const { return dir_.filePath(QStringLiteral("host_key")); }
    // Logins, refusals, renames and cuts, one a line; never a password.
    QString logText() const;
    void stop();

  private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString fingerprint_;
};

// An ed25519 key pair without passphrase made by ssh-keygen in `folder`: returns the private
// key's path; the public key is beside it with ".pub".
QString makeSshKey(const QString& folder, const QString& name);

// The SHA-256 fingerprint of a public or private key file as ssh-keygen -l shows it.
QString sshFingerprint(const QString& keyFile);

}  // namespace quillbox::test
