#pragma once

#include <QElapsedTimer>

#include "core/UserInteraction.h"

namespace quillbox {

// Long operations call pumpIfDue() as often as they like; the window's events are handled
// at most every interval, so a tight I/O loop keeps the window responsive without spending
// its time in the event loop.
class EventPump {
  public:
    explicit EventPump(UserInteraction& ui, int intervalMs = 20);

    // Always pumps once (the places where the operation lets the window in between steps).
    // Throws OperationCancelled when the person asked to stop: callers that pump from inside
    // a library callback must carry it out of the library.
    void pumpNow();
    // Pumps when the interval has passed since the last pump; returns whether it did. Throws
    // as pumpNow does.
    bool pumpIfDue();

  private:
    UserInteraction& ui_;
    int intervalMs_;
    QElapsedTimer sinceLast_;
};

}  // namespace quillbox
