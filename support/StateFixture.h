#pragma once

// The program's state at its start-up values, for the tests of the song and its files.

#include "model/ProgramState.h"
#include "model/Song.h"

#include <vector>

namespace qw::test {

/// The state at the song's start-up values, with helpers to fill and read its lists.
struct StateFixture {
    ProgramState state;

    StateFixture() { applySongDefaults(state); }

    void setSong(const std::vector<SongEvent>& events)
    {
        state.songEvents.clear();
        for (const auto& e : events) {
            state.songEvents.push(e);
        }
    }
    void setClip(const std::vector<SongEvent>& events)
    {
        state.clipEvents.clear();
        for (const auto& e : events) {
            state.clipEvents.push(e);
        }
    }
    static std::vector<SongEvent> events(const EventList& list) { return {list.begin(), list.end()}; }
    std::vector<SongEvent> song() const { return events(state.songEvents); }
    std::vector<SongEvent> clip() const { return events(state.clipEvents); }
};

} // namespace qw::test
