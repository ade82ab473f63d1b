/*
 * Covers the packed message format, the merge of the clipboard into the song, and the replacement
 * of a range in an event list. The message tests work on plain integers, while the merge tests
 * fill the fixture's song and clipboard, call mergeClipboard and then look at the lists it leaves.
 * Many events carry a small tag instead of a real message, so that the order after a merge can be
 * read off.
 */
#include "model/Song.h"
#include "model/PackedMsg.h"
#include "support/StateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qw {
namespace {

using test::StateFixture;

TEST(PackedMsg, PacksAndReadsBack)
{
    // The status is the lowest byte: 64 * 65536 + 35 * 256 + 153 = 4203417. Status 153 then splits
    // into command 144 and channel 9.
    EXPECT_EQ(packMessage(153, 35, 64), 4203417);
    EXPECT_EQ(msgChannel(4203417), 9);
    EXPECT_EQ(msgCommand(4203417), 144);
    EXPECT_EQ(msgData1(4203417), 35);
    EXPECT_EQ(msgData2(4203417), 64);
    EXPECT_EQ(packMessage(137, 35, 0), 9097);
    EXPECT_EQ(msgCommand(packMessage(0xE3, 0, 127)), 224);
    EXPECT_EQ(msgData2(packMessage(0xE3, 0, 127)), 127);
}

TEST(PackedMsg, ValuesThatAreNotWellFormedFollowTheFormulas)
{
    // Truncating division, remainder with the dividend's sign.
    const packedMsg neg = -4203417;
    // The remainder of -4203417 by 16 is -9, and the command is the low part, -153, less that
    // channel. Masking bits would give positive values instead.
    EXPECT_EQ(msgChannel(neg), -9);
    EXPECT_EQ(msgCommand(neg), -153 + 9);
    EXPECT_EQ(msgData1(neg), -35);
    EXPECT_EQ(msgData2(neg), -64);
    const packedMsg high = 300 * 65536 + 144; // a velocity pushed past 255
    EXPECT_EQ(msgData2(high), 300);
    EXPECT_EQ(msgData2(INT32_MAX), 32767);
    EXPECT_EQ(msgData2(INT32_MIN), -32768);
    // A data byte above 255 is not masked on packing; it simply carries into the higher bits.
    EXPECT_EQ(packMessage(144, 60, 256), 256 * 65536 + 60 * 256 + 144);
}

TEST(Merge, PutsClipboardFirstOnEqualTimesAndKeepsClipboard)
{
    StateFixture f;
    f.setSong({{0, 1}, {400, 2}, {900, 3}});
    f.setClip({{400, 10}, {400, 11}, {1000, 12}});
    ASSERT_TRUE(mergeClipboard(f.state));
    // Tags 10 and 11 keep their own order and both come before the song's tag 2 at time 400.
    const std::vector<SongEvent> want{{0, 1}, {400, 10}, {400, 11}, {400, 2}, {900, 3}, {1000, 12}};
    EXPECT_EQ(f.song(), want);
    EXPECT_EQ(f.clip(), (std::vector<SongEvent>{{400, 10}, {400, 11}, {1000, 12}}));
}

TEST(Merge, EmptySongOrEmptyClipboard)
{
    StateFixture f;
    f.setClip({{5, 1}, {6, 2}});
    ASSERT_TRUE(mergeClipboard(f.state));
    EXPECT_EQ(f.song(), f.clip());
    f.setClip({});
    ASSERT_TRUE(mergeClipboard(f.state));
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{5, 1}, {6, 2}}));
}

TEST(Merge, PassesTheOld12000EventsAndLeavesNoSecondCopy)
{
    StateFixture f;
    for (int i = 0; i < 11000; ++i) {
        f.state.songEvents.push({i, 144});
    }
    // The clipboard's times are the even numbers from 0 to 9998, so its 5000 events all tie with
    // one of the song's.
    for (int i = 0; i < 5000; ++i) {
        f.state.clipEvents.push({2 * i, 128});
    }
    ASSERT_TRUE(mergeClipboard(f.state));
    EXPECT_EQ(f.state.songEvents.count(), 16000);
    EXPECT_TRUE(std::is_sorted(f.state.songEvents.begin(), f.state.songEvents.end(),
                               [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; }));
    EXPECT_EQ(f.state.songEvents[0], (SongEvent{0, 128})) << "the clipboard's event first on equal times";
    // The work list the merge was built in gave its storage to the song.
    EXPECT_EQ(f.state.scratchEvents.storageBytes(), 0u);
    // The storage is exactly as large as the 16000 events, with no spare room.
    EXPECT_EQ(f.state.songEvents.storageBytes(), 16000 * sizeof(SongEvent));
}

TEST(EventList, SwapRangeReplacesTheRangeAndHandsBackWhatWasThere)
{
    struct Case {
        int first, length;
        std::vector<int> replacement; // times
        std::vector<int> song, handedBack;
    };
    // The first row swaps the event at 2 for three others and hands back {2}. A length of 0 only
    // inserts, at index 5 behind the last event, and an empty replacement only removes.
    const std::vector<Case> cases{
        {2, 1, {20, 21, 22}, {0, 1, 20, 21, 22, 3, 4}, {2}},
        {1, 3, {10}, {0, 10, 4}, {1, 2, 3}},
        {0, 2, {7, 8}, {7, 8, 2, 3, 4}, {0, 1}},
        {5, 0, {5, 6}, {0, 1, 2, 3, 4, 5, 6}, {}},
        {0, 5, {}, {}, {0, 1, 2, 3, 4}},
        {3, 0, {}, {0, 1, 2, 3, 4}, {}},
    };
    const auto events = [](const std::vector<int>& times) {
        std::vector<SongEvent> out;
        for (int t : times) {
            out.push_back({t, 144});
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << "+" << c.length);
        EventList list;
        for (const SongEvent& e : events({0, 1, 2, 3, 4})) {
            list.push(e);
        }
        // This vector goes in as the new events and comes out as the old ones, so a second swap
        // over the new length undoes the first.
        std::vector<SongEvent> replacement = events(c.replacement);
        list.swapRange(c.first, c.length, replacement);
        EXPECT_EQ(list.events(), events(c.song));
        EXPECT_EQ(replacement, events(c.handedBack));
        // And back again.
        list.swapRange(c.first, static_cast<int>(c.replacement.size()), replacement);
        EXPECT_EQ(list.events(), events({0, 1, 2, 3, 4}));
        EXPECT_EQ(replacement, events(c.replacement));
    }
}

} // namespace
} // namespace qw
