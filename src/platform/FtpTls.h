#pragma once

#include <curl/curl.h>

#include <QString>

#include "core/RemoteLayout.h"

// FTP over explicit TLS: the options of one request and the certificate check of trust on
// first use. Included by the platform's FTP sources only.

namespace quillbox {

// The certificate fingerprint one server is trusted with under ExplicitTrustOnFirstUse. Read
// from the per-user store when first needed; the first fingerprint seen is stored there once
// a request over TLS succeeded with it.
class FtpServerTrust {
  public:
    explicit FtpServerTrust(const FtpLogin& login);

    // The stored fingerprint; empty before the first use.
    const QString& expected();
    // After a successful request: stores `offered` when nothing was stored yet.
    void confirm(const QString& offered);

  private:
    QString host_;
    quint16 port_;
    bool trustOnFirstUse_;
    bool loaded_ = false;
    QString expected_;
};

// The TLS side of one request. Lives as long as the request's easy handle.
class FtpTlsGuard {
  public:
    // `expected`: the fingerprint to insist on under ExplicitTrustOnFirstUse (empty: take the
    // first one offered).
    FtpTlsGuard(const FtpLogin& login, QString expected);
    FtpTlsGuard(const FtpTlsGuard&) = delete;
    FtpTlsGuard& operator=(const FtpTlsGuard&) = delete;

    // Sets the handle's TLS options: none for None; AUTH TLS before the login, protected data
    // connections and the peer checks otherwise. Throws FtpFailure when libcurl cannot check
    // certificates the way trust on first use needs.
    void apply(CURL* easy);

    // The SHA-256 fingerprint of the server certificate offered in this request (uppercase
    // hex pairs joined by ':', as `openssl x509 -fingerprint -sha256` shows it); empty when
    // no handshake got that far or the certificate was checked against a trust store.
    const QString& offered() const { return offered_; }
    // The text that explains why a failed request failed when the reason lies in TLS and
    // libcurl's own text would not say it (a changed certificate, a server without TLS);
    // empty otherwise.
    // `tlsAccepted`: the server took AUTH TLS (replied 234), so a refusal came later.
    QString explanation(CURLcode code, bool tlsAccepted) const;

    // Called during each handshake with the fingerprint of the server's own certificate:
    // whether to go on. Under ExplicitTrustOnFirstUse it must equal the expected one, or
    // on first use the one seen first in this request.
    bool acceptCertificate(const QString& fingerprint);

  private:
    static CURLcode onSslContext(CURL* easy, void* sslContext, void* self) noexcept;

    const FtpLogin& login_;
    QString expected_;
    QString offered_;
    QString refused_;  // a second, different fingerprint that was refused
};

}  // namespace quillbox
