#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_; // guarded by mutex_
    bool quit_ = false;                      // guarded by mutex_
    std::thread thread_;
};

} // namespace qw
