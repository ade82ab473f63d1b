#include "engine/Clock.h"

namespace qw {

// std::chrono::steady_clock is CLOCK_MONOTONIC on Linux, and libstdc++ turns a wait_until on
// it into pthread_cond_clockwait(CLOCK_MONOTONIC, absolute time).
static_assert(std::chrono::steady_clock::is_steady);

Clock::time_point SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, time_point deadline)
{
    cv.wait_until(lock, deadline);
}

} // namespace qw
