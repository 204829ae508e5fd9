#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive/EntryPacker.h"

namespace quillbox::archive_detail {

// Packs the entries of a run on worker threads while the run's own thread writes them in
// order. Workers take the entries in order and may run ahead of the writer only as far as
// `inFlightBytes` allows (files read, pieces not yet written), so memory stays bounded
// whatever the archive's size. The entry the writer waits for may always go on, so a full
// budget never stops the run.
//
// Everything but next() and finishEntry() runs on the workers; those two belong to the
// writer's thread, which is also the only thread that raises events.
class PackPipeline {
  public:
    struct Settings {
        int threads = 1;
        std::size_t inFlightBytes = 32u << 20;
        EntryPacker::Limits packer;
        ZipCipher cipher = ZipCipher::ZipCrypto;
    };

    PackPipeline(std::vector<PackJob> jobs, const QByteArray& password, Settings settings);
    // Stops the workers and waits for them: nothing runs on after the run is over.
    ~PackPipeline();
    PackPipeline(const PackPipeline&) = delete;
    PackPipeline& operator=(const PackPipeline&) = delete;

    enum class Next { Piece, Finished, Pending };
    // The next piece of `entry`, Finished once all its pieces were taken, or Pending when
    // nothing came within `wait`. `outcome` is filled whenever the entry is finished; the
    // pieces of an entry packed whole come only then, so that its header can go first.
    // Entries are taken strictly in order.
    Next next(std::size_t entry, Piece& piece, PackedEntry& outcome,
              std::chrono::milliseconds wait);
    // The writer has written all of `entry`; the next one becomes the one it waits for.
    void finishEntry(std::size_t entry);

  private:
    struct Slot {
        std::deque<Piece> pieces;
        bool finished = false;
        PackedEntry outcome;
    };
    class Sink;

    void work(const QByteArray& password, ZipCipher cipher, EntryPacker::Limits limits);
    bool reserve(std::size_t entry, std::size_t bytes);
    void release(std::size_t bytes);
    void push(std::size_t entry, Piece piece);
    void finish(std::size_t entry, PackedEntry outcome);
    void stop();

    const std::vector<PackJob> jobs_;
    const std::size_t budget_;
    std::mutex mutex_;
    std::condition_variable workersWake_;
    std::condition_variable writerWake_;
    std::vector<Slot> slots_;
    std::size_t nextJob_ = 0;
    std::size_t head_ = 0;  // the entry the writer waits for
    std::size_t used_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quillbox::archive_detail
