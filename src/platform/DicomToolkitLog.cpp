#include "platform/DicomToolkitLog.h"

#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <algorithm>
#include <mutex>

#include "core/SessionLog.h"

namespace quillbox {
namespace {

namespace log4 = dcmtk::log4cplus;

thread_local ToolkitLogCapture* currentCapture = nullptr;
thread_local std::vector<ToolkitLogLine>* currentCaptureLines = nullptr;

// The routes in the order they were installed; the last one receives.
std::mutex routesMutex;
std::vector<const ToolkitLogSink*> routes;

void deliver(const ToolkitLogLine& line) {
    if (currentCaptureLines != nullptr) {
        currentCaptureLines->push_back(line);
        return;
    }
    std::lock_guard lock(routesMutex);
    if (!routes.empty()) {
        (*routes.back())(line);
    }
    // With no route the line is dropped: the toolkit's own console output is gone for good
    // once a route or a capture was made, so nothing reaches a terminal behind our back.
}

class RoutingAppender : public log4::Appender {
  public:
    ~RoutingAppender() override { destructorImpl(); }
    void close() override { closed = true; }

  protected:
    void append(const log4::spi::InternalLoggingEvent& event) override {
        // The toolkit calls this from its own code: nothing may escape into it.
        try {
            const log4::tstring& message = event.getMessage();
            deliver(
                ToolkitLogLine{event.getLogLevel() >= log4::ERROR_LOG_LEVEL,
                               QString::fromLocal8Bit(message.c_str(), qsizetype(message.size()))});
        } catch (...) {
        }
    }
};

// Replaces the toolkit's console output by our appender, once per process.
void takeOverToolkitLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Makes sure the toolkit configured its logging, so that ours replaces it.
        (void)OFLog::getLogger("quillbox");
        log4::Logger root = log4::Logger::getRoot();
        root.removeAllAppenders();
        root.addAppender(log4::SharedAppenderPtr(new RoutingAppender));
        root.setLogLevel(log4::WARN_LOG_LEVEL);
    });
}

}  // namespace

DicomToolkitLogRoute::DicomToolkitLogRoute(ToolkitLogSink sink) : sink_(std::move(sink)) {
    takeOverToolkitLog();
    std::lock_guard lock(routesMutex);
    routes.push_back(&sink_);
}

DicomToolkitLogRoute::~DicomToolkitLogRoute() {
    std::lock_guard lock(routesMutex);
    routes.erase(std::remove(routes.begin(), routes.end(), &sink_), routes.end());
}

ToolkitLogCapture::ToolkitLogCapture() : outer_(currentCapture) {
    takeOverToolkitLog();
    currentCapture = this;
    currentCaptureLines = &lines_;
}

ToolkitLogCapture::~ToolkitLogCapture() {
    currentCapture = outer_;
    currentCaptureLines = outer_ != nullptr ? &outer_->lines_ : nullptr;
}

std::vector<ToolkitLogLine> ToolkitLogCapture::takeLines() {
    return std::exchange(lines_, {});
}

void logToolkitLine(const SessionLog& log, const ToolkitLogLine& line, const QString& procedure) {
    const QString text = QStringLiteral("DICOM toolkit: ") + line.text;
    log.LogDebugOnly(text);
    if (line.error) {
        // The toolkit gives no number of our table; 0 marks a line that is not one of ours.
        log.LogError(0, text, procedure);
    }
}

}  // namespace quillbox
