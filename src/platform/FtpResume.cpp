// The transfers of FtpSession that survive a broken connection: retries with growing pauses,
// uploads continued from the server's copy, downloads continued from what arrived.
#include <curl/curl.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDevice>
#include <algorithm>
#include <thread>

#include "platform/FtpRequest.h"
#include "platform/FtpSession.h"

namespace quillbox {
namespace {

constexpr std::chrono::milliseconds kLongestPause{60 * 1000};
constexpr std::chrono::milliseconds kWaitStep{20};

// Failures that may pass when tried again: the connection broke, went silent or the server
// refused for the moment (4xx). A 5xx refusal, a TLS problem or a local failure would only
// come again.
bool mayPass(const FtpFailure& failure) {
    const int reply = failure.replyCode();
    if (reply >= 500) {
        return false;
    }
    if (reply >= 400) {
        return true;
    }
    switch (failure.curlCode()) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_PARTIAL_FILE:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return true;
        default:
            return false;
    }
}

// The retries of one transfer. A transfer that failed before any data moved is not retried:
// only one that broke off after bytes went across counts as interrupted.
class Retries {
  public:
    Retries(const FtpLogin& login, const FtpTrace& trace, const FtpStep& step, const QString& name,
            const FtpProgress& progress)
        : login_(login), trace_(trace), step_(step), name_(name), progress_(progress) {}

    // After a failed attempt: true, after the pause, when another attempt is to follow.
    // `reached`: the bytes the person has seen moved so far, repeated during the pause.
    bool again(const FtpFailure& failure, qint64 reached) {
        started_ = started_ || failure.transferStarted();
        if (!started_ || done_ >= login_.transferRetries || !mayPass(failure)) {
            return false;
        }
        ++done_;
        const std::chrono::milliseconds pause = std::min<std::chrono::milliseconds>(
            login_.firstRetryPause * (1 << std::min(done_ - 1, 16)), kLongestPause);
        if (trace_) {
            trace_(QStringLiteral("Transfer of ") + name_ + QStringLiteral(" broke off (") +
                   failure.error().description + QStringLiteral("); retry ") +
                   QString::number(done_) + QStringLiteral(" of ") +
                   QString::number(login_.transferRetries) + QStringLiteral(" in ") +
                   QString::number(double(pause.count()) / 1000.0) + QStringLiteral(" s"));
        }
        wait(pause, reached);
        return true;
    }

    // Ends the transfer with its last failure, marked as started when any attempt was.
    [[noreturn]] void giveUp(const FtpFailure& failure) const {
        throw FtpFailure(failure.error(), failure.curlCode(), failure.replyCode(),
                         failure.lastReply(), started_ || failure.transferStarted(),
                         failure.refusedDirectory());
    }

  private:
    // The window keeps its events (and its Cancel) while nothing moves.
    void wait(std::chrono::milliseconds pause, qint64 reached) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < pause.count()) {
            if (progress_) {
                progress_(reached);
            }
            if (step_) {
                step_();
            }
            const auto left = pause - std::chrono::milliseconds(clock.elapsed());
            std::this_thread::sleep_for(std::clamp(left, std::chrono::milliseconds(0), kWaitStep));
        }
    }

    const FtpLogin& login_;
    const FtpTrace& trace_;
    const FtpStep& step_;
    const QString& name_;
    const FtpProgress& progress_;
    int done_ = 0;
    bool started_ = false;
};

// Cuts `sink` back to `start` so that a file can arrive again from its beginning.
bool cutBack(QIODevice& sink, qint64 start) {
    if (auto* file = qobject_cast<QFileDevice*>(&sink)) {
        return file->flush() && file->resize(start) && file->seek(start);
    }
    if (auto* buffer = qobject_cast<QBuffer*>(&sink)) {
        buffer->buffer().truncate(start);
        return buffer->seek(start);
    }
    return false;
}

