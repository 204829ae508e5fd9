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

    // Always pumps once (the places where the old program pumped "once" between steps).
    void pumpNow();
    // Pumps when the interval has passed since the last pump; returns whether it did.
    bool pumpIfDue();

  private:
    UserInteraction& ui_;
    int intervalMs_;
    QElapsedTimer sinceLast_;
};

}  // namespace quillbox
