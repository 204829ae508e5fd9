#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <optional>

namespace quillbox::test {

// A syslog socket of the test's own: a Unix datagram socket in a temporary folder, named by
// $QUILLBOX_SYSLOG_SOCKET while it lives (the variable is put back afterwards). Datagrams
// sent to it by this process or its children are read with next().
class SyslogCapture {
  public:
    SyslogCapture();
    ~SyslogCapture();
    SyslogCapture(const SyslogCapture&) = delete;
    SyslogCapture& operator=(const SyslogCapture&) = delete;

    bool ready() const { return fd_ >= 0; }
    // The next datagram, waiting at most `timeoutMs` for it (0: only what has arrived; a
    // local datagram has arrived when the sender's call returns).
    std::optional<QByteArray> next(int timeoutMs = 0);

  private:
    QTemporaryDir dir_;
    int fd_ = -1;
    std::optional<QByteArray> oldValue_;
};

}  // namespace quillbox::test
