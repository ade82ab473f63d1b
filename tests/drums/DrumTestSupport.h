#pragma once

// Drum hits and grids for the tests of drum patterns and of Edit Drums.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"

namespace qw::test {

/// A hit on the drum track (channel 10).
inline packedMsg hit(int note, int velocity = 64) { return packMessage(0x99, note, velocity); }
/// The end of a hit on the drum track.
inline packedMsg end(int note) { return packMessage(0x89, note, 0); }

/// Every cell of the drum grid set.
inline void fillDrumGrid(ProgramState& state)
{
    for (auto& step : state.drumGrid) {
        step.fill(1);
    }
}

} // namespace qw::test
