#pragma once

#include <QString>
#include <QThreadPool>
#include <future>
#include <memory>
#include <vector>

#include "upload/DicomAnonymizer.h"

namespace quillbox {

// Anonymizes files on worker threads, a few at a time, while the session thread goes on.
// The workers only read sources and write copies; every event, log line and message stays
// with the session thread, which takes the outcomes in the order the files were submitted.
// Destruction waits for the jobs still running.
class AnonymizeQueue {
  public:
    // workers 0: one per processor.
    explicit AnonymizeQueue(int workers = 0);
    ~AnonymizeQueue();
    AnonymizeQueue(const AnonymizeQueue&) = delete;
    AnonymizeQueue& operator=(const AnonymizeQueue&) = delete;

    // Starts one job and returns its ticket.
    size_t submit(const QString& source, const AnonymizeOptions& options);

    // Waits for a job, calling `whileWaiting` about every 20 ms; each ticket is taken once.
    template <class Pump>
    AnonymizeOutcome take(size_t ticket, Pump&& whileWaiting) {
        std::future<AnonymizeOutcome>& job = jobs_.at(ticket);
        while (job.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            whileWaiting();
        }
        return job.get();
    }

    // Waits for every job not yet taken; their copies stay where they were written.
    void drain();

  private:
    std::unique_ptr<QThreadPool> pool_;
    std::vector<std::future<AnonymizeOutcome>> jobs_;
};

}  // namespace quillbox
