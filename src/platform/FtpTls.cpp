#include "platform/FtpTls.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <utility>

#include "platform/CurlTransfer.h"
#include "platform/FtpSession.h"
#include "platform/UserStore.h"

namespace quillbox {
namespace {

// Where a guard hangs on the OpenSSL context of its connection, for the verify callback.
int guardIndex() {
    static int index = -1;
    static std::once_flag once;
    std::call_once(once,
                   [] { index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
    return index;
}

QString fingerprintOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) {
        return {};
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}

// Runs for every certificate of the chain during the handshake. Only the server's own
// certificate (depth 0) decides: trust on first use does not ask who signed it.
int verifyPinned(int /*preverified*/, X509_STORE_CTX* store) noexcept {
    try {
        if (X509_STORE_CTX_get_error_depth(store) != 0) {
            return 1;
        }
        auto* ssl = static_cast<SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* guard = ssl == nullptr ? nullptr
                                     : static_cast<FtpTlsGuard*>(
                                           SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), guardIndex()));
        X509* certificate = X509_STORE_CTX_get_current_cert(store);
        if (guard == nullptr || certificate == nullptr) {
            return 0;
        }
        const QString fingerprint = fingerprintOf(certificate);
        return !fingerprint.isEmpty() && guard->acceptCertificate(fingerprint) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QString serverName(const FtpLogin& login) {
    return login.host + u':' + QString::number(login.port == 0 ? 21 : login.port);
}

}  // namespace

FtpServerTrust::FtpServerTrust(const FtpLogin& login)
    : host_(login.host),
      port_(login.port == 0 ? 21 : login.port),
      trustOnFirstUse_(login.security == FtpSecurity::ExplicitTrustOnFirstUse) {}

const QString& FtpServerTrust::expected() {
    if (!loaded_) {
        expected_ = trustedServerFingerprint(host_, port_);
        loaded_ = true;
    }
    return expected_;
}

void FtpServerTrust::confirm(const QString& offered) {
    if (!trustOnFirstUse_ || offered.isEmpty() || !expected().isEmpty()) {
        return;
    }
    trustServerFingerprint(host_, port_, offered);
    expected_ = offered;
}

FtpTlsGuard::FtpTlsGuard(const FtpLogin& login, QString expected)
    : login_(login), expected_(std::move(expected)) {}

void FtpTlsGuard::apply(CURL* easy) {
    if (login_.security == FtpSecurity::None) {
        return;
    }
    // AUTH TLS comes before USER and PASS; with CURLUSESSL_ALL libcurl stops when the server
    // refuses it, so neither the login nor a package ever crosses in clear text.
    curl::setOption(easy, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl::setOption(easy, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    if (login_.security == FtpSecurity::Explicit) {
        curl::setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl::setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!login_.trustedCertificates.isEmpty()) {
            const QByteArray file = login_.trustedCertificates.toLocal8Bit();
            // libcurl copies option strings: the buffer may go.
            curl::setOption(easy, CURLOPT_CAINFO, file.constData());
        }
        return;
    }
    // Trust on first use: no trust store, no host name; the certificate itself is checked
    // during the handshake, before the login is sent.
    curl::setOption(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl::setOption(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl::setOption(easy, CURLOPT_SSL_CTX_DATA, this);
    if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &FtpTlsGuard::onSslContext) != CURLE_OK) {
        throw FtpFailure(SessionError{int(CURLE_NOT_BUILT_IN),
                                      QStringLiteral("This libcurl cannot check a server "
                                                     "certificate by its fingerprint; use "
                                                     "FTPSecurity=Explicit")},
                         int(CURLE_NOT_BUILT_IN), 0, QString(), false);
    }
}

CURLcode FtpTlsGuard::onSslContext(CURL*, void* sslContext, void* self) noexcept {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (SSL_CTX_set_ex_data(context, guardIndex(), self) != 1) {
        return CURLE_SSL_CERTPROBLEM;
    }
    // libcurl set "verify nothing" for VERIFYPEER 0; the callback must run nonetheless.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &verifyPinned);
    return CURLE_OK;
}

bool FtpTlsGuard::acceptCertificate(const QString& fingerprint) {
    // On first use the data connections of this request must still show the certificate
    // that the control connection showed.
    const QString& wanted = expected_.isEmpty() ? offered_ : expected_;
    if (wanted.isEmpty() || fingerprint == wanted) {
        if (offered_.isEmpty()) {
            offered_ = fingerprint;
        }
        return true;
    }
    refused_ = fingerprint;
    return false;
}

QString FtpTlsGuard::explanation(CURLcode code, bool tlsAccepted) const {
    if (!refused_.isEmpty()) {
        const QString trusted = expected_.isEmpty() ? offered_ : expected_;
        return QStringLiteral("The FTP server ") + serverName(login_) +
               QStringLiteral(" offered a certificate with the SHA-256 fingerprint ") + refused_ +
               QStringLiteral(", but this station trusts only ") + trusted +
               QStringLiteral(
                   ". Nothing was sent. If the server's certificate was replaced on purpose, "
                   "remove the stored fingerprint from the per-user store (group "
                   "FTPServerCertificates) and send again.");
    }
    if (code == CURLE_USE_SSL_FAILED && tlsAccepted) {
        return QStringLiteral("The FTP server ") + serverName(login_) +
               QStringLiteral(
                   " protects the login with TLS but refused to protect the data connections "
                   "(PROT P refused), which FTPSecurity asks for; nothing was sent");
    }
    if (code == CURLE_USE_SSL_FAILED) {
        return QStringLiteral("The FTP server ") + serverName(login_) +
               QStringLiteral(
                   " does not offer TLS (AUTH TLS refused), but FTPSecurity asks for it; "
                   "nothing was sent");
    }
    return {};
}

}  // namespace quillbox
