#pragma once

#include "render/SongRenderer.h"
#include "threads/Mutex.h"

#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace qw {

/// Runs a sound sink on a thread of its own, so that making the sound and taking it (encoding,
/// writing) go on at the same time. Blocks are copied; when `depth` blocks wait, push waits
/// for room.
class SinkThread {
public:
    explicit SinkThread(SoundSink sink, std::size_t depth = 8);
    /// Waits for the queued blocks as finish() does.
    ~SinkThread();
    SinkThread(const SinkThread&) = delete;
    SinkThread& operator=(const SinkThread&) = delete;

    /// Queues a copy of the block; false once the sink has refused one (nothing more goes to it then).
    bool push(const float* samples, int frames);
    /// Waits until every queued block has gone to the sink and ends its thread; true when the
    /// sink took them all.
    bool finish();

private:
    void run();

    SoundSink sink_;
    std::size_t depth_;
    Mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> queued_ QW_GUARDED_BY(mutex_);
    std::vector<std::vector<float>> spare_ QW_GUARDED_BY(mutex_); ///< used blocks, kept to spare allocations
    bool ending_ QW_GUARDED_BY(mutex_) = false;
    bool refused_ QW_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace qw
