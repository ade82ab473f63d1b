/*
 * Blocks pass from the pushing thread to one worker through a queue, and their buffers come back
 * through a spare list for reuse. One mutex guards this state, and one condition variable signals
 * every change to both sides. finish() must follow the last push, since a block queued after it
 * never reaches the sink.
 */
#include "render/SinkThread.h"

namespace qw {

// A depth of 0 becomes 1, or push would wait forever. thread_ is declared last, so run() starts
// with every other member ready.
SinkThread::SinkThread(SoundSink sink, std::size_t depth)
    : sink_(std::move(sink)), depth_(depth == 0 ? 1 : depth), thread_([this] { run(); })
{
}

SinkThread::~SinkThread() { finish(); }

bool SinkThread::push(const float* samples, int frames)
{
    UniqueLock lock(mutex_);
    while (queued_.size() >= depth_ && !refused_) {
        changed_.wait(lock.waitable());
    }
    if (refused_) {
        return false;
    }
    std::vector<float> block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    block.assign(samples, samples + 2 * static_cast<std::size_t>(frames));
    queued_.push_back(std::move(block));
    changed_.notify_all();
    return true;
}

bool SinkThread::finish()
{
    {
        MutexLock lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    // Already joined when the destructor repeats an explicit finish().
    if (thread_.joinable()) {
        thread_.join();
    }
    const MutexLock lock(mutex_);
    return !refused_;
}

void SinkThread::run()
{
    UniqueLock lock(mutex_);
    for (;;) {
        while (queued_.empty() && !ending_) {
            changed_.wait(lock.waitable());
        }
        // Tested after the wait, so ending_ stops the thread only once the queue is drained.
        if (queued_.empty()) {
            return;
        }
        std::vector<float> block = std::move(queued_.front());
        queued_.pop_front();
        // Unlocked so that push can queue more while the sink works.
        lock.unlock();
        const bool taken = sink_(block.data(), static_cast<int>(block.size() / 2));
        lock.lock();
        spare_.push_back(std::move(block));
        if (!taken) {
            refused_ = true;
            queued_.clear();
        }
        changed_.notify_all();
        if (refused_) {
            return;
        }
    }
}

} // namespace qw
