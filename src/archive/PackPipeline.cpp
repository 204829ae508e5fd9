/*
 * Runs the packing of entries on a pool of worker threads and hands the finished pieces to a
 * single writer in entry order. Workers claim job indexes under one mutex and pack each job
 * through a per-entry Sink. The Sink reserves budget bytes before producing data, pushes pieces
 * into that entry's slot, and finally marks the slot finished. The writer calls next() for the
 * entry it is on and finishEntry() once that entry is written. Each piece it takes gives its size
 * back to the budget and wakes the waiting workers.
 */
#include "archive/PackPipeline.h"

#include <algorithm>

namespace quillbox::archive_detail {

// The sink of one entry, as its packer sees the pipeline.
class PackPipeline::Sink : public PieceSink {
  public:
    Sink(PackPipeline& pipeline, std::size_t entry) : pipeline_(pipeline), entry_(entry) {}
    bool reserve(std::size_t bytes) override { return pipeline_.reserve(entry_, bytes); }
    void release(std::size_t bytes) override { pipeline_.release(bytes); }
    void push(Piece piece) override { pipeline_.push(entry_, std::move(piece)); }

  private:
    PackPipeline& pipeline_;
    std::size_t entry_;
};

PackPipeline::PackPipeline(std::vector<PackJob> jobs, const QByteArray& password, Settings settings)
    : jobs_(std::move(jobs)), budget_(settings.inFlightBytes), slots_(jobs_.size()) {
    // The thread count is clamped to at least one and to at most the number of jobs. Asking for 8
    // threads with 3 jobs starts 3 workers, and an empty job list starts none.
    const std::size_t threads = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(settings.threads, 1)), jobs_.size());
    workers_.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i) {
            workers_.emplace_back(
                [this, password, settings] { work(password, settings.cipher, settings.packer); });
        }
    } catch (...) {
        // If a thread fails to start, the workers already running are stopped and joined before
        // rethrowing, since destroying a joinable std::thread terminates the program.
        stop();
        throw;
    }
}

PackPipeline::~PackPipeline() {
    stop();
}

void PackPipeline::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workersWake_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void PackPipeline::work(const QByteArray& password, ZipCipher cipher, EntryPacker::Limits limits) {
    std::optional<EntryPacker> packer;
    try {
        packer.emplace(password, cipher, limits);
    } catch (...) {
        // Without a packer this worker takes no entry; the others, or the failure below, go on.
    }
    for (;;) {
        std::size_t entry = 0;
        {
            std::lock_guard lock(mutex_);
            // Jobs are claimed strictly in increasing index order, so a later entry is never
            // claimed before an earlier one.
            if (stopping_ || nextJob_ == jobs_.size()) {
                return;
            }
            entry = nextJob_++;
        }
        Sink sink(*this, entry);
        PackedEntry outcome;
        if (packer) {
            outcome = packer->pack(jobs_[entry], sink);
        } else {
            outcome.failure =
                QStringLiteral("zip error: out of memory while packing %1").arg(jobs_[entry].path);
            outcome.outOfMemory = true;
        }
        finish(entry, std::move(outcome));
    }
}

bool PackPipeline::reserve(std::size_t entry, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    // A reservation waits until the budget has room. The head entry may go over budget when its
    // queue is empty; otherwise a single piece bigger than the whole budget, such as 40 MB against
    // 32 MB, would wait forever.
    workersWake_.wait(lock, [&] {
        return stopping_ || used_ + bytes <= budget_ ||
               (entry == head_ && slots_[entry].pieces.empty());
    });
    if (stopping_) {
        return false;
    }
    used_ += bytes;
    return true;
}

void PackPipeline::release(std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Clamped at zero, so releasing more than is counted cannot wrap the unsigned total.
        used_ -= std::min(bytes, used_);
    }
    workersWake_.notify_all();
}

void PackPipeline::push(std::size_t entry, Piece piece) {
    {
        std::lock_guard lock(mutex_);
        slots_[entry].pieces.push_back(std::move(piece));
    }
    writerWake_.notify_one();
}

void PackPipeline::finish(std::size_t entry, PackedEntry outcome) {
    {
        std::lock_guard lock(mutex_);
        slots_[entry].outcome = std::move(outcome);
        slots_[entry].finished = true;
    }
    writerWake_.notify_one();
}

PackPipeline::Next PackPipeline::next(std::size_t entry, Piece& piece, PackedEntry& outcome,
                                      std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[entry];
    const bool streamed = jobs_[entry].streamed;
    // For an entry packed whole, the pieces are held back until it is finished, so the writer has
    // the outcome before the first piece. A streamed entry hands out each piece as soon as it
    // arrives.
    writerWake_.wait_for(lock, wait,
                         [&] { return slot.finished || (streamed && !slot.pieces.empty()); });
    if (slot.finished) {
        outcome = slot.outcome;
    }
    if (!slot.pieces.empty() && (streamed || slot.finished)) {
        piece = std::move(slot.pieces.front());
        slot.pieces.pop_front();
        // Taking a piece returns its bytes to the budget, so workers blocked in reserve() are
        // woken once the lock is dropped.
        used_ -= std::min(piece.size, used_);
        lock.unlock();
        workersWake_.notify_all();
        return Next::Piece;
    }
    return slot.finished ? Next::Finished : Next::Pending;
}

void PackPipeline::finishEntry(std::size_t entry) {
    {
        std::lock_guard lock(mutex_);
        // Moving head_ forward gives the next entry the head's exemption from the budget, so
        // blocked workers are woken to check again.
        head_ = entry + 1;
    }
    workersWake_.notify_all();
}

}  // namespace quillbox::archive_detail
