/*
 * Computes MD5 digests as lower-case hex text. MD5String hashes the Windows-1252 bytes of a text
 * with Qt's hash. MD5File reads a file through a POSIX descriptor in 1 MiB blocks and feeds them
 * to an Md5Stream, which wraps an OpenSSL MD5 context. A failure anywhere, whether open, read,
 * context set-up, update or final, ends in "" rather than a digest.
 */
#include "support/Digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <memory>
#include <vector>

#include "support/AnsiText.h"

namespace quillbox {
namespace {

// This deleter lets unique_ptr release the context with EVP_MD_CTX_free.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// Closes the descriptor on every return path of MD5File, including the early returns on read
// errors.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Each byte becomes two hex digits, so the 16 bytes of MD5 give 32 characters.
QString toHex(const unsigned char* digest, unsigned int length) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

// Returns null when allocation or initialisation fails, and Context then starts out failed.
DigestContext newMd5Context() {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return nullptr;
    }
    return context;
}

QString finishDigest(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) {
        return {};
    }
    return toHex(digest, length);
}

}  // namespace

QString MD5String(const QString& text) {
    // Qt's own MD5: the anonymizer hashes on worker threads, and OpenSSL keeps per-thread
    // state that outlives pool threads at exit.
    return QString::fromLatin1(
        QCryptographicHash::hash(toAnsi(text), QCryptographicHash::Md5).toHex());
}

QString MD5File(const QString& path) {
    const QByteArray nativePath = QFile::encodeName(path);
    FileDescriptor file(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        return {};
    }
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Md5Stream digest;
    // One buffer of 1,048,576 bytes is allocated once and reused for every read.
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        const ssize_t got = ::read(file.fd, block.data(), block.size());
        if (got < 0) {
            // A read interrupted by a signal is retried, not treated as an error.
            if (errno == EINTR) {
                continue;
            }
            return {};
        }
        // A result of zero means end of file, so an empty file gives the digest of no bytes.
        if (got == 0) {
            break;
        }
        digest.add(block.data(), std::size_t(got));
    }
    return digest.finish();
}

// A context that failed once stays failed, so that finish() reports it instead of a digest of
// part of the bytes.
struct Md5Stream::Context {
    DigestContext digest = newMd5Context();
    // The context is failed from the start when newMd5Context returned null.
    bool failed = !digest;
};

Md5Stream::Md5Stream() : context_(std::make_unique<Context>()) {}

Md5Stream::~Md5Stream() = default;

void Md5Stream::add(const void* data, std::size_t size) {
    if (!context_->failed && size > 0 &&
        EVP_DigestUpdate(context_->digest.get(), data, size) != 1) {
        context_->failed = true;
    }
}

QString Md5Stream::finish() {
    if (context_->failed) {
        return {};
    }
    // After finish the stream counts as failed, so a second finish returns "" and any later add is
    // ignored.
    context_->failed = true;
    return finishDigest(context_->digest.get());
}

}  // namespace quillbox
