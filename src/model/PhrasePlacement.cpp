#include "model/PhrasePlacement.h"

#include <algorithm>
#include <array>

namespace qw {

namespace {

constexpr int kPedal = 128; // index of the sustain pedal beside the 128 notes

struct Place {
    int32_t time = 0;
    int32_t pass = 0;
};

/// Where a message played at timer reading `time` stands in the song.
Place placeOf(const PlayedPhrase& phrase, int32_t time, int32_t restStart, int32_t firstTime)
{
    if (!phrase.playback) {
        return {static_cast<int32_t>(restStart + (int64_t{time} - firstTime)), 0};
    }
    const SongClock& clock = *phrase.playback;
    const int32_t sinceStart = time - clock.countIn;
    const int32_t pass = clock.passLength > 0 && sinceStart > 0 ? sinceStart / clock.passLength : 0;
    return {songTimeAt(clock, time), pass};
}

/// The note (0..127) or kPedal that a message starts or ends, or -1.
int heldIndex(packedMsg msg)
{
    const int command = msgCommand(msg);
    if (command == kNoteOn || command == kNoteOff) {
        return msgData1(msg);
    }
    return command == kControlChange && msgData1(msg) == kSustainController ? kPedal : -1;
}

bool startsHeld(packedMsg msg)
{
    const int command = msgCommand(msg);
    return command == kNoteOn ? msgData2(msg) > 0 : command == kControlChange && msgData2(msg) >= kPedalDown;
}

packedMsg releaseOf(int index, int channel)
{
    return index == kPedal ? packMessage(kControlChange + channel, kSustainController, 0)
                           : packMessage(kNoteOn + channel, index, 0);
}

/// Lets two strokes of one note overlap no more: a stroke while the note sounds ends it first, and
/// only the last release of the overlapping ones is kept.
std::vector<SongEvent> withoutOverlaps(const std::vector<SongEvent>& events, int channel)
{
    std::vector<SongEvent> out;
    out.reserve(events.size() + events.size() / 2);
    std::array<int, 128> sounding{};
    for (const SongEvent& e : events) {
        const int index = heldIndex(e.msg);
        if (index < 0 || index == kPedal) {
            out.push_back(e);
        } else if (startsHeld(e.msg)) {
            if (sounding[index]++ > 0) {
                out.push_back({e.time, releaseOf(index, channel)});
            }
            out.push_back(e);
        } else if (sounding[index] > 0 && --sounding[index] == 0) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace

PlacedPhrase placePhrase(const PlayedPhrase& phrase, int channel, int32_t restStart)
{
    PlacedPhrase placed;
    if (phrase.empty()) {
        return placed;
    }
    const int32_t firstTime = phrase[0].time;
    const int32_t loopEnd = phrase.playback && phrase.playback->passLength > 0
                                ? phrase.playback->songStart + phrase.playback->passLength
                                : 0;
    // Per channel as played, and per note or pedal: the pass it was struck in plus one, 0 when not held.
    std::array<std::array<int32_t, 129>, 16> held{};
    std::vector<SongEvent> events;
    events.reserve(phrase.size() + 16);
    // A release in a later pass than its note's start ends the note where the loop ends.
    const auto endAt = [loopEnd](int32_t onPass, Place off) { return off.pass != onPass ? loopEnd : off.time; };
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        const PlayedMessage& m = phrase[i];
        const Place at = placeOf(phrase, m.time, restStart, firstTime);
        const packedMsg msg = packMessage(msgCommand(m.msg) + channel, msgData1(m.msg), msgData2(m.msg));
        const int index = heldIndex(m.msg);
        if (index >= 0) {
            int32_t& on = held[static_cast<std::size_t>(msgChannel(m.msg))][static_cast<std::size_t>(index)];
            if (startsHeld(m.msg)) {
                on = at.pass + 1;
            } else if (on == 0) {
                continue; // its start lies before the phrase
            } else {
                events.push_back({endAt(on - 1, at), msg});
                on = 0;
                continue;
            }
        }
        events.push_back({at.time, msg});
    }
    const Place end = placeOf(phrase, phrase.end, restStart, firstTime);
    for (const auto& notes : held) {
        for (std::size_t index = 0; index < notes.size(); ++index) {
            if (notes[index] != 0) {
                events.push_back({endAt(notes[index] - 1, end), releaseOf(static_cast<int>(index), channel)});
            }
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    placed.events = withoutOverlaps(events, channel);
    placed.notes = static_cast<int>(std::count_if(placed.events.begin(), placed.events.end(), [](const SongEvent& e) {
        return msgCommand(e.msg) == kNoteOn && msgData2(e.msg) > 0;
    }));
    return placed;
}

} // namespace qw
