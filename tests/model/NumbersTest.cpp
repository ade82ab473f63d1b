#include "model/Numbers.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

TEST(Numbers, RoundsHalfToEven)
{
    const struct {
        double in;
        int64_t out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {-0.4, 0}, {7.0, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
    }
}

TEST(Numbers, WritesTheSignBlank)
{
    EXPECT_EQ(formatNumber(150), " 150");
    EXPECT_EQ(formatNumber(0), " 0");
    EXPECT_EQ(formatNumber(-3), "-3");
}

TEST(Numbers, ReadsTypedAnswers)
{
    const struct {
        const char* in;
        int32_t out;
    } cases[] = {
        {"12", 12},      {"-12", -12},   {"abc", 0},      {"", 0},         {"2.5", 2},     {"3.5", 4},
        {"-2.5", -2},    {"1 2", 12},    {"7 apples", 7}, {"&H0C", 12},    {"&h0c", 12},   {"&O17", 15},
        {" \t-\n4", -4}, {"1e2", 100},   {"1E+1", 10},    {"2e", 2},       {"+5", 5},      {".", 0},
        {"-", 0},        {".5", 0},      {"1.5e1x", 15},  {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1}, {"&H", 0},  {"&X12", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerToNumber(c.in), c.out) << '"' << c.in << '"';
    }
}

} // namespace
} // namespace qw
