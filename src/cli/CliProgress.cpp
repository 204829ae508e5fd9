/*
 * Shows one transfer's progress on a text stream. begin starts the clock and resets the counts,
 * and update stores the counts and, on a terminal, redraws at most once per kRedrawMs. end
 * finishes with a last redraw and a newline, or off a terminal writes one summary line. drawn_
 * records whether a partial line is on screen, so makeRoomForMessage can erase it before a
 * message, and the destructor calls end.
 */
#include "cli/CliProgress.h"

#include "cli/CliText.h"

namespace quillbox {
namespace {

// A terminal redraws fast enough at ten lines a second; more only costs the transfer time.
constexpr qint64 kRedrawMs = 100;
// Erases from the cursor to the end of the line, so a shorter line leaves nothing behind.
constexpr const char* kClearToEnd = "\x1b[K";

}  // namespace

ProgressLine::ProgressLine(QTextStream& err, bool terminal) : err_(err), terminal_(terminal) {}

ProgressLine::~ProgressLine() {
    end();
}

void ProgressLine::begin(const QString& label) {
    // A transfer still under way is ended first, so its line is complete before the new one
    // starts.
    end();
    label_ = label;
    done_ = 0;
    total_ = 0;
    active_ = true;
    started_.start();
    lastDraw_.invalidate();
}

void ProgressLine::update(qint64 done, qint64 total) {
    if (!active_) {
        return;
    }
    done_ = done;
    total_ = total;
    // An invalid lastDraw_ (a new transfer, or after makeRoomForMessage) draws at once; later
    // calls are skipped until 100 ms have passed.
    if (terminal_ && (!lastDraw_.isValid() || lastDraw_.elapsed() >= kRedrawMs)) {
        draw();
    }
}

void ProgressLine::end() {
    if (!active_) {
        return;
    }
    active_ = false;
    if (terminal_) {
        draw();
        err_ << '\n';
    } else {
        // The plain line says what moved and how fast, without a time left to wait.
        err_ << label_ << QStringLiteral(": ") << bytesText(done_) << QStringLiteral(" in ")
             << QString::number(double(started_.elapsed()) / 1000.0, 'f', 1) << QStringLiteral(" s")
             << '\n';
    }
    err_.flush();
    drawn_ = false;
}

void ProgressLine::makeRoomForMessage() {
    if (drawn_) {
        err_ << '\r' << kClearToEnd;
        err_.flush();
        drawn_ = false;
        lastDraw_.invalidate();
    }
}

void ProgressLine::draw() {
    err_ << '\r' << label_ << QStringLiteral(": ") << describe(done_, total_, started_.elapsed())
         << kClearToEnd;
    err_.flush();
    drawn_ = true;
    lastDraw_.start();
}

QString ProgressLine::describe(qint64 done, qint64 total, qint64 elapsedMs) {
    QString text = bytesText(done);
    // A total below done counts as unknown, so there is no "of" part and no time left, e.g. done
    // 5000 with total 4000.
    const bool totalKnown = total > 0 && done <= total;
    if (totalKnown) {
        text += u' ' + CliText::tr("of %1").arg(bytesText(total));
    }
    if (elapsedMs <= 0 || done <= 0) {
        return text;
    }
    const double bytesPerSecond = double(done) * 1000.0 / double(elapsedMs);
    text += QStringLiteral("  ") + bytesText(qint64(bytesPerSecond)) + QStringLiteral("/s");
    if (totalKnown) {
        // Time left is rounded to the nearest second: 2,000,000 bytes left at 250,000 B/s gives 8
        // s, shown as 0:08.
        const auto secondsLeft = qint64(double(total - done) / bytesPerSecond + 0.5);
        text += QStringLiteral("  ") + CliText::tr("%1 left").arg(durationText(secondsLeft));
    }
    return text;
}

QString ProgressLine::bytesText(qint64 bytes) {
    if (bytes < 1000) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1000 * 1000) {
        return QString::number(double(bytes) / 1e3, 'f', 1) + QStringLiteral(" kB");
    }
    if (bytes < 1000 * 1000 * 1000) {
        return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
}

QString ProgressLine::durationText(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0) {
        return QStringLiteral("%1:%2:").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')) +
               secondsText;
    }
    return QString::number(minutes) + u':' + secondsText;
}

}  // namespace quillbox
