#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decimal numbers as plain text: an optional '-', one or more digits, and
// optionally '.' followed by digits ("-12.50", "0", "3.125"). This is the
// exact form in which packed decimals, pictures and copies between types
// exchange values, so that no binary rounding creeps in.

// The double taken to 15 significant digits, written without exponent
// ("10.005" for 10.005, "-0.1" for -0.1, "0" for 0). False for NaN and
// infinities.
bool DoubleToDecimalText(double value, std::string& out);

// Parses "[blanks][+|-]digits[.digits][e[+|-]digits][blanks]" (leading and
// trailing blanks allowed, at least one digit) into the plain form above,
// exponent applied. False when the text is not such a number.
bool ParseDecimalText(std::string_view text, std::string& out);

// Rounds a plain decimal text to `places` decimals, half away from zero: a
// first dropped digit of 5 or more raises the magnitude by one unit of the
// last kept place. The result has exactly `places` decimals (no point when
// 0), no superfluous leading zeros, and no sign when it is zero.
std::string RoundDecimalText(std::string_view plain, int places);

// Number of digits before the point in a plain decimal text (0 for "0.5").
int IntegerDigits(std::string_view plain);

}  // namespace platform
