#pragma once

#include "ports/RefusedSoundfont.h"

#include <functional>
#include <string>

namespace qw {

/// The soundfont of an engine's built-in synthesizer (see MidiEngine::soundfontHost).
class SoundfontHost {
public:
    virtual ~SoundfontHost() = default;

    /// The soundfont the built-in synthesizer plays with, or opens with next; "" when that is the
    /// system's own choice.
    virtual std::string soundfont() = 0;
    /// Once open: the soundfont the built-in synthesizer was to start with, when that one could
    /// not be used and another plays instead, and why; empty when it plays or none was chosen.
    virtual RefusedSoundfont refusedSoundfont() = 0;
    /// Starts loading the soundfont at `path` for the built-in synthesizer on a thread of the
    /// engine's own and returns at once; the sound goes on with the old soundfont meanwhile. Once
    /// loaded, it takes over between two periods of sound, each channel keeping its program and
    /// controllers; what still sounded ends. `done` is then called on that thread: with "" when
    /// the new soundfont plays (or, while another output is in use, is the one the synthesizer
    /// opens with), else with the reason the file could not be used, the old soundfont staying.
    /// Requests are carried out one after another.
    virtual void loadSoundfont(const std::string& path, std::function<void(const std::string& error)> done) = 0;
};

} // namespace qw
