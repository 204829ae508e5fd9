/*
 * Decides whether libcurl may go on with an SSH server's host key. A known_hosts match passes and
 * a known_hosts mismatch is refused. A host missing from known_hosts falls back to a fingerprint
 * kept per host and port in the per-user store, taken on first sight and insisted on afterwards. A
 * refusal leaves its explanation in refusal_.
 */
#include "platform/SftpHostKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "platform/CurlTransfer.h"
#include "platform/UserStore.h"

namespace quillbox {

QString SftpHostKey::fingerprint(const curl_khkey& key) {
    // libcurl hands the offered key as raw bytes, a known_hosts key as base64 text (len 0).
    const QByteArray blob = key.len > 0 ? QByteArray(key.key, qsizetype(key.len))
                                        : QByteArray::fromBase64(QByteArray(key.key));
    // A 32-byte SHA-256 digest gives 44 base64 characters ending in one '='. Dropping the '='
    // leaves 43 characters after "SHA256:".
    const QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

void SftpHostKey::apply(CURL* handle) {
    // libcurl calls the key function only with a known_hosts file set; a missing file counts
    // as one that lists nothing.
    knownHosts_ = QFile::encodeName(QDir::homePath() + QStringLiteral("/.ssh/known_hosts"));
    curl::setOption(handle, CURLOPT_SSH_KNOWNHOSTS, knownHosts_.constData());
    curl::setOption(handle, CURLOPT_SSH_KEYFUNCTION, &SftpHostKey::onKey);
    curl::setOption(handle, CURLOPT_SSH_KEYDATA, this);
}

int SftpHostKey::onKey(CURL*, const curl_khkey* known, const curl_khkey* found, curl_khmatch match,
                       void* self) noexcept {
    // libcurl calls this, so no exception may escape. A missing offered key or any throw rejects
    // the key.
    try {
        if (found == nullptr) {
            return CURLKHSTAT_REJECT;
        }
        return static_cast<SftpHostKey*>(self)->decide(known, *found, match);
    } catch (...) {
        return CURLKHSTAT_REJECT;
    }
}

int SftpHostKey::decide(const curl_khkey* known, const curl_khkey& found, curl_khmatch match) {
    const QString offered = fingerprint(found);
    const QString server = host_ + u':' + QString::number(port_);
    if (match == CURLKHMATCH_OK) {
        return CURLKHSTAT_FINE;
    }
    // This is checked before the per-user store, so a known_hosts entry outranks a kept
    // fingerprint.
    if (match == CURLKHMATCH_MISMATCH) {
        refusal_ = QStringLiteral(
                       "The SSH server %1 offered the host key %2, but ~/.ssh/known_hosts "
                       "lists %3 for it; nothing was sent to it")
                       .arg(server, offered,
                            known != nullptr ? fingerprint(*known) : QStringLiteral("another"));
        return CURLKHSTAT_REJECT;
    }
    const QString kept = keptHostKey(host_, port_);
    // On first contact with a host missing from known_hosts, the offered key is kept and accepted.
    if (kept.isEmpty()) {
        keepHostKey(host_, port_, offered);
        return CURLKHSTAT_FINE;
    }
    if (kept == offered) {
        return CURLKHSTAT_FINE;
    }
    refusal_ = QStringLiteral(
                   "The SSH server %1 offered the host key %2, but %3 was kept for it "
                   "when it was first reached; nothing was sent to it")
                   .arg(server, offered, kept);
    return CURLKHSTAT_REJECT;
}

}  // namespace quillbox
