#pragma once

#include <cstdint>

namespace qw {

struct Context;

/// A click in the patch list: patch `p` for the current track, sent at once. A new
/// patch is an undo step; choosing the patch the track has already adds none.
void changePatch(Context& ctx, int16_t p);

/// The tempo bar: the new tempo (whole milliseconds per step, so a quarter of eight
/// times that). It is no undo step, but a new tempo changes what a save writes, so
/// the song counts as changed.
void changeTempo(Context& ctx, int16_t tempo);

} // namespace qw
