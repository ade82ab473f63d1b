#include "drums/DrumPattern.h"

#include "model/Numbers.h"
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

// A tempo below 1 (the tempo bar's far end, or a file) would divide by zero
// and collapse the measure; treat it as 1 ms per step.
int32_t stepLength(const ProgramState& state) { return std::max<int32_t>(state.tempo, 1); }

// The grid has 32 steps; a measure never uses more, whatever stepsPerMeasure holds.
int stepsInMeasure(const ProgramState& state) { return std::clamp<int>(state.stepsPerMeasure, 0, kDrumSteps); }

} // namespace

void clearDrumGrid(ProgramState& state)
{
    for (auto& step : state.drumGrid) {
        step.fill(0);
    }
    state.accents.fill(0);
}

void extractDrumPattern(ProgramState& state)
{
    const int64_t tempo = stepLength(state);
    const int64_t start = static_cast<int64_t>(state.selStart) * tempo;
    const int64_t end = start + static_cast<int64_t>(state.stepsPerMeasure) * tempo;
    const int steps = stepsInMeasure(state);
    clearDrumGrid(state);

    EventList& work = state.scratchEvents;
    work.clear();
    // Drum hits that stay in the song (before the measure, or in it where no
    // cell can hold them) and still wait for their end, per first data byte
    // (-255..255). Such an end stays too, so that no kept hit loses its end.
    std::array<int, 511> keptOpen{};
    for (const SongEvent& e : state.songEvents) {
        const bool drums = msgChannel(e.msg) == kDrumChannel;
        const int note = msgData1(e.msg);
        const bool hit = msgData2(e.msg) > 0;
        int& open = keptOpen[static_cast<std::size_t>(note + 255)];
        if (e.time < start || e.time >= end || !drums) {
            if (drums && e.time < start) {
                open = hit ? open + 1 : std::max(open - 1, 0);
            }
            work.push(e);
            continue;
        }
        const int64_t step = roundHalfEven(static_cast<double>(e.time - start) / static_cast<double>(tempo));
        const int drum = note - kFirstDrumNote;
        // A note without a row stays in the song as it is, hit or end.
        if (drum < 0 || drum >= kDrumCount) {
            work.push(e);
            continue;
        }
        if (hit) {
            // A hit rounded past the last shown step stays; any other goes into the grid.
            if (step >= steps) {
                ++open;
                work.push(e);
            } else {
                state.drumGrid[step][drum] = 1;
            }
        } else if (open > 0) {
            --open;
            work.push(e);
        }
        // Any other end goes with the hits of the measure, also one past the
        // last step: that is the end of a last-step hit (the program's own ends
        // lie one millisecond before the next step), and keeping it would add
        // another end at every round of Edit Drums.
    }
    state.songEvents.copyFrom(work);
}

void drumPatternToClipboard(ProgramState& state)
{
    const int64_t tempo = stepLength(state);
    const int64_t start = static_cast<int64_t>(state.selStart) * tempo;
    const int steps = stepsInMeasure(state);
    EventList& clip = state.clipEvents;
    clip.clear();
    for (int j = 0; j < steps; ++j) {
        const auto t = static_cast<int32_t>(start + j * tempo);
        const int velocity = 64 + 32 * state.accents[j];
        for (int d = 0; d < kDrumCount; ++d) {
            if (state.drumGrid[j][d] == 1) {
                clip.push({t, packMessage(kHitStatus, kFirstDrumNote + d, velocity)});
            }
        }
        // Ends after all hits of the step, so that with a tempo of 1 (ends at
        // the hits' own time) every note starts before it stops.
        const auto tEnd = static_cast<int32_t>(t + tempo - 1);
        for (int d = 0; d < kDrumCount; ++d) {
            if (state.drumGrid[j][d] == 1) {
                clip.push({tEnd, packMessage(kEndStatus, kFirstDrumNote + d, 0)});
            }
        }
    }
}

} // namespace qw
