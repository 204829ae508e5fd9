#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// The one engine under every libcurl transfer of the program (FTP and URL fetches): an easy
// handle driven through a multi handle in steps of at most 20 ms, so that the caller's
// progress function (and through it the window's event pump) runs at that pace whatever the
// server does. Included by the platform's own sources only.

namespace quillbox::curl {

struct EasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct ShareCleanup {
    void operator()(CURLSH* share) const noexcept { curl_share_cleanup(share); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using StringList = std::unique_ptr<curl_slist, SlistCleanup>;
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using ShareHandle = std::unique_ptr<CURLSH, ShareCleanup>;

// curl_global_init, once per process, before the first handle.
void initialiseOnce();

// A cache of connections that the transfers given it (CURLOPT_SHARE) take up again instead
// of connecting and logging in anew. For one thread; it must outlive those transfers. Throws
// SessionFailure (Out of memory) when libcurl cannot make it.
ShareHandle connectionCache();

// Throws SessionFailure naming `option` (as libcurl's documentation spells it) and libcurl's
// reason for refusing it.
[[noreturn]] void failOption(CURLoption option, CURLcode code);

// Every option the program sets is one a transfer relies on (a timeout, a check of the
// server, where the bytes go): a transfer without it must not start.
template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) {
        failOption(option, code);
    }
}

// Appends to a string list; the list keeps ownership of every entry added so far. Throws
// SessionFailure (Out of memory) when libcurl cannot grow it.
void append(StringList& list, const QByteArray& entry);

// A string list of `entries`, each as UTF-8, for the commands libcurl sends around a request.
StringList stringList(const QStringList& entries);

// The URL of `path` on `host` (an IPv6 address goes in brackets). Empty when libcurl refuses a
// part, a malformed host name say: the caller names the server in its failure. Throws
// SessionFailure (Out of memory) when libcurl cannot make the handle.
UrlHandle serverUrl(const char* scheme, const QString& host, int port, const QByteArray& path);

// Called at every step with the bytes moved so far in this transfer (possibly the same count
// again). An exception thrown here ends the transfer at once and comes out of run().
using StepFunction = std::function<void(qint64 moved)>;

// One transfer: its easy handle, the devices it reads from or writes to, and what its
// callbacks caught. Whatever the options given to easy() point to must outlive this object,
// so declare those before it. Neither copied nor moved: libcurl holds its address.
class Transfer {
  public:
    // Throws SessionFailure (Out of memory) when libcurl cannot make a handle.
    Transfer();
    // Cleans the handle up first, while everything its callbacks reach is still alive.
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_.get(); }

    // Uploads what `source` delivers from its current position. A seekable source can be
    // skipped forward by libcurl when it resumes (offsets count from that position).
    void setSource(QIODevice& source);
    // Appends what arrives to `sink`.
    void setSink(QIODevice& sink);
    // Called before each block goes to the sink with the bytes the sink would then have
    // taken in this transfer; an exception thrown there stops the transfer before the block
    // is written.
    void setSinkGuard(std::function<void(qint64 total)> guard) { sinkGuard_ = std::move(guard); }

    // Any sign of life from the server other than data (a reply line, a header) restarts
    // the idle watch.
    void markActive();

    // Runs the transfer to its end and returns libcurl's result. Gives up with
    // CURLE_OPERATION_TIMEDOUT when neither data nor a sign of life came for `idleTimeout`.
    // An exception of a callback or of `step` comes out of here after the transfer was
    // stopped; libcurl's own failures come back as the code.
    CURLcode run(std::chrono::seconds idleTimeout, const StepFunction& step);

    // Bytes of the body moved in this transfer (sent for an upload, received otherwise).
    qint64 moved() const;
    // Bytes handed to the sink so far.
    qint64 written() const { return written_; }
    // True once the body began to flow in either direction.
    bool dataStarted() const { return dataStarted_; }
    // True when the sink refused bytes (disk full, ...); run() then threw that failure.
    bool sinkFailed() const { return sinkFailed_; }
    // libcurl's text for the failure: its error buffer, else the code's general text.
    QString libraryText(CURLcode code) const;

  private:
    static size_t onRead(char* buffer, size_t size, size_t count, void* self) noexcept;
    static size_t onWrite(char* data, size_t size, size_t count, void* self) noexcept;
    static int onSeek(void* self, curl_off_t offset, int origin) noexcept;
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;
    static int onSocket(void* self, curl_socket_t socket, curlsocktype purpose) noexcept;
    CURLcode drive(CURLM* multi, std::chrono::seconds idleTimeout);
    void takeStep();

    EasyHandle easy_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    QIODevice* source_ = nullptr;
    qint64 sourceStart_ = 0;
    QIODevice* sink_ = nullptr;
    std::function<void(qint64)> sinkGuard_;
    qint64 written_ = 0;
    bool dataStarted_ = false;
    bool sinkFailed_ = false;
    std::exception_ptr callbackError_;
    std::chrono::steady_clock::time_point lastActivity_;
    const StepFunction* step_ = nullptr;  // while run() runs
    std::chrono::steady_clock::time_point lastStep_;
};

}  // namespace quillbox::curl
