/*
 * Supplies DCMTK with TCP connections that set TCP_NODELAY once when created and TCP_QUICKACK
 * around every read and every wait for data. createConnection builds these connections for plain
 * requests only, and socketOf hands their socket back so a caller can poll it directly.
 */
#include "viewer/PromptAckTransport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace quillbox {
namespace {

void setTcpOption(DcmNativeSocketType socket, int option) {
    const int on = 1;
    // A refused option only costs speed; the connection works as before.
    ::setsockopt(socket, IPPROTO_TCP, option, &on, sizeof on);
}

class PromptAckConnection : public DcmTCPConnection {
  public:
    explicit PromptAckConnection(DcmNativeSocketType openSocket) : DcmTCPConnection(openSocket) {
        // Set once on the socket; it stays in force for the connection's life.
        setTcpOption(openSocket, TCP_NODELAY);
    }

    ssize_t read(void* buffer, size_t length) override {
        const ssize_t count = DcmTCPConnection::read(buffer, length);
        // Set after each read so the acknowledgements for the next incoming data are not held
        // back.
        setTcpOption(getSocket(), TCP_QUICKACK);
        return count;
    }

    OFBool networkDataAvailable(int timeout) override {
        // Set before the wait, so data arriving during the wait is acknowledged at once.
        setTcpOption(getSocket(), TCP_QUICKACK);
        return DcmTCPConnection::networkDataAvailable(timeout);
    }

    DcmNativeSocketType socket() { return getSocket(); }
};

}  // namespace

DcmTransportConnection* PromptAckTransport::createConnection(DcmNativeSocketType openSocket,
                                                             OFBool useSecureLayer) {
    // A TLS request gets no connection from this layer.
    if (useSecureLayer) {
        return nullptr;
    }
    return new PromptAckConnection(openSocket);
}

DcmNativeSocketType PromptAckTransport::socketOf(DcmTransportConnection* connection) {
    // The cast tells this layer's connections apart from any other kind; those others give -1.
    auto* ours = dynamic_cast<PromptAckConnection*>(connection);
    return ours != nullptr ? ours->socket() : -1;
}

}  // namespace quillbox
