#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

/// Nearest whole number, a half going to the even neighbour; saturates at the int64 range.
int64_t roundHalfEven(double value);

/// Decimal text with a blank before a number that is not negative (" 150", "-3").
std::string formatNumber(int64_t value);

/// Reads a typed answer as a number: blanks, tabs and line feeds anywhere are
/// skipped; a sign, digits, a decimal point, an exponent, or &H / &O whole
/// numbers; reading stops at the first character that cannot continue it.
/// An answer that does not begin with a number gives 0.
double answerValue(std::string_view answer);

/// answerValue rounded half to even and limited to the signed 32-bit range.
int32_t answerToNumber(std::string_view answer);

} // namespace qw