// After a resumed upload: the server's copy (the size in the request's last reply) must be
// exactly `total` bytes, or the upload fails, so that a receiver never finds a package that
// is not whole under its final name. An upload that libcurl sent from the start (the server
// told no size to resume from) needs no check.
void expectWhole(const FtpRequest& request, const QString& remotePath, qint64 total,
                 const QString& lastResponse) {
    if (!request.firstSizeReply()) {
        return;
    }
    const std::optional<qint64> held = request.lastSizeReply();
    if (held && *held == total) {
        return;
    }
    throw FtpFailure(
        SessionError{int(CURLE_PARTIAL_FILE),
                     QStringLiteral("After resuming, the server holds ") +
                         (held ? QString::number(*held) : QStringLiteral("unknown")) +
                         QStringLiteral(" bytes of ") + remotePath + QStringLiteral(", not the ") +
                         QString::number(total) + QStringLiteral(" bytes sent")},
        int(CURLE_PARTIAL_FILE), 0, lastResponse, true);
}

// After a fetch: the file must hold exactly the size the server announced for it (the reply
// to our SIZE), or the fetch fails. A server without SIZE announces nothing to hold it to.
void expectAnnounced(const FtpRequest& request, const QString& remotePath, qint64 received,
                     const QString& lastResponse) {
    const std::optional<qint64> announced = request.firstSizeReply();
    if (!announced || *announced == received) {
        return;
    }
    throw FtpFailure(SessionError{int(CURLE_PARTIAL_FILE),
                                  QStringLiteral("Received ") + QString::number(received) +
                                      QStringLiteral(" bytes of ") + remotePath +
                                      QStringLiteral(", but the server announced ") +
                                      QString::number(*announced)},
                     int(CURLE_PARTIAL_FILE), 0, lastResponse, true);
}

// While a fetch runs: a file that grows past the size the server announced for it is wrong
// whatever follows, and a server that streams without end would fill the disk. Not retried.
void stopPastAnnounced(const FtpRequest& request, const QString& remotePath, qint64 received,
                       const QString& lastResponse) {
    const std::optional<qint64> announced = request.firstSizeReply();
    if (!announced || received <= *announced) {
        return;
    }
    throw FtpFailure(SessionError{int(CURLE_FILESIZE_EXCEEDED),
                                  QStringLiteral("The server sent more of ") + remotePath +
                                      QStringLiteral(" than the ") + QString::number(*announced) +
                                      QStringLiteral(" bytes it announced; the fetch was stopped")},
                     int(CURLE_FILESIZE_EXCEEDED), 0, lastResponse, true);
}

// Where an upload stands between its attempts.
struct UploadState {
    bool canResume = false;  // the source can seek and the server continues files
    bool resume = false;     // the next attempt continues what the server holds
    qint64 reached = 0;      // the most the person was shown as sent
};

// One attempt's request: the whole file renamed at once, or the rest of it appended with the
// server's size asked afterwards (the rename then follows separately).
void aimUpload(FtpRequest& request, QIODevice& source, const QString& name,
               const QString& finalName, UploadState& state, const FtpProgress& progress) {
    request.source = &source;
    if (state.resume) {
        request.resumeFrom = -1;
        request.postQuote << QStringLiteral("*SIZE ") + name;
    } else {
        request.postQuote << QStringLiteral("RNFR ") + name << QStringLiteral("RNTO ") + finalName;
    }
    request.progress = [&request, &state, progress](qint64 moved) {
        // The person sees one count that goes on: it waits while a resumed upload asks for
        // the server's size or a new one catches up.
        state.reached = std::max(state.reached,
                                 (state.resume ? request.firstSizeReply().value_or(0) : 0) + moved);
        if (progress) {
            progress(state.reached);
        }
    };
}

// After a failed attempt: false when the file is stored whole but the server refused the
// rename; nullopt to try again (`state` and `where` set for it). Throws once the retries
// are spent.
std::optional<bool> afterFailedUpload(const FtpFailure& failure, const FtpRequest& request,
                                      UploadState& state, Retries& retries,
                                      FtpDirectorySteps& where, const FtpDirectorySteps& steps) {
    if (!state.resume && request.postQuoteSent) {
        return false;
    }
    if (state.resume && !request.dataStarted && commandNotUnderstood(failure.replyCode())) {
        // The server cannot continue a file: the whole file again, at once.
        state.canResume = false;
        state.resume = false;
        return std::nullopt;
    }
    if (!retries.again(failure, state.reached)) {
        retries.giveUp(failure);
    }
    state.resume = state.canResume;
    // The directories exist by now; only the way into them is needed.
    where = FtpDirectorySteps{{}, steps.change};
    return std::nullopt;
}

}  // namespace

