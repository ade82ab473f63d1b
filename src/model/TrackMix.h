#pragma once

#include "model/EventList.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

inline constexpr int kTrackCount = 16;
/// A track name holds at most this many characters (not bytes).
inline constexpr int kMaxTrackNameChars = 64;
inline constexpr int kDefaultTrackVolume = 100;
inline constexpr int kDefaultTrackPan = 64;

/// The name of each track as UTF-8 text; empty when it has none.
using TrackNames = std::array<std::string, kTrackCount>;

/// The Mute and Solo toggles of the sixteen tracks.
struct TrackSwitches {
    std::array<bool, kTrackCount> muted{};
    std::array<bool, kTrackCount> soloed{};

    bool anySolo() const;
    /// Whether any toggle is on, that is whether a song file has them to keep.
    bool any() const;
    /// The channels that are not heard, one bit per channel: the muted ones and, while any
    /// track is soloed, every track without Solo.
    uint16_t silentChannels() const;
    friend bool operator==(const TrackSwitches&, const TrackSwitches&) = default;
};

/// The text cut after kMaxTrackNameChars characters, never inside a character. Text that is not
/// valid UTF-8 is taken as Latin-1, as older programs write names, so that the result always is.
std::string trackNameFrom(std::string_view text);

/// The value of the control change `controller` at time 0 on `channel`, the last of them when
/// there are several; `fallback` when there is none.
int trackSetting(const EventList& song, int channel, int controller, int fallback);
/// Makes `value` the track's setting: every control change `controller` at time 0 on `channel`
/// goes, and unless `value` equals `fallback` one takes their place ahead of the other events of
/// time 0. False (the song unchanged) when memory has no room for it.
bool setTrackSetting(EventList& song, int channel, int controller, int value, int fallback);

} // namespace qw
