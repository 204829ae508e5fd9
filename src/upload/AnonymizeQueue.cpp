/*
 * Runs anonymizeDicomFile on an owned thread pool and hands each outcome back through a future
 * kept at its ticket's index.
 */
#include "upload/AnonymizeQueue.h"

namespace quillbox {

AnonymizeQueue::AnonymizeQueue(int workers) : pool_(std::make_unique<QThreadPool>()) {
    // Zero or a negative count falls back to Qt's processor count.
    pool_->setMaxThreadCount(workers > 0 ? workers : QThread::idealThreadCount());
}

AnonymizeQueue::~AnonymizeQueue() {
    drain();
}

size_t AnonymizeQueue::submit(const QString& source, const AnonymizeOptions& options) {
    auto promise = std::make_shared<std::promise<AnonymizeOutcome>>();
    jobs_.push_back(promise->get_future());
    pool_->start([promise, source, options] {
        // anonymizeDicomFile turns every failure into an outcome; nothing escapes the worker.
        promise->set_value(anonymizeDicomFile(source, options));
    });
    // Tickets count up from 0 in the order of submission.
    return jobs_.size() - 1;
}

void AnonymizeQueue::drain() {
    pool_->waitForDone();
}

}  // namespace quillbox
