#pragma once

#include "threads/Mutex.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <thread>

namespace qw {

/// Runs jobs one after another on a thread of its own, which starts with the first job.
/// Destroying it waits for the jobs already posted.
class JobThread {
public:
    /// `name` is the thread's name as the system shows it (at most 15 characters).
    explicit JobThread(std::string name);
    ~JobThread();

    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    /// Queues `job` behind the ones posted before and returns at once.
    void post(std::function<void()> job);

private:
    void run();

    std::string name_;
    Mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_ QW_GUARDED_BY(mutex_);
    bool quit_ QW_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace qw
