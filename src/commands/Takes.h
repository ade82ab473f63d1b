#pragma once

namespace qw {

struct Context;

/// Record (button and Midi > Record): plays the song and captures a take.
void recordTake(Context& ctx);

/// Stop (button and Midi > Stop): ends a take and asks whether it stays.
void stopTake(Context& ctx);

/// While a take plays, as its position moves on: once the count-in is over, the status
/// line says what plays.
void showTakeProgress(Context& ctx);

} // namespace qw
