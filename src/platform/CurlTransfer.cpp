#include "platform/CurlTransfer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QFileDevice>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/SessionError.h"

namespace quillbox::curl {
namespace {

// The step of the loop: short enough that the window never waits noticeably for its events,
// long enough that a fast transfer spends its time moving data, not pumping.
constexpr int kStepMilliseconds = 20;

// libcurl waits for an FTP server's reply after the last byte inside one blocking call; it
// comes back to its progress function once a second meanwhile. A step taken from there only
// when the loop has not taken one for this long keeps the loop the one that drives.
constexpr std::chrono::milliseconds kStepFromInsideLibcurl{250};

// Bytes an upload may keep queued in the kernel beyond what is in flight. Without a limit
// the kernel takes in megabytes, the last of which then cross the line during libcurl's
// blocking wait for the server's reply, with progress standing still.
constexpr int kUnsentLimit = 256 * 1024;

// Takes the easy handle out of the multi handle when the transfer ends by any path, which
// also stops an unfinished transfer; it must happen before either handle is cleaned up.
class Attachment {
  public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {}
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }

  private:
    CURLM* multi_;
    CURL* easy_;
};

}  // namespace

ShareHandle connectionCache() {
    initialiseOnce();
    ShareHandle share(curl_share_init());
    if (!share ||
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
        throw SessionFailure(makeError(errors::kOutOfMemory, QStringLiteral("libcurl share")));
    }
    return share;
}

