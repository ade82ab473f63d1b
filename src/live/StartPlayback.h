#pragma once

#include <cstdint>

namespace qw {

class MidiEngine;
struct Playback;

/// Queues a playback's messages, then sends its program changes at once.
void queuePlayback(MidiEngine& engine, const Playback& playback);
/// Starts the queued playback, looped when it has a pass length; the number of queued messages.
int32_t startPlayback(MidiEngine& engine, const Playback& playback);

} // namespace qw
