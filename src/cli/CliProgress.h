#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

namespace quillbox {

// The progress of one transfer at a time on standard error. On a terminal one line is redrawn
// in place (bytes, rate, time left); anywhere else (a log file, a pipe) nothing is redrawn and
// each transfer leaves one plain line when it ends.
class ProgressLine {
  public:
    ProgressLine(QTextStream& err, bool terminal);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A new transfer; `label` heads its line ("uploading", "file 2 of 3"). Ends one under way.
    void begin(const QString& label);
    // Bytes moved so far of `total` (0 or less: not known).
    void update(qint64 done, qint64 total);
    // The transfer is over: the terminal line is completed, or the plain line written.
    void end();
    // Whether the transfer labelled `label` is the one under way.
    bool isActive(const QString& label) const { return active_ && label_ == label; }
    // Clears a drawn line so that a message can take its place; the next update redraws it.
    void makeRoomForMessage();

    // "1.2 MB of 3.4 MB  250.0 kB/s  0:09 left"; the parts that are not known are left out.
    static QString describe(qint64 done, qint64 total, qint64 elapsedMs);
    // "999 B", "1.5 kB", "12.3 MB", "1.25 GB" (powers of 1000, as the window's rate).
    static QString bytesText(qint64 bytes);
    // "0:07", "12:34", "1:02:03".
    static QString durationText(qint64 seconds);

  private:
    void draw();

    QTextStream& err_;
    bool terminal_;
    bool active_ = false;
    bool drawn_ = false;
    QString label_;
    qint64 done_ = 0;
    qint64 total_ = 0;
    QElapsedTimer started_;
    QElapsedTimer lastDraw_;
};

}  // namespace quillbox