void failOption(CURLoption option, CURLcode code) {
    const curl_easyoption* known = curl_easy_option_by_id(option);
    const QString name = known != nullptr
                             ? QStringLiteral("CURLOPT_") + QString::fromLatin1(known->name)
                             : QStringLiteral("option ") + QString::number(int(option));
    const int number = code == CURLE_OUT_OF_MEMORY ? errors::kOutOfMemory : errors::kInternalError;
    throw SessionFailure(libraryError(ErrorOrigin::Curl, int(code),
                                      QStringLiteral("libcurl refused ") + name +
                                          QStringLiteral(": ") +
                                          QString::fromUtf8(curl_easy_strerror(code)),
                                      number));
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void append(StringList& list, const QByteArray& entry) {
    curl_slist* extended = curl_slist_append(list.get(), entry.constData());
    if (extended == nullptr) {
        throw SessionFailure(makeError(errors::kOutOfMemory));
    }
    (void)list.release();  // `extended` is the same list with the entry added
    list.reset(extended);
}

StringList stringList(const QStringList& entries) {
    StringList list;
    for (const QString& entry : entries) {
        append(list, entry.toUtf8());
    }
    return list;
}

UrlHandle serverUrl(const char* scheme, const QString& host, int port, const QByteArray& path) {
    UrlHandle url(curl_url());
    if (!url) {
        throw SessionFailure(makeError(errors::kOutOfMemory));
    }
    const QString hostPart =
        host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
    const QByteArray portPart = QByteArray::number(port);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, scheme, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, hostPart.toUtf8().constData(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, portPart.constData(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, path.constData(), 0) != CURLUE_OK) {
        return {};
    }
    return url;
}

Transfer::Transfer() {
    initialiseOnce();
    easy_.reset(curl_easy_init());
    if (!easy_) {
        throw SessionFailure(makeError(errors::kOutOfMemory));
    }
    curl::setOption(easy(), CURLOPT_ERRORBUFFER, errorBuffer_);
    curl::setOption(easy(), CURLOPT_NOSIGNAL, 1L);
    curl::setOption(easy(), CURLOPT_NOPROGRESS, 0L);
    curl::setOption(easy(), CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl::setOption(easy(), CURLOPT_XFERINFODATA, this);
}

Transfer::~Transfer() {
    easy_.reset();
}

void Transfer::setSource(QIODevice& source) {
    source_ = &source;
    sourceStart_ = source.isSequential() ? 0 : source.pos();
    curl::setOption(easy(), CURLOPT_UPLOAD, 1L);
    curl::setOption(easy(), CURLOPT_READFUNCTION, &Transfer::onRead);
    curl::setOption(easy(), CURLOPT_READDATA, this);
    curl::setOption(easy(), CURLOPT_SOCKOPTFUNCTION, &Transfer::onSocket);
    curl::setOption(easy(), CURLOPT_SOCKOPTDATA, this);
    if (!source.isSequential()) {
        curl::setOption(easy(), CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        curl::setOption(easy(), CURLOPT_SEEKDATA, this);
        curl::setOption(easy(), CURLOPT_INFILESIZE_LARGE, curl_off_t(source.size() - sourceStart_));
    }
}

void Transfer::setSink(QIODevice& sink) {
    sink_ = &sink;
    curl::setOption(easy(), CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl::setOption(easy(), CURLOPT_WRITEDATA, this);
}

void Transfer::markActive() {
    lastActivity_ = std::chrono::steady_clock::now();
}

size_t Transfer::onRead(char* buffer, size_t size, size_t count, void* user) noexcept {
    auto* self = static_cast<Transfer*>(user);
    try {
        self->dataStarted_ = true;
        const qint64 got = self->source_->read(buffer, qint64(size * count));
        if (got < 0) {
            throw SessionFailure(makeError(errors::kDeviceIoError, self->source_->errorString()));
        }
        return size_t(got);
    } catch (...) {
        self->callbackError_ = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

size_t Transfer::onWrite(char* data, size_t size, size_t count, void* user) noexcept {
    auto* self = static_cast<Transfer*>(user);
    try {
        self->dataStarted_ = true;
        const qint64 wanted = qint64(size * count);
        if (self->sinkGuard_) {
            self->sinkGuard_(self->written_ + wanted);
        }
        qint64 done = 0;
        int refusals = 0;
        while (done < wanted) {
            const qint64 taken = self->sink_->write(data + done, wanted - done);
            if (taken > 0) {
                done += taken;
                self->written_ += taken;
                refusals = 0;
                continue;
            }
            // A file tells why only for a write that moved nothing at all: one that filled
            // the disk part of the way through its block comes back short, or fails with no
            // reason, and gives the system's reason on the next try.
            if (++refusals < 2) {
                continue;
            }
            self->sinkFailed_ = true;
            const auto* file = qobject_cast<const QFileDevice*>(self->sink_);
            const bool diskFull = file != nullptr && file->error() == QFileDevice::ResourceError;
            throw SessionFailure(makeError(diskFull ? errors::kDiskFull : errors::kDeviceIoError,
                                           self->sink_->errorString()));
        }
        return size * count;
    } catch (...) {
        self->callbackError_ = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

int Transfer::onSeek(void* user, curl_off_t offset, int origin) noexcept {
    auto* self = static_cast<Transfer*>(user);
    try {
        if (origin != SEEK_SET) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        // A server copy longer than the source leaves nothing to send; the caller's size
        // check tells what is wrong, where a failed seek would not.
        const qint64 target = std::min(self->sourceStart_ + qint64(offset), self->source_->size());
        return self->source_->seek(target) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    } catch (...) {
        self->callbackError_ = std::current_exception();
        return CURL_SEEKFUNC_FAIL;
    }
}

int Transfer::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto* self = static_cast<Transfer*>(user);
    try {
        if (self->step_ != nullptr && !self->callbackError_ &&
            std::chrono::steady_clock::now() - self->lastStep_ >= kStepFromInsideLibcurl) {
            self->takeStep();
        }
        return 0;
    } catch (...) {
        self->callbackError_ = std::current_exception();
        return 1;  // libcurl stops with CURLE_ABORTED_BY_CALLBACK
    }
}

int Transfer::onSocket(void*, curl_socket_t socket, curlsocktype purpose) noexcept {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        // Best effort: a kernel without the option simply queues more.
        const int limit = kUnsentLimit;
        (void)::setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
    }
    return CURL_SOCKOPT_OK;
}

void Transfer::takeStep() {
    lastStep_ = std::chrono::steady_clock::now();
    (*step_)(moved());
}

qint64 Transfer::moved() const {
    curl_off_t moved = 0;
    curl_easy_getinfo(
        easy(), source_ != nullptr ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T, &moved);
    return qint64(moved);
}

QString Transfer::libraryText(CURLcode code) const {
    if (errorBuffer_[0] != '\0') {
        return QString::fromUtf8(errorBuffer_);
    }
    return QString::fromUtf8(curl_easy_strerror(code));
}

CURLcode Transfer::run(std::chrono::seconds idleTimeout, const StepFunction& step) {
    MultiHandle multi(curl_multi_init());
    if (!multi) {
        throw SessionFailure(makeError(errors::kOutOfMemory));
    }
    if (curl_multi_add_handle(multi.get(), easy()) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode code = CURLE_OK;
    {
        const Attachment attachment(multi.get(), easy());
        // Gone before the handle leaves the multi handle: no step during the cleanup.
        struct StepScope {
            const StepFunction*& step;
            ~StepScope() { step = nullptr; }
        } stepScope{step_};
        step_ = step ? &step : nullptr;
        code = drive(multi.get(), idleTimeout);
    }
    if (callbackError_) {
        std::rethrow_exception(callbackError_);
    }
    return code;
}

// libcurl's low-speed check averages over several seconds, so a stalled transfer would only
// be noticed well after the idle time; this loop watches the moved bytes itself.
CURLcode Transfer::drive(CURLM* multi, std::chrono::seconds idleTimeout) {
    markActive();
    qint64 lastMoved = 0;
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        if (running == 0) {
            break;
        }
        if (callbackError_) {
            return CURLE_ABORTED_BY_CALLBACK;
        }
        const qint64 now = moved();
        if (now != lastMoved) {
            lastMoved = now;
            markActive();
        } else if (std::chrono::steady_clock::now() - lastActivity_ > idleTimeout) {
            std::snprintf(errorBuffer_, sizeof errorBuffer_, "Nothing moved for %lld s",
                          static_cast<long long>(idleTimeout.count()));
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (step_ != nullptr) {
            takeStep();
        }
        if (curl_multi_poll(multi, nullptr, 0, kStepMilliseconds, nullptr) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy()) {
            return message->data.result;
        }
    }
    return CURLE_FAILED_INIT;
}

}  // namespace quillbox::curl
