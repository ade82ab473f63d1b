#include "drums/DrumPattern.h"

#include "model/PackedMsg.h"
#include "model/ProgramState.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace qw {

const std::array<std::string, 47> kDrumNames = {
    "Acoustic Bass Drum", "Bass Drum",       "Side Stick",     "Acoustic Snare",  "Hand Clap",       "Electric Snare",
    "Low Floor Tom",      "Closed High Hat", "Hi Floor Tom",   "Pedal High Hat",  "Low Tom",         "Open High Hat",
    "Low-Mid Tom",        "High-Mid Tom",    "Crash Cymbol 1", "High Tom",        "Ride Cymbol 1",   "Chinese Cymbol",
    "Ride Bell",          "Tambourine",      "Splash Cymbol",  "Cowbell",         "Crash Cymbol 2",  "Vibraslap",
    "Ride Cymbol 2",      "High Bongo",      "Low Bongo",      "Mute High Conga", "Open High Conga", "Low Conga",
    "High Timbale",       "Low Timbale",     "High Agogo",     "Low Agogo",       "Cabasa",          "Maracas",
    "Short Whistle",      "Long Whistle",    "Short Guiro",    "Long Guiro",      "Claves",          "High Wood Block",
    "Low Wood Block",     "Mute Cuica",      "Open Cuica",     "Mute Triangle",   "Open Triangle"};

namespace {

constexpr int kHitStatus = 0x99; // note on, drum channel
constexpr int kEndStatus = 0x89; // note off, drum channel

// The grid has 32 steps; a measure never uses more, whatever stepsPerMeasure holds.
int stepsInMeasure(const ProgramState& state) { return std::clamp<int>(state.stepsPerMeasure, 0, kDrumSteps); }

// A note off, with any release velocity, or a note on of velocity 0.
bool isNoteEnd(packedMsg m) { return isNoteOff(msgCommand(m), msgData2(m)); }

// How many hits of a drum wait for their end after a hit of it that stays in the song.
int openAfter(packedMsg m, int open)
{
    if (msgCommand(m) == kNoteOn && msgData2(m) > 0) {
        return open + 1;
    }
    return isNoteEnd(m) ? std::max(open - 1, 0) : open;
}

// The grid step of the measure from `startColumn` that a hit at `time` marks: the nearest.
int64_t cellOf(const Grid& grid, int32_t time, int64_t startColumn) { return grid.stepNearest(time) - startColumn; }

// Walks one drum's events of one step (hits that stay in the song and ends,
// as song indices in order): each end, except the one at `skip`, ends a kept
// hit while one is open and then stays (`staying` is told). Returns how many
// kept hits are open afterwards.
template <typename Staying>
int endKeptHits(const EventList& song, const std::vector<int>& events, int skip, int open, Staying&& staying)
{
    for (int i : events) {
        const packedMsg m = song[i].msg;
        if (msgData2(m) > 0) {
            open = openAfter(m, open);
        } else if (i != skip && open > 0) {
            --open;
            staying(i);
        }
    }
    return open;
}

// The end in a step that the step's cell takes for its own hit's end: it goes,
// and the pattern writes the cell's end again at the step's last millisecond.
// Candidates are the ends after the cell's first hit. The cell takes one that
// leaves as many kept hits ended as possible; among those the first that
// equals the pattern's own end, or else the latest. So after one unchanged
// Edit Drums the next finds the pattern's end there and takes exactly it: the
// ends kept the first time stay, and nothing is added. Returns -1 when the
// step holds no candidate.
int endTakenByCell(const EventList& song, const std::vector<int>& events, int open, int64_t struck,
                   int64_t patternEndTime, int note)
{
    const packedMsg patternEnd = packMessage(kEndStatus, note, 0);
    int taken = -1;
    int takenKeeps = -1;
    bool takenIsPatterns = false;
    for (int i : events) {
        const SongEvent& e = song[i];
        if (msgData2(e.msg) > 0 || e.time < struck) {
            continue;
        }
        int keeps = 0;
        endKeptHits(song, events, i, open, [&](int) { ++keeps; });
        const bool patterns = e.time == patternEndTime && e.msg == patternEnd;
        if (keeps > takenKeeps || (keeps == takenKeeps && !takenIsPatterns)) {
            taken = i;
            takenKeeps = keeps;
            takenIsPatterns = patterns;
        }
    }
    return taken;
}

} // namespace

bool drumWindowHoldsMeter(const ProgramState& state)
{
    return state.stepsPerBeat == kStepsPerQuarter &&
           (state.stepsPerMeasure == 24 || state.stepsPerMeasure == kDrumSteps);
}

void clearDrumGrid(ProgramState& state)
{
    for (auto& step : state.drumGrid) {
        step.fill(0);
    }
    state.accents.fill(0);
}

