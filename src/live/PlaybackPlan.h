#pragma once

#include "model/EventList.h"
#include "model/Grid.h"
#include "model/SongClock.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qw {

/// The metronome's clicks: General MIDI wood blocks on the drum channel, the high one on the
/// first beat of each measure.
inline constexpr int kClickChannel = 9;
inline constexpr int kAccentClickNote = 76;
inline constexpr int kClickNote = 77;
inline constexpr int kAccentClickVelocity = 127;
inline constexpr int kClickVelocity = 100;

/// What one playback gives the engine, and how its clock maps onto the song.
struct Playback {
    /// Sent with cmdMidi before playback starts: each channel's program.
    std::vector<SongEvent> setup;
    /// Given to addMidi in this order; times from the start of playback.
    std::vector<SongEvent> queue;
    /// 0: started with playMidi and ends by itself; otherwise started with playMidiLooped(passLength).
    int32_t passLength = 0;
    /// The count-in before the song, in ms of the engine's clock.
    int32_t countIn = 0;
    /// The song time that sounds when the count-in ends (the start of each pass of a loop).
    int32_t songStart = 0;
    /// How many of the queued messages (of one pass) come from the song; 0: only clicks or nothing.
    int songMessages = 0;
    /// Not every click fitted in the engine's queue: the last ones were left out.
    bool clicksCut = false;
};

/// One program change per channel, at time 0.
std::vector<SongEvent> programChanges(const std::array<int16_t, 17>& patches);

/// The song's events from `from` up to before `to`, moved so that `from` is time 0. First, at
/// time 0, what the song set before `from` and still holds there on each channel (program,
/// controllers, channel pressure, pitch wheel), so that the passage sounds as it does in the
/// song. Releases of notes struck before `from` are left out; notes and the sustain pedal still
/// on at `to` are released at `to` - `from`.
std::vector<SongEvent> songPassage(const EventList& song, int32_t from, int32_t to);

/// A click on every beat of the song from `from` up to before `to`, with its release half a beat
/// later, moved so that `from` is time 0. Beats count from song time 0 and lie on the grid's
/// steps; those that start a measure are accented.
std::vector<SongEvent> metronomeClicks(const Grid& grid, int32_t from, int32_t to);

/// Play from the measure that starts at `startColumn` to the end of the song, with the
/// metronome when asked; what the song leaves sounding is released just after its last event.
/// A song with nothing from there on plays one measure of clicks again and again with the
/// metronome, and nothing without it (an empty queue). `room` is the engine's queue size: clicks
/// that do not fit are left out.
Playback planPlay(const EventList& song, const std::array<int16_t, 17>& patches, const Grid& grid, int32_t startColumn,
                  bool metronome, int room);

/// Play the columns from `startColumn` up to before `endColumn` again and again.
Playback planLoop(const EventList& song, const std::array<int16_t, 17>& patches, const Grid& grid, int32_t startColumn,
                  int32_t endColumn, bool metronome, int room);

/// A take: the whole song from its start, with the metronome when asked, and after one measure
/// of clicks when `countIn` is set.
Playback planTake(const EventList& song, const std::array<int16_t, 17>& patches, const Grid& grid, bool metronome,
                  bool countIn, int room);

/// The song time that sounds when the engine's timer reads `engineTime` during `playback`:
/// where the position line goes and what a captured message's time is. A time within the
/// count-in gives the song's start.
int32_t songTimeAt(const Playback& playback, int32_t engineTime);

/// How the engine's clock maps onto the song during `playback`.
SongClock songClockOf(const Playback& playback);

} // namespace qw
