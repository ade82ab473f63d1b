/*
 * Checks that SinkThread passes pushed blocks to its callback unchanged and in order, and that a
 * callback returning false ends the work: push then fails, and so does finish.
 */
#include "render/SinkThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qw {
namespace {

TEST(SinkThread, HandsOverEveryBlockInOrder)
{
    std::vector<float> got;
    int calls = 0;
    {
        SinkThread thread(
            [&](const float* s, int frames) {
                got.insert(got.end(), s, s + 2 * frames);
                ++calls;
                return true;
            },
            2);
        for (int i = 0; i < 100; ++i) {
            const float block[] = {float(i), -float(i), float(i), -float(i)};
            ASSERT_TRUE(thread.push(block, i % 2 + 1));
        }
        EXPECT_TRUE(thread.finish());
        EXPECT_TRUE(thread.finish()) << "a second finish changes nothing";
    }
    EXPECT_EQ(calls, 100);
    // Blocks of 1 and 2 frames alternate: 50 x 1 + 50 x 2 = 150 frames of two floats.
    ASSERT_EQ(got.size(), 2u * 150);
    std::size_t at = 0;
    for (int i = 0; i < 100; ++i) {
        for (int f = 0; f < i % 2 + 1; ++f, at += 2) {
            EXPECT_EQ(got[at], float(i));
            EXPECT_EQ(got[at + 1], -float(i));
        }
    }
}

TEST(SinkThread, ARefusedBlockStopsTheRest)
{
    std::atomic<int> calls = 0;
    SinkThread thread([&](const float*, int) { return ++calls < 3; }, 1);
    const float block[] = {0, 0};
    bool refused = false;
    // Some pushes may still succeed before the refusal is known, so it tries again up to 1000
    // times.
    for (int i = 0; i < 1000 && !refused; ++i) {
        refused = !thread.push(block, 1);
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(thread.finish());
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace qw
