#include "platform/TerminalPassword.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/ProcessHardening.h"

namespace quillbox {
namespace {

// Restores the terminal's settings when it goes out of scope.
class EchoOff {
  public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
            return;
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        // Not TCSAFLUSH: that would drop what was typed (or pasted) already.
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

  private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

std::optional<QString> readLineFromStdin() {
    std::string line;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        line.push_back(char(c));
    }
    if (!any) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    QString text = QString::fromStdString(line);
    // The line may be a password: its bytes do not stay behind in freed memory.
    clearSecret(line.data(), line.size());
    return text;
}

std::optional<QString> readPasswordFromTerminal(const QString& prompt) {
    if (isatty(STDIN_FILENO) == 0) {
        return std::nullopt;
    }
    // Echo goes off before the prompt appears, so nothing typed after it can show.
    const EchoOff echoOff;
    if (!echoOff.active()) {
        return std::nullopt;  // never read a password that would show on the screen
    }
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return readLineFromStdin();
}

}  // namespace quillbox
