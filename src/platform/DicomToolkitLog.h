#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace quillbox {

class SessionLog;

// One line that the DICOM toolkit (DCMTK) logged: a warning, or an error when `error` is set.
struct ToolkitLogLine {
    bool error = false;
    QString text;
};

using ToolkitLogSink = std::function<void(const ToolkitLogLine&)>;

// While a route lives, the toolkit's warnings and errors go to its sink instead of standard
// error, so that a person at a terminal sees our messages only. The session installs one for
// its life; the newest route wins and the one before it takes over again when it ends. The
// sink runs on the thread that logs, under a lock, so it must be safe on any thread and must
// not log through the toolkit itself; lines logged on a thread that holds a
// ToolkitLogCapture never reach it.
class DicomToolkitLogRoute {
  public:
    explicit DicomToolkitLogRoute(ToolkitLogSink sink);
    ~DicomToolkitLogRoute();
    DicomToolkitLogRoute(const DicomToolkitLogRoute&) = delete;
    DicomToolkitLogRoute& operator=(const DicomToolkitLogRoute&) = delete;

  private:
    ToolkitLogSink sink_;
};

// Collects what the toolkit logs on the current thread while it lives, so that work done on
// a worker thread can hand its lines to the session thread with its result. Captures nest;
// the innermost collects.
class ToolkitLogCapture {
  public:
    ToolkitLogCapture();
    ~ToolkitLogCapture();
    ToolkitLogCapture(const ToolkitLogCapture&) = delete;
    ToolkitLogCapture& operator=(const ToolkitLogCapture&) = delete;

    // The lines collected so far; the capture keeps collecting.
    std::vector<ToolkitLogLine> takeLines();

  private:
    std::vector<ToolkitLogLine> lines_;
    ToolkitLogCapture* outer_;
};

// Logs one toolkit line: into the debug log as "DICOM toolkit: ...", an error also into the
// error log under `procedure`. Neither goes to the person (no DebugMsg); safe on any thread.
void logToolkitLine(const SessionLog& log, const ToolkitLogLine& line, const QString& procedure);

}  // namespace quillbox
