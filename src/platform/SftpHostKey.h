#pragma once

#include <curl/curl.h>

#include <QString>

// Which SSH host keys an SFTP connection accepts. Included by the platform's SFTP sources only.

namespace quillbox {

// The host key check of one connection, handed to libcurl's key callback. A key listed for
// the server in the user's ~/.ssh/known_hosts is accepted; one that known_hosts lists
// differently is refused. Otherwise the first key seen at host:port is kept in the per-user
// store and any other key is refused. libcurl asks before it authenticates, so a refused
// server never sees the password or the key.
class SftpHostKey {
  public:
    SftpHostKey(QString host, quint16 port) : host_(std::move(host)), port_(port) {}

    // Sets the known_hosts file and the callback on `handle`; this object must outlive it.
    void apply(CURL* handle);
    // The reason the key was refused, naming both fingerprints; empty when it was not.
    const QString& refusal() const { return refusal_; }

    // "SHA256:" and the unpadded base64 of the key blob's SHA-256, as ssh-keygen -l shows it.
    static QString fingerprint(const curl_khkey& key);

  private:
    static int onKey(CURL*, const curl_khkey* known, const curl_khkey* found, curl_khmatch match,
                     void* self) noexcept;
    int decide(const curl_khkey* known, const curl_khkey& found, curl_khmatch match);

    QString host_;
    quint16 port_;
    QByteArray knownHosts_;
    QString refusal_;
};

}  // namespace quillbox
