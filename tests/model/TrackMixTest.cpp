/*
 * Checks which channels fall silent from the mute and solo switches, how a track name is cut and
 * converted, and how a track's setting lives in the song as a control change at time 0. Reading a
 * setting looks it up in the event list, and writing one replaces or removes that event. The tests
 * build their own switches, strings and songs and share no state.
 */
#include "model/TrackMix.h"

#include "model/PackedMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

TEST(TrackSwitchesTest, SilentChannelsFollowMuteAndSolo)
{
    struct Case {
        const char* what;
        std::vector<int> muted, soloed;
        // Bit n stands for channel n, so muting 2 gives 0x0004. Soloing 0 and 9 silences the
        // complement of 0x0201, cast back because ~ works on int.
        uint16_t silent;
    };
    const std::vector<Case> cases = {
        {"nothing on", {}, {}, 0x0000},
        {"one muted", {2}, {}, 0x0004},
        {"one soloed: all others silent", {}, {0}, 0xFFFE},
        {"two soloed", {}, {0, 9}, static_cast<uint16_t>(~0x0201)},
        {"soloed and muted: mute wins", {0}, {0}, 0xFFFF},
        {"muted other and soloed", {3}, {0}, 0xFFFE},
    };
    for (const Case& c : cases) {
        TrackSwitches s;
        for (int m : c.muted) {
            s.muted[m] = true;
        }
        for (int t : c.soloed) {
            s.soloed[t] = true;
        }
        EXPECT_EQ(s.silentChannels(), c.silent) << c.what;
        EXPECT_EQ(s.any(), !c.muted.empty() || !c.soloed.empty()) << c.what;
    }
}

TEST(TrackNameTest, CutsAtSixtyFourCharactersNeverInsideOne)
{
    const std::string a64(64, 'a');
    EXPECT_EQ(trackNameFrom(a64 + "bcd"), a64);
    EXPECT_EQ(trackNameFrom("Bass"), "Bass");
    EXPECT_EQ(trackNameFrom(""), "");
    // 63 ASCII characters and then a character of three bytes: all of it is kept, as the 64th.
    const std::string euro = "\xE2\x82\xAC";
    // The limit counts characters, not bytes: this result has 64 characters in 66 bytes.
    EXPECT_EQ(trackNameFrom(std::string(63, 'x') + euro + "y"), std::string(63, 'x') + euro);
    // 70 characters of four bytes each: 64 of them, 256 bytes.
    std::string emoji;
    for (int i = 0; i < 70; ++i) {
        emoji += "\xF0\x9F\x8E\xB8";
    }
    EXPECT_EQ(trackNameFrom(emoji).size(), 256U);
    // Bytes that are no UTF-8 are read as Latin-1.
    EXPECT_EQ(trackNameFrom("Caf\xE9"), "Caf\xC3\xA9");
    // The first two bytes of a three-byte character are not valid UTF-8, so each becomes a Latin-1
    // character of two bytes.
    EXPECT_EQ(trackNameFrom("\xE2\x82"), "\xC3\xA2\xC2\x82");
}

TEST(TrackSettingTest, ReplacesTheControlChangeAtTimeZeroAndRemovesItAtTheDefault)
{
    // Only the second event is channel 2's volume setting. The others differ from it in one
    // respect each: the kind of message, the channel or the time.
    EventList song;
    song.push({0, packMessage(kNoteOn + 2, 60, 90)});
    song.push({0, packMessage(kControlChange + 2, kVolumeController, 80)});
    song.push({0, packMessage(kControlChange + 3, kVolumeController, 50)});
    song.push({500, packMessage(kControlChange + 2, kVolumeController, 30)});
    EXPECT_EQ(trackSetting(song, 2, kVolumeController, kDefaultTrackVolume), 80);
    EXPECT_EQ(trackSetting(song, 4, kVolumeController, kDefaultTrackVolume), kDefaultTrackVolume);

    ASSERT_TRUE(setTrackSetting(song, 2, kVolumeController, 120, kDefaultTrackVolume));
    ASSERT_EQ(song.count(), 4);
    // The new event goes to the front of the song, ahead of the note at the same time, so the
    // setting is in force before the note sounds.
    EXPECT_EQ(song[0], (SongEvent{0, packMessage(kControlChange + 2, kVolumeController, 120)}));
    EXPECT_EQ(song[1], (SongEvent{0, packMessage(kNoteOn + 2, 60, 90)}));
    EXPECT_EQ(song[3].time, 500) << "a change later in the song stays";

    ASSERT_TRUE(setTrackSetting(song, 2, kVolumeController, kDefaultTrackVolume, kDefaultTrackVolume));
    EXPECT_EQ(song.count(), 3);
    // The volume of 30 at time 500 is not taken for the setting; with no event at time 0 the
    // default passed in is returned.
    EXPECT_EQ(trackSetting(song, 2, kVolumeController, kDefaultTrackVolume), kDefaultTrackVolume);
    EXPECT_EQ(trackSetting(song, 3, kVolumeController, kDefaultTrackVolume), 50);
}

} // namespace
} // namespace qw