void extractDrumPattern(ProgramState& state, int32_t startColumn)
{
    // A tempo below 1 (the tempo bar's far end) counts as 1 ms per step: the grid's
    // shortest, so that nothing divides by zero or collapses the measure.
    const Grid grid = gridOf(state);
    const int64_t start = grid.timeOf(startColumn);
    const int64_t end = grid.timeOf(int64_t{startColumn} + state.stepsPerMeasure);
    const int steps = stepsInMeasure(state);
    clearDrumGrid(state);

    const EventList& song = state.songEvents;
    int first = 0;
    while (first < song.count() && song[first].time < start) {
        ++first;
    }
    int last = first;
    while (last < song.count() && song[last].time < end) {
        ++last;
    }
    const auto drumOf = [](packedMsg m) {
        const int drum = msgData1(m) - kFirstDrumNote;
        return msgChannel(m) == kDrumChannel && drum >= 0 && drum < kDrumCount ? drum : -1;
    };

    // Drum hits that stay in the song and still wait for their end, per drum;
    // first those struck before the measure that nothing ended there.
    std::array<int, kDrumCount> keptOpen{};
    for (int i = 0; i < first; ++i) {
        const int drum = drumOf(song[i].msg);
        if (drum >= 0) {
            keptOpen[drum] = openAfter(song[i].msg, keptOpen[drum]);
        }
    }

    // The measure's hits go into the grid; each cell remembers when its first
    // hit was struck, since only an end after that can be that hit's end.
    std::array<std::array<int64_t, kDrumCount>, kDrumSteps> struck{};
    for (int i = first; i < last; ++i) {
        const int drum = drumOf(song[i].msg);
        if (drum < 0 || msgData2(song[i].msg) <= 0) {
            continue;
        }
        const int64_t cell = cellOf(grid, song[i].time, startColumn);
        if (cell < steps && state.drumGrid[cell][drum] == 0) {
            state.drumGrid[cell][drum] = 1;
            struck[cell][drum] = song[i].time;
        }
    }

    // Then which of the measure's events stay: other tracks, notes without a
    // row, hits rounded past the last shown step, and the ends of hits that
    // stay. They are decided one step at a time, per drum.
    std::vector<char> stays(static_cast<std::size_t>(last - first), 0);
    std::array<std::vector<int>, kDrumCount> inStep; // a drum's kept hits and ends in the current step
    int64_t step = 0;
    const auto settleStep = [&] {
        for (int d = 0; d < kDrumCount; ++d) {
            const bool hasCell = step < steps && state.drumGrid[step][d] == 1;
            const int own = hasCell ? endTakenByCell(song, inStep[d], keptOpen[d], struck[step][d],
                                                     grid.timeOf(startColumn + step + 1) - 1, kFirstDrumNote + d)
                                    : -1;
            keptOpen[d] = endKeptHits(song, inStep[d], own, keptOpen[d], [&](int i) { stays[i - first] = 1; });
            inStep[d].clear();
        }
    };
    for (int i = first; i < last; ++i) {
        const packedMsg m = song[i].msg;
        const int drum = drumOf(m);
        if (drum < 0) {
            stays[i - first] = 1;
            continue;
        }
        const int64_t s = grid.stepHolding(song[i].time) - startColumn;
        if (s != step) {
            settleStep();
            step = s;
        }
        if (msgData2(m) > 0) {
            if (cellOf(grid, song[i].time, startColumn) >= steps) {
                stays[i - first] = 1;
                inStep[drum].push_back(i);
            }
        } else if (isNoteEnd(m)) {
            inStep[drum].push_back(i);
        }
        // Anything else on the drum track with a second data byte of 0 goes.
    }
    settleStep();

    EventList& work = state.scratchEvents;
    work.clear();
    for (int i = 0; i < song.count(); ++i) {
        if (i < first || i >= last || stays[i - first] != 0) {
            work.push(song[i]);
        }
    }
    state.songEvents.takeFrom(work);
}

void drumPatternToClipboard(ProgramState& state, int32_t startColumn)
{
    const Grid grid = gridOf(state);
    const int steps = stepsInMeasure(state);
    EventList& clip = state.clipEvents;
    clip.clear();
    for (int j = 0; j < steps; ++j) {
        const auto t = static_cast<int32_t>(grid.timeOf(int64_t{startColumn} + j));
        const int velocity = 64 + 32 * state.accents[j];
        for (int d = 0; d < kDrumCount; ++d) {
            if (state.drumGrid[j][d] == 1) {
                clip.push({t, packMessage(kHitStatus, kFirstDrumNote + d, velocity)});
            }
        }
        // Ends just before the next step, after all hits of the step, so that
        // with 1 ms steps (ends at the hits' own time) every note starts before it stops.
        const auto tEnd = static_cast<int32_t>(grid.timeOf(int64_t{startColumn} + j + 1) - 1);
        for (int d = 0; d < kDrumCount; ++d) {
            if (state.drumGrid[j][d] == 1) {
                clip.push({tEnd, packMessage(kEndStatus, kFirstDrumNote + d, 0)});
            }
        }
    }
}

} // namespace qw
