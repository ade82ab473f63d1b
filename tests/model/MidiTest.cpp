// The MIDI table's tests of a note's start and end, and the unpacking of a packed message.

#include "model/Midi.h"
#include "model/PackedMsg.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

TEST(Midi, ANoteStartsWithANoteOnAboveVelocity0AndEndsWithANoteOffOrVelocity0)
{
    struct Case {
        int status, velocity;
        bool on, off;
    };
    for (const Case c : {Case{0x90, 100, true, false}, Case{0x9F, 1, true, false}, Case{0x93, 0, false, true},
                         Case{0x80, 64, false, true}, Case{0x8F, 0, false, true}, Case{0xA0, 100, false, false},
                         Case{0xB0, 0, false, false}, Case{0xF0, 100, false, false}}) {
        EXPECT_EQ(isNoteOn(c.status, c.velocity), c.on) << c.status << " " << c.velocity;
        EXPECT_EQ(isNoteOff(c.status, c.velocity), c.off) << c.status << " " << c.velocity;
    }
}

TEST(Midi, AMessageUnpacksIntoTheBytesItWasPackedFrom)
{
    const ShortMessage m = unpackMessage(packMessage(0xB3, kSustainController, 127));
    EXPECT_EQ(m.status, 0xB3);
    EXPECT_EQ(m.data1, kSustainController);
    EXPECT_EQ(m.data2, 127);
    // A malformed value with bits above the three bytes gives each byte as it stands.
    const ShortMessage odd = unpackMessage(static_cast<packedMsg>(0xFF80FF90u));
    EXPECT_EQ(odd.status, 0x90);
    EXPECT_EQ(odd.data1, 0xFF);
    EXPECT_EQ(odd.data2, 0x80);
    EXPECT_TRUE(hasOneDataByte(messageKind(0xC5)));
    EXPECT_TRUE(hasOneDataByte(messageKind(0xD0)));
    EXPECT_FALSE(hasOneDataByte(messageKind(0xE0)));
}

} // namespace
} // namespace qw
