#pragma once

// The piano roll over the state, shown by a fake window, for the tests of the roll.

#include "model/RollView.h"
#include "roll/PianoRoll.h"
#include "support/StateFixture.h"

#include <map>

namespace qw::test {

/// What the roll asked of its window, and the window's width.
struct RollViewRecord {
    std::map<Control, bool> enabled{{Control::EditCut, false},     {Control::EditCopy, false},
                                    {Control::EditPaste, false},   {Control::EditDrums, false},
                                    {Control::RecordButton, true}, {Control::StopButton, false},
                                    {Control::PlayButton, true},   {Control::CaptureItem, true}};
    int rollChangedCount = 0;
    int rollLeft = 0;
    int width = 474;
};

/// A window that only shows the roll.
class FakeRollView : public RollView, public RollViewRecord {
public:
    void setEnabled(Control c, bool on) override { enabled[c] = on; }
    void rollChanged() override { ++rollChangedCount; }
    void setRollLeft(int left) override { rollLeft = left; }
    int innerWidth() override { return width; }
};

/// The state at its start-up values and the roll over it.
struct RollFixture : StateFixture {
    FakeRollView view;
    PianoRoll roll{state, view};
};

} // namespace qw::test
