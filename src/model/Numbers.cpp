/*
 * Turns typed answers into numbers and numbers into text. An answer loses its blanks, is read as
 * hexadecimal, octal or decimal up to the first character that does not fit, and is then rounded
 * half to even and clamped to 32 bits. Text without a number gives 0 rather than an error.
 */
#include "model/Numbers.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace qw {

int64_t roundHalfEven(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // nearbyint rounds in the current mode, which is round-to-nearest-even
    // unless someone changed it; make sure of it without touching the caller's mode.
    const int oldMode = std::fegetround();
    if (oldMode != FE_TONEAREST) {
        std::fesetround(FE_TONEAREST);
    }
    const double r = std::nearbyint(value);
    if (oldMode != FE_TONEAREST) {
        std::fesetround(oldMode);
    }
    constexpr double kMax = 9223372036854774784.0; // largest double below 2^63
    // Casting a double outside the int64_t range is undefined, so both ends, infinities included,
    // are caught before the cast.
    if (r >= kMax) {
        return std::numeric_limits<int64_t>::max();
    }
    if (r <= -kMax) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(r);
}

// A space stands where the minus sign would: 50 gives " 50", -50 gives "-50".
std::string formatNumber(int64_t value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits from `pos` until one does not belong to the radix: "&O18" gives 1. Summing in a
// double keeps long input from wrapping round, and &HFFFF is 65535, not -1.
double radixValue(const std::string& s, size_t pos, int radix)
{
    double v = 0;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        int d = -1;
        if (isDigit(c)) {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0 || d >= radix) {
            break;
        }
        v = v * radix + d;
    }
    return v;
}

} // namespace

double answerValue(std::string_view answer)
{
    std::string s;
    s.reserve(answer.size());
    // Blanks go even between digits, so "1 000" reads as 1000.
    for (char c : answer) {
        if (c != ' ' && c != '\t' && c != '\n') {
            s.push_back(c);
        }
    }
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') {
            return radixValue(s, 2, 16);
        }
        if (s[1] == 'O' || s[1] == 'o') {
            return radixValue(s, 2, 8);
        }
        return 0;
    }
    // Take the longest prefix of the form [sign] digits [. digits] [E [sign] digits].
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    const size_t digitsStart = i;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
        }
    }
    // No digit on either side of the point: an empty answer, "-" or "." ends here, while ".5" and
    // "5." go on.
    if (i == digitsStart || (i == digitsStart + 1 && s[digitsStart] == '.')) {
        return 0;
    }
    size_t end = i;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        // The exponent counts only when a digit follows: "1e3" is 1000, but "2e" and "2e+" stay 2.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) {
                ++j;
            }
            end = j;
        }
    }
    // Only the checked prefix reaches strtod, which would otherwise also accept forms such as
    // "0x10" or "inf".
    const std::string number = s.substr(0, end);
    // The decimal point is always '.', whatever the user's locale says (the
    // window toolkit sets the locale from the environment at start-up).
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return cLocale != static_cast<locale_t>(nullptr) ? strtod_l(number.c_str(), nullptr, cLocale)
                                                     : std::strtod(number.c_str(), nullptr);
}

int32_t answerToNumber(std::string_view answer)
{
    // Rounding comes before the clamp: "2.5" gives 2, "3.5" gives 4 and "1e10" gives 2147483647.
    const int64_t r = roundHalfEven(answerValue(answer));
    if (r > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (r < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(r);
}

} // namespace qw
