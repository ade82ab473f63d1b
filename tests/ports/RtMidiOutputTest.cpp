#include "ports/RtMidiOutput.h"
#include "engine/SystemEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace qw {
namespace {

// These tests are about a system without MIDI ports (no ALSA sequencer at all, no JACK
// server), where RtMidi's constructor throws.
class NoMidiPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::filesystem::exists("/dev/snd/seq")) {
            GTEST_SKIP() << "this system has an ALSA sequencer";
        }
        // A server name nobody uses, so that the test server's ports stay out of the lists.
        setenv("JACK_DEFAULT_SERVER", ("qwertone-none-" + std::to_string(getpid())).c_str(), 1);
    }
};

TEST_F(NoMidiPortsTest, ListingGivesNoneAndOpeningFailsCleanly)
{
    EXPECT_TRUE(RtMidiOutput::listPorts().empty());

    RtMidiOutput port("Some Synth:Some Synth MIDI 1 20:0");
    EXPECT_EQ(port.name(), "Some Synth:Some Synth MIDI 1 20:0");
    EXPECT_FALSE(port.open());
    EXPECT_NE(port.lastError(), "");
    port.send(0x90, 60, 96);
    port.close();
    EXPECT_FALSE(port.open()) << "a second try fails the same way";
}

TEST_F(NoMidiPortsTest, SystemEngineOffersOnlyTheBuiltInSynthesizer)
{
    auto engine = makeSystemEngine();
    EXPECT_EQ(engine->outputNames(), (std::vector<std::string>{"Built-in synthesizer"}));
    EXPECT_EQ(engine->currentOutput(), 0);
    EXPECT_FALSE(engine->selectOutput(1));
}

} // namespace
} // namespace qw
