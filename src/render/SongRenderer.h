#pragma once

#include "model/SongSnapshot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {


/// After the last event the sound goes on until it has been silent this long...
inline constexpr int kSilenceBeforeEndMs = 500;
/// ...but for no more than this.
inline constexpr int kMaxTailMs = 3000;

struct RenderOptions {
    /// The soundfont to load; empty: the built-in synthesizer's choice.
    std::string soundfont{};
    int sampleRate = 44100;
    /// Channels (one bit each) whose notes are left out, as Mute and Solo leave them out of
    /// playback; their controllers, programs and pitch wheel still apply.
    uint16_t silentChannels = 0;
    /// Called on the rendering thread with the fraction done (0 to 1, rising, at most about a
    /// thousand times in all).
    std::function<void(double)> progress{};
    /// Set from any thread to stop the rendering after the block it is working on.
    const std::atomic<bool>* cancel = nullptr;
};

/// Takes `frames` frames of interleaved stereo sound in -1..1; false stops the rendering.
using SoundSink = std::function<bool(const float* samples, int frames)>;

enum class RenderOutcome {
    Done,
    Cancelled,
    NoSynthesizer, ///< FluidSynth or the soundfont could not be set up; see RenderResult::error
    SinkStopped,
};

struct RenderResult {
    RenderOutcome outcome = RenderOutcome::NoSynthesizer;
    std::string error;     ///< why the synthesizer could not be set up
    std::string soundfont; ///< the soundfont that was loaded
    int64_t frames = 0;    ///< frames handed to the sink
};

/// The soundfonts that a rendering with RenderOptions::soundfont `soundfont` tries, in order: that
/// one, or the system's when it is empty.
std::vector<std::string> renderSoundfonts(const std::string& soundfont);

/// The frame at which a song time in milliseconds sounds.
int64_t frameAt(int32_t timeMs, int sampleRate);

/// Plays the song offline through FluidSynth set up as the built-in synthesizer (same soundfont
/// choice, gain and sample loading; channel 9 the percussion channel), from time 0 to its last
/// event and then the release tail: until the sound has been silent for kSilenceBeforeEndMs,
/// at most kMaxTailMs. Every channel first gets its track's patch.
RenderResult renderSong(const SongSnapshot& song, const RenderOptions& options, const SoundSink& sink);

} // namespace qw
