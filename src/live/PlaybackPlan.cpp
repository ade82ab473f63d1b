#include "live/PlaybackPlan.h"

#include "model/PackedMsg.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qw {

namespace {


/// Which slot of a channel's held state a message sets: controllers 0..119 at their number,
/// then program, channel pressure and pitch wheel; none for anything else.
std::optional<int> stateSlot(packedMsg m)
{
    const ShortMessage u = unpackMessage(m);
    switch (messageKind(u.status)) {
    case kControlChange: return u.data1 < kFirstModeController ? std::optional<int>(u.data1) : std::nullopt;
    case kProgramChange: return kFirstModeController;
    case kChannelPressure: return kFirstModeController + 1;
    case kPitchWheel: return kFirstModeController + 2;
    default: return std::nullopt;
    }
}

/// The engine's time 0 plays `a` then `b`, both in time order; at equal times `a` comes first.
std::vector<SongEvent> merged(const std::vector<SongEvent>& a, const std::vector<SongEvent>& b)
{
    std::vector<SongEvent> out;
    out.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
               [](const SongEvent& x, const SongEvent& y) { return x.time < y.time; });
    return out;
}

/// The clicks that fit next to `taken` messages in a queue of `room`, in whole clicks.
std::vector<SongEvent> fitted(std::vector<SongEvent> clicks, size_t taken, int room, bool& cut)
{
    const size_t free = room > static_cast<int>(taken) ? static_cast<size_t>(room) - taken : 0;
    if (clicks.size() > free) {
        clicks.resize(free / 2 * 2);
        cut = true;
    }
    return clicks;
}

int32_t songEnd(const EventList& song) { return song.empty() ? 0 : song[song.count() - 1].time; }

/// The song's messages of a passage: all but the held state put at its time 0.
int songMessagesOf(const EventList& song, int32_t from, int32_t to)
{
    int n = 0;
    for (const SongEvent& e : song) {
        n += e.time >= from && e.time < to ? 1 : 0;
    }
    return n;
}

} // namespace

std::vector<SongEvent> programChanges(const std::array<int16_t, 17>& patches)
{
    std::vector<SongEvent> out;
    for (int c = 0; c < 16; ++c) {
        out.push_back({0, packMessage(kProgramChange + c, std::clamp<int>(patches[c], 0, 127), 0)});
    }
    return out;
}

std::vector<SongEvent> songPassage(const EventList& song, int32_t from, int32_t to)
{
    // The last message of each kind of held state before `from`, kept in song order.
    std::array<std::array<int, kFirstModeController + 3>, 16> lastState;
    for (auto& row : lastState) {
        row.fill(-1);
    }
    std::vector<SongEvent> out;
    std::array<std::array<bool, 128>, 16> sounding{};
    int index = 0;
    for (const SongEvent& e : song) {
        const ShortMessage u = unpackMessage(e.msg);
        const int ch = u.status & 0x0F;
        if (e.time < from) {
            if (const auto slot = stateSlot(e.msg)) {
                lastState[ch][*slot] = index;
            }
        } else if (e.time < to) {
            if (isNoteOn(u.status, u.data2)) {
                sounding[ch][u.data1] = true;
            } else if (isNoteOff(u.status, u.data2)) {
                if (!sounding[ch][u.data1]) {
                    ++index;
                    continue; // the release of a note struck before the passage
                }
                sounding[ch][u.data1] = false;
            }
            out.push_back({e.time - from, e.msg});
        }
        ++index;
    }

    std::vector<int> held;
    for (const auto& row : lastState) {
        for (int i : row) {
            if (i >= 0) {
                held.push_back(i);
            }
        }
    }
    std::sort(held.begin(), held.end());
    std::vector<SongEvent> start;
    for (int i : held) {
        start.push_back({0, song[i].msg});
    }
    out.insert(out.begin(), start.begin(), start.end());

    if (to != std::numeric_limits<int32_t>::max()) {
        const int32_t end = to - from;
        for (int ch = 0; ch < 16; ++ch) {
            for (int n = 0; n < 128; ++n) {
                if (sounding[ch][n]) {
                    out.push_back({end, packMessage(kNoteOff + ch, n, 0)});
                }
            }
        }
        // The pedal as the passage leaves it: held down from before it, or pressed in it.
        std::array<bool, 16> pedalDown{};
        for (const SongEvent& e : out) {
            const ShortMessage u = unpackMessage(e.msg);
            if (messageKind(u.status) == kControlChange && u.data1 == kSustainController) {
                pedalDown[u.status & 0x0F] = u.data2 >= kPedalDown;
            }
        }
        for (int ch = 0; ch < 16; ++ch) {
            if (pedalDown[ch]) {
                out.push_back({end, packMessage(kControlChange + ch, kSustainController, 0)});
            }
        }
    }
    return out;
}

