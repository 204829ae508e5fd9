#pragma once

#include <QtGlobal>
#include <atomic>
#include <memory>
#include <thread>

namespace quillbox::test {

// A DICOM receiver on a free loopback port that takes any calling and called AE title for
// Verification and answers every C-ECHO with `status`: a peer that is there and says no.
// Serves on a thread of its own until it goes out of scope.
class EchoStatusScp {
  public:
    explicit EchoStatusScp(quint16 status);
    ~EchoStatusScp();
    EchoStatusScp(const EchoStatusScp&) = delete;
    EchoStatusScp& operator=(const EchoStatusScp&) = delete;

    bool isReady() const { return port_ != 0; }
    quint16 port() const { return port_; }

  private:
    class Scp;
    std::unique_ptr<Scp> scp_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    quint16 port_ = 0;
};

}  // namespace quillbox::test
