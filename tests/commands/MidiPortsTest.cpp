/*
 * Reports a lost output to a fake engine whose port lists shrink on refresh, then checks the
 * output in use, both port lists and the status line. The status changes only in the case where
 * the output in use is the one that vanished.
 */
#include "commands/MidiPorts.h"

#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

TEST(OutputLost, TheSynthesizerTakesOverAndTheStatusLineSaysWhy)
{
    struct Case {
        std::string name;
        int current; // the output in use when the report comes
        std::vector<std::string> after;
        std::string status;
        int now;
    };
    const std::vector<Case> cases = {
        {"the port in use went away",
         1,
         {"Built-in synthesizer"},
         "The MIDI output qw-receiver:in went away with its MIDI server; playing on with Built-in synthesizer.",
         0},
        {"a late report, after the synthesizer was chosen", 0, {"Built-in synthesizer"}, "Playing.", 0},
        {"a port of another server that still runs", 2, {"Built-in synthesizer", "other:in"}, "Playing.", 1},
    };
    // In the last case the output in use moves from index 2 to 1 because the port before it is
    // gone; it has to be found again by name, not by its old index.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Fixture f;
        f.engine.outputs = {"Built-in synthesizer", "qw-receiver:in", "other:in"};
        f.engine.current = c.current;
        f.engine.outputsAfterRefresh = c.after;
        f.engine.inputPorts = {"None", "qw-sender:out", "Qwertone"};
        f.engine.currentInputPort = 2;
        // The input list is refreshed along with the outputs, even though the input in use
        // disappears.
        f.engine.inputsAfterRefresh = std::vector<std::string>{"None"};
        f.shell.setStatus("Playing.");
        outputLost(f.ctx);
        EXPECT_EQ(f.shell.status, c.status);
        EXPECT_EQ(f.engine.currentOutput(), c.now);
        EXPECT_EQ(f.engine.outputNames(), c.after);
        EXPECT_EQ(f.engine.inputNames(), std::vector<std::string>{"None"});
    }
}

} // namespace
} // namespace qw
