/*
 * Hands out copy names in ticket order. Each call blocks until next_ equals its ticket, then
 * advances next_ and wakes every waiter.
 */
#include "upload/CopyClaims.h"

namespace quillbox {

void CopyClaims::waitForTurn(std::unique_lock<std::mutex>& lock, size_t ticket) {
    turn_.wait(lock, [this, ticket] { return next_ == ticket; });
}

bool CopyClaims::claim(size_t ticket, const QString& target) {
    std::unique_lock lock(mutex_);
    waitForTurn(lock, ticket);
    const bool free = !taken_.contains(target);
    if (free) {
        taken_.insert(target);
    }
    // Advanced whether or not the name was free, so a refused ticket still lets the next ticket go
    // ahead.
    ++next_;
    turn_.notify_all();
    return free;
}

void CopyClaims::pass(size_t ticket) {
    std::unique_lock lock(mutex_);
    waitForTurn(lock, ticket);
    ++next_;
    turn_.notify_all();
}

}  // namespace quillbox
