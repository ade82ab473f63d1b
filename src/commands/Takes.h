#pragma once

namespace qw {

struct Context;

/// Record (button and Midi > Record): plays the song and captures a take.
void recordTake(Context& ctx);

/// Stop (button and Midi > Stop): ends a take and asks whether it stays.
void stopTake(Context& ctx);

} // namespace qw
