#pragma once

#include <QSet>
#include <QString>
#include <condition_variable>
#include <mutex>

namespace quillbox {

// The copy names taken by anonymizations that run side by side. Two files of one image
// derive one copy name; whichever was chosen first keeps it, whatever thread gets there
// first, so a run names the same file as the copy every time and the other as left out.
// Each ticket (the order the files were chosen in) must claim a name or pass exactly once:
// a later ticket waits for every earlier one. Tickets must be started in their order (a
// first-in, first-out pool does) so that the wait always ends.
class CopyClaims {
  public:
    // True when `target` is still free; it is then this ticket's.
    bool claim(size_t ticket, const QString& target);
    // The ticket writes no copy (it failed or was refused before it had a name).
    void pass(size_t ticket);

  private:
    void waitForTurn(std::unique_lock<std::mutex>& lock, size_t ticket);

    std::mutex mutex_;
    std::condition_variable turn_;
    size_t next_ = 0;
    QSet<QString> taken_;
};

}  // namespace quillbox
