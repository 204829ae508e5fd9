// The stand-in viewer serves only programs of this machine, yet the toolkit's receiver opens
// its port on every interface and offers no way to choose one. Every bind of this process
// therefore goes through here first, and one aimed at any IPv4 address (the toolkit's
// receiver listens on IPv4 only) is narrowed to 127.0.0.1. Defined in the executable, so the
// toolkit's call of bind() finds this one before the C library's.
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

using BindFunction = int (*)(int, const sockaddr*, socklen_t);

BindFunction libraryBind() {
    static const auto bind = reinterpret_cast<BindFunction>(dlsym(RTLD_NEXT, "bind"));
    return bind;
}

}  // namespace

extern "C" int bind(int socket, const sockaddr* address, socklen_t length) {
    const BindFunction next = libraryBind();
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in narrowed;
        std::memcpy(&narrowed, address, sizeof narrowed);
        if (narrowed.sin_addr.s_addr == htonl(INADDR_ANY)) {
            narrowed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        return next(socket, reinterpret_cast<const sockaddr*>(&narrowed), sizeof narrowed);
    }
    return next(socket, address, length);
}
