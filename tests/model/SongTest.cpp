#include "model/Song.h"
#include "model/PackedMsg.h"
#include "support/StateFixture.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

using test::StateFixture;

TEST(PackedMsg, PacksAndReadsBack)
{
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
    EXPECT_EQ(msgChannel(neg), -9);
    EXPECT_EQ(msgCommand(neg), -153 + 9);
    EXPECT_EQ(msgData1(neg), -35);
    EXPECT_EQ(msgData2(neg), -64);
    const packedMsg high = 300 * 65536 + 144; // a velocity pushed past 255
    EXPECT_EQ(msgData2(high), 300);
    EXPECT_EQ(msgData2(INT32_MAX), 32767);
    EXPECT_EQ(msgData2(INT32_MIN), -32768);
    EXPECT_EQ(packMessage(144, 60, 256), 256 * 65536 + 60 * 256 + 144);
}

TEST(Merge, PutsClipboardFirstOnEqualTimesAndKeepsClipboard)
{
    StateFixture f;
    f.setSong({{0, 1}, {400, 2}, {900, 3}});
    f.setClip({{400, 10}, {400, 11}, {1000, 12}});
    ASSERT_TRUE(mergeClipboard(f.state));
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

TEST(Merge, RefusesToPassTheSongCapacity)
{
    StateFixture f;
    for (int i = 0; i < 11000; ++i) {
        f.state.songEvents.push({i, 144});
    }
    for (int i = 0; i < 1000; ++i) {
        f.state.clipEvents.push({i, 128});
    }
    ASSERT_TRUE(mergeClipboard(f.state)); // exactly 12000 fits
    EXPECT_EQ(f.state.songEvents.count(), 12000);
    f.setClip({{1, 1}});
    EXPECT_FALSE(mergeClipboard(f.state));
    EXPECT_EQ(f.state.songEvents.count(), 12000);
}

} // namespace
} // namespace qw