std::vector<SongEvent> metronomeClicks(const Grid& grid, int32_t from, int32_t to)
{
    std::vector<SongEvent> out;
    const int64_t beat = grid.beatSteps();
    const int64_t measure = grid.measureSteps();
    // Each beat's time comes from its own step, so the clicks stay on the grid however long the
    // song; the first is the first beat at or after `from`.
    for (int64_t b = grid.firstOfEveryFrom(beat, std::max(from, 0)); grid.timeOf(b) < to; b += beat) {
        const bool accent = b % measure == 0;
        const auto t = static_cast<int32_t>(grid.timeOf(b) - from);
        // Half a beat on, in half steps: (2b + beat) x quarter / 16, rounded once.
        const int64_t halfBeatTime = divideHalfEven((2 * b + beat) * grid.quarter(), 2 * kStepsPerQuarter);
        const int note = accent ? kAccentClickNote : kClickNote;
        out.push_back({t, packMessage(kNoteOn + kClickChannel, note, accent ? kAccentClickVelocity : kClickVelocity)});
        out.push_back({static_cast<int32_t>(halfBeatTime - from), packMessage(kNoteOff + kClickChannel, note, 0)});
    }
    return out;
}

Playback planPlay(const EventList& song, const std::array<int16_t, 17>& patches, const Grid& grid, int32_t startColumn,
                  bool metronome, int room)
{
    Playback p;
    p.setup = programChanges(patches);
    const auto from = static_cast<int32_t>(grid.timeOf(std::max<int32_t>(startColumn, 0)));
    p.songStart = from;
    const int32_t end = songEnd(song);
    p.songMessages = songMessagesOf(song, from, std::numeric_limits<int32_t>::max());
    if (p.songMessages == 0) {
        if (metronome) {
            // Nothing of the song to hear: the metronome alone, a measure at a time, until Stop.
            // A measure from the one the playback starts in, which is a whole measure whatever
            // the rounding of the steps.
            p.passLength =
                static_cast<int32_t>(grid.timeOf(std::max<int32_t>(startColumn, 0) + grid.measureSteps()) - from);
            p.queue = metronomeClicks(grid, from, from + p.passLength);
        }
        return p;
    }
    // Notes and the pedal that the song leaves on are released just after its last event, so that
    // nothing hangs when playback runs out (a take ends with a key still held, for one).
    const int32_t to = end < std::numeric_limits<int32_t>::max() ? end + 1 : end;
    const auto passage = songPassage(song, from, to);
    p.queue = metronome ? merged(passage, fitted(metronomeClicks(grid, from, end), passage.size(), room, p.clicksCut))
                        : passage;
    return p;
}

Playback planLoop(const EventList& song, const std::array<int16_t, 17>& patches, const Grid& grid, int32_t startColumn,
                  int32_t endColumn, bool metronome, int room)
{
    Playback p;
    p.setup = programChanges(patches);
    const auto from = static_cast<int32_t>(grid.timeOf(std::max<int32_t>(startColumn, 0)));
    const auto to = static_cast<int32_t>(grid.timeOf(endColumn));
    p.songStart = from;
    if (to <= from) {
        return p;
    }
    p.passLength = to - from;
    p.songMessages = songMessagesOf(song, from, to);
    if (p.songMessages == 0 && !metronome) {
        return p;
    }
    const auto passage = p.songMessages > 0 ? songPassage(song, from, to) : std::vector<SongEvent>{};
    p.queue = metronome ? merged(passage, fitted(metronomeClicks(grid, from, to), passage.size(), room, p.clicksCut))
                        : passage;
    return p;
}

Playback planTake(const EventList& song, const std::array<int16_t, 17>& patches, const Grid& grid, bool metronome,
                  bool countIn, int room)
{
    Playback p;
    p.setup = programChanges(patches);
    p.songMessages = song.count();
    std::vector<SongEvent> clicks;
    if (countIn) {
        p.countIn = static_cast<int32_t>(grid.timeOf(grid.measureSteps()));
        clicks = metronomeClicks(grid, 0, p.countIn);
    }
    std::vector<SongEvent> events;
    for (const SongEvent& e : song) {
        events.push_back({e.time + p.countIn, e.msg});
    }
    if (metronome) {
        for (SongEvent c : metronomeClicks(grid, 0, songEnd(song))) {
            c.time += p.countIn;
            clicks.push_back(c);
        }
    }
    p.queue = merged(events, fitted(std::move(clicks), events.size(), room, p.clicksCut));
    return p;
}

int32_t songTimeAt(const Playback& playback, int32_t engineTime)
{
    return songTimeAt(songClockOf(playback), engineTime);
}

SongClock songClockOf(const Playback& playback) { return {playback.countIn, playback.songStart, playback.passLength}; }

} // namespace qw
