#pragma once

#include <chrono>
#include <cstdint>

namespace qw {

struct Context;

/// The tempo bar's clicks that make one undo step: the history as the last of them
/// left it, and when that was.
struct TempoClicks {
    bool stepOpen = false; ///< false: the next click makes a step of its own
    uint64_t historyVersion = 0;
    std::chrono::steady_clock::time_point at{};
};

/// A click in the patch list: patch `p` for the current track, sent at once. A new
/// patch is an undo step; choosing the patch the track has already adds none.
void changePatch(Context& ctx, int16_t p);

/// The tempo bar, clicked at `now`: the new tempo (whole milliseconds per step, so a
/// quarter of eight times that), an undo step "Tempo Change". Clicks less than a second
/// after the one before, with nothing else done between, go on with the same step; back
/// at its tempo, the step goes.
void changeTempo(Context& ctx, int16_t tempo, std::chrono::steady_clock::time_point now);

} // namespace qw