bool FtpSession::uploadAndRename(const QString& remotePath, const QString& finalName,
                                 QIODevice& source, const FtpDirectorySteps& steps,
                                 const FtpProgress& progress) {
    checkFtpText(finalName, "FTP file name");
    // libcurl changes into the file's directory on its way to store it; the commands after
    // the transfer name the file from there.
    const QString name = remotePath.section(u'/', -1);
    const qint64 start = source.isSequential() ? 0 : source.pos();
    const qint64 total = source.isSequential() ? -1 : source.size() - start;
    Retries retries(login_, trace_, step_, remotePath, progress);
    FtpDirectorySteps where = steps;
    UploadState state;
    state.canResume = !source.isSequential();
    while (true) {
        // Offsets of a resumed upload count from the start of the source; libcurl skips
        // forward from there.
        if (!source.isSequential() && !source.seek(start)) {
            throw SessionFailure(makeError(errors::kDeviceIoError, source.errorString()));
        }
        FtpRequest request = transferRequest(remotePath, where);
        aimUpload(request, source, name, finalName, state, progress);
        try {
            perform(request);
        } catch (const FtpFailure& failure) {
            if (const std::optional<bool> stored =
                    afterFailedUpload(failure, request, state, retries, where, steps)) {
                return *stored;
            }
            continue;
        }
        if (!state.resume) {
            return true;
        }
        expectWhole(request, remotePath, total, lastResponse_);
        const QString folder = remotePath.section(u'/', 0, -2);
        try {
            rename(remotePath, folder.isEmpty() ? finalName : folder + u'/' + finalName, where);
        } catch (const FtpFailure& failure) {
            if (failure.replyCode() >= 500) {
                return false;
            }
            throw;
        }
        return true;
    }
}

void FtpSession::download(const QString& remotePath, QIODevice& sink,
                          const FtpDirectorySteps& steps, const FtpProgress& progress) {
    const qint64 start = sink.isSequential() ? 0 : sink.pos();
    // libcurl changes into the file's directory on its way to fetch it; SIZE asks from there.
    const QString name = remotePath.section(u'/', -1);
    Retries retries(login_, trace_, step_, remotePath, progress);
    FtpDirectorySteps where = steps;
    qint64 received = 0;  // bytes of the file in `sink`
    qint64 reached = 0;   // the count the caller has seen
    while (true) {
        FtpRequest request = transferRequest(remotePath, where);
        request.sink = &sink;
        request.resumeFrom = received;
        request.preQuote << QStringLiteral("*SIZE ") + name;
        // Told to read to the end, libcurl leaves out REST along with its own SIZE, so only
        // a fetch from the start may be: it lets more bytes than announced show.
        request.readToTheEnd = received == 0;
        request.progress = [&](qint64 moved) {
            reached = std::max(reached, received + moved);
            if (progress) {
                progress(reached);
            }
        };
        request.sinkGuard = [&](qint64 total) {
            stopPastAnnounced(request, remotePath, received + total, lastResponse_);
        };
        try {
            perform(request);
        } catch (const FtpFailure& failure) {
            if (received > 0 && !request.dataStarted && commandNotUnderstood(failure.replyCode())) {
                // The server cannot restart a file (no REST): the whole file again, at once.
                if (!cutBack(sink, start)) {
                    throw;
                }
                received = 0;
                continue;
            }
            received += request.written;
            if (!retries.again(failure, reached)) {
                retries.giveUp(failure);
            }
            where = FtpDirectorySteps{{}, steps.change};
            continue;
        }
        expectAnnounced(request, remotePath, received + request.written, lastResponse_);
        return;
    }
}

}  // namespace quillbox
