/*
 * Runs posted jobs in order on one thread: post() queues a job and wakes run(), which sleeps while
 * there is nothing to do, and the destructor sets quit_ and joins once the queue is drained.
 */
#include "engine/JobThread.h"

#include <pthread.h>

namespace qw {

JobThread::JobThread(std::string name) : name_(std::move(name)) {}

JobThread::~JobThread()
{
    {
        MutexLock lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void JobThread::post(std::function<void()> job)
{
    {
        MutexLock lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_all();
}

void JobThread::run()
{
    pthread_setname_np(pthread_self(), name_.c_str());
    UniqueLock lock(mutex_);
    for (;;) {
        while (!quit_ && jobs_.empty()) {
            wake_.wait(lock.waitable());
        }
        if (jobs_.empty()) {
            return; // quitting, with every job done
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs, so that others can post meanwhile and the job itself can
        // too.
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace qw
