#pragma once

// A mutex and its locks that clang's thread-safety analysis (-Wthread-safety) understands:
// members marked QW_GUARDED_BY(m) may be touched only with `m` held, and functions marked
// QW_REQUIRES(m) only be called with it held. Other compilers see plain std::mutex locking.
// docs/threads.md lists the locks and the order they are taken in.

#include <mutex>

#if defined(__clang__)
#define QW_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QW_THREAD_ANNOTATION(x)
#endif

#define QW_CAPABILITY(x) QW_THREAD_ANNOTATION(capability(x))
#define QW_SCOPED_CAPABILITY QW_THREAD_ANNOTATION(scoped_lockable)
#define QW_GUARDED_BY(x) QW_THREAD_ANNOTATION(guarded_by(x))
#define QW_PT_GUARDED_BY(x) QW_THREAD_ANNOTATION(pt_guarded_by(x))
#define QW_ACQUIRED_BEFORE(...) QW_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define QW_REQUIRES(...) QW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QW_ACQUIRE(...) QW_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QW_RELEASE(...) QW_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QW_EXCLUDES(...) QW_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QW_RETURN_CAPABILITY(x) QW_THREAD_ANNOTATION(lock_returned(x))
/// For a function whose locking the analysis cannot follow; say why beside it.
#define QW_NO_THREAD_SAFETY_ANALYSIS QW_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace qw {

/// A std::mutex that the analysis knows as a lock.
class QW_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() QW_ACQUIRE() { mutex_.lock(); }
    void unlock() QW_RELEASE() { mutex_.unlock(); }

private:
    friend class UniqueLock;
    std::mutex mutex_;
};

/// Holds a Mutex for its scope, as std::lock_guard does.
class QW_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) QW_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() QW_RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

/// Holds a Mutex for its scope and lends it to a std::condition_variable, which lets it go while
/// it waits and holds it again when the wait returns.
class QW_SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) QW_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~UniqueLock() QW_RELEASE() {}
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    /// Lets the mutex go before the scope ends, and takes it again.
    void unlock() QW_RELEASE() { lock_.unlock(); }
    void lock() QW_ACQUIRE() { lock_.lock(); }

    /// For std::condition_variable's waits only.
    std::unique_lock<std::mutex>& waitable() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace qw
