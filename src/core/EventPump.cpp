/*
 * Throttles a long operation's event handling: pumpIfDue pumps only once intervalMs_ has passed,
 * and every pump restarts the timer, then throws OperationCancelled on a cancel request.
 */
#include "core/EventPump.h"

#include "core/SessionError.h"

namespace quillbox {

EventPump::EventPump(UserInteraction& ui, int intervalMs) : ui_(ui), intervalMs_(intervalMs) {
    sinceLast_.start();
}

void EventPump::pumpNow() {
    ui_.processEvents();
    sinceLast_.restart();
    if (ui_.cancelRequested()) {
        throw OperationCancelled();
    }
}

bool EventPump::pumpIfDue() {
    if (sinceLast_.elapsed() < intervalMs_) {
        return false;
    }
    pumpNow();
    return true;
}

}  // namespace quillbox
