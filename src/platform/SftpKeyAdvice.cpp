#include "platform/SftpKeyAdvice.h"

#include <QByteArray>
#include <QFile>

namespace quillbox {
namespace {

// Private key files are small; anything larger is no key this check needs to read.
constexpr qint64 kMaxKeyFileSize = 64 * 1024;

// Whether the private key file holds an RSA key, in the PEM form or in OpenSSH's own, whose
// body names the key type in its public part.
bool isRsaKey(const QString& keyFile) {
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxKeyFileSize) {
        return false;
    }
    const QByteArray text = file.readAll();
    if (text.contains("-----BEGIN RSA PRIVATE KEY-----")) {
        return true;
    }
    const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const QByteArray end = "-----END OPENSSH PRIVATE KEY-----";
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = text.indexOf(end);
    if (from < 0 || to < from) {
        return false;
    }
    QByteArray body = text.mid(from + begin.size(), to - from - begin.size());
    body.replace('\n', QByteArray()).replace('\r', QByteArray());
    return QByteArray::fromBase64(body).contains(QByteArrayLiteral("\x00\x00\x00\x07ssh-rsa"));
}

}  // namespace

std::optional<QString> refusedKeyAdvice(const QString& keyFile) {
    if (!isRsaKey(keyFile)) {
        return std::nullopt;
    }
    return QStringLiteral(
               "%1 is an RSA key, which this program can only sign with SHA-1 (ssh-rsa); servers "
               "with OpenSSH 8.8 or later refuse that by default. Use an ed25519 or ECDSA key, or "
               "let the server accept ssh-rsa (PubkeyAcceptedAlgorithms +ssh-rsa in its "
               "sshd_config)")
        .arg(keyFile);
}

}  // namespace quillbox
