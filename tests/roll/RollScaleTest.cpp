#include "roll/RollScale.h"

#include "roll/RollImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace qw {
namespace {

TEST(RollScale, RowsAreWholePixelsThatFillTheHeight)
{
    for (int height : {128, 129, 255, 300, 512, 1000}) {
        SCOPED_TRACE(height);
        const RollScale s = RollScale::fitted(1, height);
        EXPECT_EQ(s.rowTop(0), 0);
        EXPECT_EQ(s.rowTop(RollImage::kHeight), height);
        for (int row = 0; row < RollImage::kHeight; ++row) {
            const int rows = s.rowTop(row + 1) - s.rowTop(row);
            EXPECT_GE(rows, height / RollImage::kHeight) << row;
            EXPECT_LE(rows, height / RollImage::kHeight + 1) << row;
            for (int y = s.rowTop(row); y < s.rowTop(row + 1); ++y) {
                ASSERT_EQ(s.rowAt(y), row) << y;
            }
        }
    }
    // Four times the height: four pixels per row.
    EXPECT_EQ(RollScale::fitted(1, 512).rowTop(10), 40);
    EXPECT_EQ(RollScale::fitted(1, 512).rowAt(43), 10);
}

TEST(RollScale, EveryPixelStandsForTheColumnThatHoldsIt)
{
    for (int zoom : {1, 2, 4, 8}) {
        SCOPED_TRACE(zoom);
        const RollScale s = RollScale::fitted(zoom, 128);
        for (int x = 0; x < 40 * zoom; ++x) {
            // The roll rounds the column it is given to the nearest whole one.
            const double c = s.columnAt(x);
            const int nearest = static_cast<int>(c + 0.5);
            ASSERT_EQ(nearest, x / zoom) << x;
            ASSERT_NE(c - static_cast<int>(c), 0.5) << x; // never a tie to break
        }
        EXPECT_EQ(s.pixelOf(33), 33 * zoom);
        EXPECT_EQ(s.width(), 9600 * zoom);
    }
    // At one pixel per column the position goes through unchanged, fractions too.
    EXPECT_EQ(RollScale{}.columnAt(31.6), 31.6);
}

TEST(RollScale, ZoomStepsAndTheScrollBarFollowTheZoomAndTheWidth)
{
    EXPECT_EQ(RollScale::zoomedIn(1), 2);
    EXPECT_EQ(RollScale::zoomedIn(4), 8);
    EXPECT_EQ(RollScale::zoomedIn(8), 8);
    EXPECT_EQ(RollScale::zoomedOut(8), 4);
    EXPECT_EQ(RollScale::zoomedOut(1), 1);
    EXPECT_EQ(RollScale::fitted(3, 0).zoom, 4);
    EXPECT_EQ(RollScale::fitted(99, 0).zoom, 8);
    EXPECT_EQ(RollScale::fitted(0, 0).height, 128);

    // The designed bar: 0..9125 with pages of 320 over 474 pixels.
    EXPECT_EQ(RollScale{}.scrollMaximum(474), 9125);
    EXPECT_EQ(RollScale{}.pageStep(), 320);
    EXPECT_EQ(RollScale{}.scrollMaximum(1000), 8599);
    EXPECT_EQ(RollScale::fitted(8, 128).visibleColumns(474), 59);
    EXPECT_EQ(RollScale::fitted(8, 128).scrollMaximum(474), 9540);
    EXPECT_EQ(RollScale::fitted(8, 128).pageStep(), 40);
    EXPECT_EQ(RollScale{}.scrollMaximum(20000), 0);
}

} // namespace
} // namespace qw
