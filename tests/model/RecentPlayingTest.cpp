#include "model/RecentPlaying.h"

#include "model/PhrasePlacement.h"

#include <gtest/gtest.h>

#include <memory>

namespace qw {
namespace {

packedMsg wheel(int value) { return packMessage(kPitchWheel, 0, value % 128); }

TEST(RecentPlaying, AFloodLongerThanTheRoomKeepsItsNewestMessages)
{
    auto kept = std::make_unique<RecentPlaying>();
    // One message a millisecond: far more than the room holds, well within ten minutes.
    const int extra = 1000;
    const auto total = static_cast<int32_t>(kKeptMessages) + extra;
    for (int32_t i = 0; i < total; ++i) {
        kept->keep(i, wheel(i), nullptr);
    }
    const PlayedPhrase phrase = kept->lastPhrase(total);
    ASSERT_EQ(phrase.size(), kKeptMessages);
    EXPECT_TRUE(phrase.cut);
    EXPECT_TRUE(phrase.cutForRoom);
    EXPECT_EQ(phrase[0].time, extra) << "the oldest gave way";
    EXPECT_EQ(phrase[kKeptMessages - 1].time, total - 1);

    const PlacedPhrase placed = placePhrase(phrase, 3, 0);
    ASSERT_EQ(placed.events.size(), kKeptMessages);
    EXPECT_EQ(placed.events.front().time, 0);
    EXPECT_EQ(placed.events.back(),
              (SongEvent{static_cast<int32_t>(kKeptMessages) - 1, packMessage(227, 0, (total - 1) % 128)}));
}

TEST(RecentPlaying, APhraseLongerThanTenMinutesKeepsItsLastTenMinutes)
{
    auto kept = std::make_unique<RecentPlaying>();
    kept->keep(0, packMessage(kNoteOn, 60, 90), nullptr); // held throughout: no silence splits it
    for (int32_t t = 1000; t <= 11 * 60 * 1000; t += 1000) {
        kept->keep(t, wheel(t / 1000), nullptr);
    }
    const PlayedPhrase phrase = kept->lastPhrase(11 * 60 * 1000);
    EXPECT_TRUE(phrase.cut);
    EXPECT_FALSE(phrase.cutForRoom);
    ASSERT_FALSE(phrase.empty());
    EXPECT_EQ(phrase[0].time, 60 * 1000);
    EXPECT_EQ(phrase.size(), 601u);
    // The note whose start was cut gets no end of its own in the placed phrase.
    const PlacedPhrase placed = placePhrase(phrase, 0, 0);
    EXPECT_EQ(placed.notes, 0);
    EXPECT_EQ(placed.events.size(), 601u);
}

} // namespace
} // namespace qw
