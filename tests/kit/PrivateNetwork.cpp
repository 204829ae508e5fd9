/*
 * Moves the caller into a new network namespace. It first tries unshare(CLONE_NEWNET) alone, and
 * only on EPERM does it create a user namespace along with it. Either way, the new loopback
 * interface is then brought up through ioctl on a throwaway UDP socket. Each helper returns an
 * empty text on success, or else a message naming the call and errno.
 */
#include "kit/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace quillbox::test {
namespace {

// Reads errno, so it must run right after the failing call, before anything else can change errno.
QString systemText(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

bool writeProcFile(const char* path, const QByteArray& text) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Without the right to make a network namespace, a user namespace of our own gives it; the
// user stays itself inside (mapped to root there, to its own ids outside).
QString enterWithUserNamespace() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return systemText("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    }
    // An unprivileged process must deny setgroups before it may write gid_map. Example: uid 1000
    // writes "0 1000 1", which maps that one id to root inside.
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1")) {
        return QStringLiteral("cannot map this user into its own user namespace");
    }
    return {};
}

QString bringLoopbackUp() {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return systemText("socket");
    }
    // Value-initialisation zeroes the whole request, and strncpy stops one byte short, so ifr_name
    // stays terminated.
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString why;
    // Reads the current flags first, so OR-ing in IFF_UP and IFF_RUNNING keeps the others as they
    // were.
    if (::ioctl(socket, SIOCGIFFLAGS, &request) != 0) {
        why = systemText("SIOCGIFFLAGS lo");
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(socket, SIOCSIFFLAGS, &request) != 0) {
            why = systemText("SIOCSIFFLAGS lo");
        }
    }
    ::close(socket);
    return why;
}

}  // namespace

QString enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        // Any error other than EPERM is returned without trying the user-namespace path.
        if (errno != EPERM) {
            return systemText("unshare(CLONE_NEWNET)");
        }
        if (QString why = enterWithUserNamespace(); !why.isEmpty()) {
            return why;
        }
    }
    return bringLoopbackUp();
}

}  // namespace quillbox::test
