/*
 * Reports online when at least one interface is up, running and not loopback, so a machine with
 * only loopback counts as offline.
 */
#include "platform/NetworkState.h"

#include <QNetworkInterface>

namespace quillbox {

bool isOnline() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        // An interface that is up but not running does not count.
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack)) {
            return true;
        }
    }
    return false;
}

}  // namespace quillbox
