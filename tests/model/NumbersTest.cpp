/*
 * Checks the rounding, writing and reading of numbers with tables of inputs and expected results.
 * Reading typed text rounds halves to even as well, so 2.5 gives 2 and 3.5 gives 4. Only the
 * locale test touches state outside itself: it changes the process-wide LC_NUMERIC and sets it
 * back at the end.
 */
#include "model/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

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
    // Blanks drop out even between digits, reading stops at the first character that does not fit,
    // and text without a number gives 0. A complete exponent counts and an unfinished one does
    // not: 1e2 is 100, but 2e is 2. Values past 32 bits stop at the nearer limit.
    const struct {
        const char* in;
        int32_t out;
    } cases[] = {
        {"12", 12},
        {"-12", -12},
        {"abc", 0},
        {"", 0},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"1 2", 12},
        {"7 apples", 7},
        {"&H0C", 12},
        {"&h0c", 12},
        {"&O17", 15},
        {" \t-\n4", -4},
        {"1e2", 100},
        {"1E+1", 10},
        {"2e", 2},
        {"+5", 5},
        {".", 0},
        {"-", 0},
        {".5", 0},
        {"1.5e1x", 15},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"&H", 0},
        {"&X12", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerToNumber(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(Numbers, ReadsTheDecimalPointWhateverTheLocale)
{
    // The window toolkit takes the locale from the environment; a German or
    // French one writes decimals with a comma.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            found = name;
            break;
        }
    }
    // A failed setlocale leaves the locale as it was, so there is nothing to set back before
    // skipping.
    if (found == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // Reading that stopped at the point would give 3, 0 and 1 for these three inputs.
    EXPECT_EQ(answerToNumber("3.5"), 4) << found;
    EXPECT_EQ(answerToNumber("0.6"), 1) << found;
    EXPECT_EQ(answerToNumber("1.5e1"), 15) << found;
    std::setlocale(LC_NUMERIC, before.c_str());
}

} // namespace
} // namespace qw
