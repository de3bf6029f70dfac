/*
 * Tests the packed decimal routines: storing a double, text or scaled integer into a fixed byte
 * layout, reading it back as text, double or integer units, and the text helpers that parse and
 * round decimal strings. The layout is a sign nibble followed by digit nibbles, as the layout
 * tests pin down byte by byte. The route tests run each fast route beside its text route over
 * random and edge-case inputs. They require equal results, equal bytes and bit-identical doubles,
 * so any change to one route must be mirrored in the other.
 */
#include "platform/values/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/values/decimal_text.h"

namespace platform {
namespace {

// Stores into a zeroed 16-byte buffer, which holds every shape used here, then reads the value
// back as text; the store result is handed out only when asked for, and a failed read is reported
// by the expectation while the text is still returned.
std::string StoreAndRead(double value, int digits, int places, StoreResult* result = nullptr) {
  uint8_t bytes[16] = {};
  StoreResult r = DecimalFromDouble(value, bytes, digits, places);
  if (result) *result = r;
  std::string text;
  EXPECT_TRUE(DecimalToText(bytes, digits, places, text));
  return text;
}

struct RoundCase {
  double value;
  int digits;
  int places;
  const char* expected;
};

class DecimalRounding : public ::testing::TestWithParam<RoundCase> {};

// Each double is taken to 15 significant digits before rounding half away from zero: 10.005 is
// stored a hair below 10.005, yet reads 10.0050000000000 and becomes 10.01; -2.5 becomes -3, and
// -0.001 rounds to a zero that shows no sign.
TEST_P(DecimalRounding, StoresHalfAwayFromZeroAfter15Digits) {
  const RoundCase& c = GetParam();
  StoreResult r;
  EXPECT_EQ(StoreAndRead(c.value, c.digits, c.places, &r), c.expected) << c.value;
  EXPECT_EQ(r, kStoreOk);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalRounding,
    ::testing::Values(RoundCase{10.005, 7, 2, "10.01"}, RoundCase{-10.005, 7, 2, "-10.01"},
                      RoundCase{10.004999, 7, 2, "10.00"}, RoundCase{1.0 / 3.0, 7, 2, "0.33"},
                      RoundCase{2.0 / 3.0, 7, 2, "0.67"}, RoundCase{0.125, 5, 2, "0.13"},
                      RoundCase{-0.001, 7, 2, "0.00"}, RoundCase{99999.994, 7, 2, "99999.99"},
                      RoundCase{1.15, 5, 1, "1.2"}, RoundCase{5551234567.0, 11, 0, "5551234567"},
                      RoundCase{0.5, 5, 0, "1"}, RoundCase{-2.5, 5, 0, "-3"}, RoundCase{12345, 6, 0, "12345"},
                      RoundCase{0.0, 7, 2, "0.00"}));

TEST(Decimal, LayoutSignNibbleAndDigits) {
  uint8_t bytes[4] = {};
  // Seven digits plus the sign nibble make 8 nibbles, or 4 bytes; six digits make 7 nibbles, still
  // 4 bytes with one spare nibble.
  ASSERT_EQ(DecimalSize(7), 4u);
  ASSERT_EQ(DecimalSize(6), 4u);
  ASSERT_EQ(DecimalFromText("-123.45", bytes, 7, 2), kStoreOk);
  // sign F, then digits 0012345
  EXPECT_EQ(bytes[0], 0xF0);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 0x23);
  EXPECT_EQ(bytes[3], 0x45);
  ASSERT_EQ(DecimalFromText("123.45", bytes, 7, 2), kStoreOk);
  EXPECT_EQ(bytes[0], 0x00);
}

// Only nibble value 0 means positive on reading, so D as well as F gives a negative value.
TEST(Decimal, AnyNonZeroSignNibbleReadsNegative) {
  uint8_t bytes[4] = {0xD0, 0x01, 0x23, 0x45};
  std::string text;
  ASSERT_TRUE(DecimalToText(bytes, 7, 2, text));
  EXPECT_EQ(text, "-123.45");
  EXPECT_DOUBLE_EQ(DecimalToDouble(bytes, 7, 2), -123.45);
}

TEST(Decimal, InvalidDigitNibbleIsReported) {
  // The low nibble A of byte 1 is not a decimal digit, so the text read fails and the double read
  // gives 0.
  uint8_t bytes[4] = {0x00, 0x0A, 0x23, 0x45};
  std::string text;
  EXPECT_FALSE(DecimalToText(bytes, 7, 2, text));
  EXPECT_EQ(DecimalToDouble(bytes, 7, 2), 0.0);
}

TEST(Decimal, OverflowClampsAndReports) {
  StoreResult r;
  // A (7,2) shape holds at most five integer digits, so 123456.78 clamps to the largest magnitude
  // of the same sign.
  EXPECT_EQ(StoreAndRead(123456.78, 7, 2, &r), "99999.99");
  EXPECT_EQ(r, kStoreClamped);
  EXPECT_EQ(StoreAndRead(-100000, 7, 2, &r), "-99999.99");
  EXPECT_EQ(r, kStoreClamped);
  // Rounding up into an extra digit is overflow too.
  EXPECT_EQ(StoreAndRead(99999.995, 7, 2, &r), "99999.99");
  EXPECT_EQ(r, kStoreClamped);
  // Even digit counts keep the spare nibble at 0.
  EXPECT_EQ(StoreAndRead(1e9, 6, 0, &r), "999999");
  EXPECT_EQ(r, kStoreClamped);
}

TEST(Decimal, NanStoresZeroAsInvalid) {
  StoreResult r;
  // NaN writes zero and reports invalid instead of clamping.
  EXPECT_EQ(StoreAndRead(std::nan(""), 7, 2, &r), "0.00");
  EXPECT_EQ(r, kStoreInvalid);
}

TEST(DecimalText, ParseAndRound) {
  std::string out;
  // Parsing trims spaces, drops trailing fraction zeros, expands an exponent and adds a leading
  // zero before a bare point; trailing letters, a lone sign and an exponent too large to expand
  // are refused.
  ASSERT_TRUE(ParseDecimalText("  -12.500 ", out));
  EXPECT_EQ(out, "-12.5");
  ASSERT_TRUE(ParseDecimalText("1.5e3", out));
  EXPECT_EQ(out, "1500");
  ASSERT_TRUE(ParseDecimalText(".25", out));
  EXPECT_EQ(out, "0.25");
  EXPECT_FALSE(ParseDecimalText("12a", out));
  EXPECT_FALSE(ParseDecimalText("-", out));
  EXPECT_FALSE(ParseDecimalText("1e99999", out));
  // The carry from 9.995 grows the integer part to two digits; a negative value that rounds to
  // zero loses its sign; leading zeros go; IntegerDigits ignores the sign and counts a lone zero
  // integer part as none.
  EXPECT_EQ(RoundDecimalText("9.995", 2), "10.00");
  EXPECT_EQ(RoundDecimalText("-0.004", 2), "0.00");
  EXPECT_EQ(RoundDecimalText("007", 0), "7");
  EXPECT_EQ(IntegerDigits("-123.4"), 3);
  EXPECT_EQ(IntegerDigits("0.4"), 0);
}

// The integer routes must store and read exactly what the text routes do.
// Values are drawn where the routes could part: amounts of cents and their
// sums, quotients (averages), values a few ulps around half units, large
// magnitudes near a shape's limit, and ones far past it.
struct Shape {
  int digits;
  int places;
};
// Odd and even digit counts, zero places, places equal to digits, and counts of 19 and 31 digits,
// which no 64-bit integer holds in full.
const Shape kShapes[] = {{7, 2}, {15, 2}, {5, 0}, {6, 0}, {11, 0}, {9, 4}, {18, 3}, {19, 2}, {31, 2}, {4, 4}};

// Returns 10 values for each of 400 draws plus 17 fixed ones; the unit is one step of the last
// kept place, so for places 0 and a = 3.7 the half is 3.5.
std::vector<double> AwkwardDoubles(std::mt19937_64& rng, int places) {
  std::vector<double> out;
  // Whole cents up to plus or minus 999999.99 once divided by 100.
  std::uniform_int_distribution<long long> cents(-99999999, 99999999);
  std::uniform_int_distribution<int> small(1, 97);
  const double unit = std::pow(10.0, -places);
  for (int i = 0; i < 400; ++i) {
    const double a = cents(rng) / 100.0, b = cents(rng) / 100.0;
    out.push_back(a);
    out.push_back(a + b);
    // Divisors from 1 to 97 give repeating fractions such as averages produce.
    out.push_back((a + b) / small(rng));
    out.push_back(a * small(rng));
    // Half a unit, and a few ulps either side of it.
    const double half = (std::floor(a / unit) + 0.5) * unit;
    out.push_back(half);
    // Each nextafter moves one representable double up or down from the half.
    out.push_back(std::nextafter(half, 1e300));
    out.push_back(std::nextafter(half, -1e300));
    out.push_back(std::nextafter(std::nextafter(half, 1e300), 1e300));
    out.push_back(a * 1e6 + b);     // up to ~1e12
    out.push_back((a + b) * 1e11);  // past 15 digits
  }
  for (double v : {0.0, -0.0, 1e-300, -1e-300, 9999999999999.99, -9999999999999.99, 9999999999999.995, 1e15,
                   -1e15 + 1, 999999999999999.0, 123456789012345678.0, 1e300, 0.5, -0.5, 2.5, 0.005, 0.015})
    out.push_back(v);
  return out;
}

TEST(DecimalRoutes, StoringADoubleAgreesWithTheTextRoute) {
  // A fixed seed keeps a failing value reproducible.
  std::mt19937_64 rng(20261212);
  long long compared = 0;
  for (const Shape& shape : kShapes) {
    for (double v : AwkwardDoubles(rng, shape.places)) {
      uint8_t fast[16], text[16];
      // Both buffers start from the same filler, and all 16 bytes are compared, so the routes must
      // agree on the bytes they leave untouched as well as on those they write.
      std::memset(fast, 0x5A, sizeof fast);
      std::memset(text, 0x5A, sizeof text);
      const StoreResult rf = DecimalFromDouble(v, fast, shape.digits, shape.places);
      const StoreResult rt = DecimalFromDoubleByText(v, text, shape.digits, shape.places);
      ASSERT_EQ(rf, rt) << v << " in (" << shape.digits << "," << shape.places << ")";
      ASSERT_EQ(std::memcmp(fast, text, sizeof fast), 0) << v << " in (" << shape.digits << "," << shape.places << ")";
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

TEST(DecimalRoutes, ReadingADoubleAgreesWithTheTextRoute) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> nibble(0, 9);
  // Values 0 and 3 both leave the sign nibble 0, so half the cases are positive; 1 and 2 give sign
  // nibbles F and D.
  std::uniform_int_distribution<int> sign(0, 3);
  for (const Shape& shape : kShapes) {
    const uint32_t size = DecimalSize(shape.digits);
    for (int i = 0; i < 2000; ++i) {
      uint8_t bytes[16] = {};
      // Mostly short values (leading zeros), some using every digit.
      const int used = i % 4 == 0 ? static_cast<int>(size) * 2 - 1 : 1 + i % 9;
      // Nibble n lives in byte n/2, the high half when n is even; nibble 0 is the sign, so the
      // loop stops at 1 and fills from the least significant digit upwards.
      for (int n = static_cast<int>(size) * 2 - 1; n >= 1 && n >= static_cast<int>(size) * 2 - used; --n) {
        const uint8_t d = static_cast<uint8_t>(nibble(rng));
        bytes[n / 2] = n % 2 == 0 ? static_cast<uint8_t>((bytes[n / 2] & 0x0F) | (d << 4))
                                  : static_cast<uint8_t>((bytes[n / 2] & 0xF0) | d);
      }
      const int s = sign(rng);
      bytes[0] = static_cast<uint8_t>((bytes[0] & 0x0F) | (s == 0 ? 0 : s == 1 ? 0xF0 : s == 2 ? 0xD0 : 0));
      const double fast = DecimalToDouble(bytes, shape.digits, shape.places);
      const double text = DecimalToDoubleByText(bytes, shape.digits, shape.places);
      // Comparing the raw bytes of the doubles demands identical bit patterns, so even a negative
      // zero against a positive zero fails.
      ASSERT_EQ(std::memcmp(&fast, &text, sizeof fast), 0) << fast << " / " << text;
    }
  }
}

// Packed bytes read as a scaled integer say what their text says, and a
// byte with a nibble above 9 anywhere is refused as the text refuses it.
TEST(DecimalRoutes, UnitsReadAsTheirTextSays) {
  std::mt19937_64 rng(31);
  for (const Shape& shape : kShapes) {
    const uint32_t size = DecimalSize(shape.digits);
    for (int i = 0; i < 3000; ++i) {
      uint8_t bytes[16] = {};
      for (uint32_t b = 0; b < size; ++b) {
        bytes[b] = static_cast<uint8_t>(rng());
        // Mostly digits (any sign nibble); one value in four keeps the noise.
        if (i % 4 != 0) bytes[b] = static_cast<uint8_t>(((b == 0 ? bytes[b] >> 4 : (bytes[b] >> 4) % 10) << 4) |
                                                        (bytes[b] & 0x0F) % 10);
        // Zeroing all but the last two bytes on every third value yields short values with a zero
        // sign.
        if (i % 3 == 0 && b + 2 < size) bytes[b] = 0;  // short values
      }
      std::string text;
      const bool readable = DecimalToText(bytes, shape.digits, shape.places, text);
      long long units = 0;
      const bool read = DecimalToUnits(bytes, shape.digits, shape.places, &units);
      if (!readable) {
        EXPECT_FALSE(read);
        continue;
      }
      if (size * 2 - 1 > 18) continue;  // more digit nibbles than 64 bits hold: may be refused
      ASSERT_TRUE(read) << text;
      // Rebuilds text from units: for units -5 at two places, "5" is padded to "005", becomes
      // "0.05", then "-0.05"; a zero read as units carries no minus, so its text must show none
      // either.
      std::string digits = std::to_string(units < 0 ? -units : units);
      if (shape.places > 0) {
        if (digits.size() <= static_cast<size_t>(shape.places))
          digits.insert(0, static_cast<size_t>(shape.places) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(shape.places), ".");
      }
      EXPECT_EQ((units < 0 ? "-" : "") + digits, text);
    }
  }
}

// Bytes are canonical exactly when storing their own value writes them
// back, and read as units what their text says: random bytes of every
// size, mostly digits, any sign nibble, zeros.
TEST(DecimalRoutes, CanonicalBytesAreWhatStoringTheirValueWrites) {
  std::mt19937_64 rng(37);
  for (int digits = 1; digits <= kMaxDecimalDigits; ++digits) {
    const uint32_t size = DecimalSize(digits);
    for (int i = 0; i < 400; ++i) {
      uint8_t bytes[16] = {}, stored[16] = {};
      for (uint32_t b = 0; b < size; ++b) {
        bytes[b] = static_cast<uint8_t>(rng());
        // The sign nibble of byte 0 is set afterwards; every fifth value clears all low nibbles
        // and every seventh leaves only byte 0 set.
        if (i % 4 != 0) bytes[b] = static_cast<uint8_t>(((bytes[b] >> 4) % 10) << 4 | (bytes[b] & 0x0F) % 10);
        if (i % 5 == 0) bytes[b] &= 0xF0;
        if (i % 7 == 0 && b > 0) bytes[b] = 0;
      }
      if (i % 4 != 0) bytes[0] = static_cast<uint8_t>((i % 3 == 0 ? kNegativeSignNibble : 0) << 4 | (bytes[0] & 0x0F));
      std::string text;
      // Readability decides whether the units must be refused; the same flag is later narrowed to
      // canonicity.
      bool expected = DecimalToText(bytes, digits, 0, text);
      long long units = 0;
      const bool read = DecimalToUnits(bytes, digits, 0, &units);
      if (!expected) {
        EXPECT_FALSE(read) << digits << " digits";
      }
      if (expected && size * 2 - 1 <= 18) {
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(std::to_string(units), text) << digits << " digits";
      }
      if (expected) {
        // Canonical bytes are those that storing their own text writes back exactly; unreadable
        // bytes never are. Only the shape's size is compared, since storing writes no more.
        DecimalFromText(text, stored, digits, 0);
        expected = std::memcmp(stored, bytes, size) == 0;
      }
      ASSERT_EQ(DecimalIsCanonical(bytes, digits), expected) << digits << " digits, text " << text;
    }
  }
}

// Each case is a scaled integer, units with from_places places, stored into a digits and places
// shape: 125 at two places is 1.25 and becomes 1.3 at one place; -99999995 at three places rounds
// to -100000.00 and clamps; 1 at four places in a four-digit shape has no integer digit to hold
// it.
TEST(DecimalRoutes, UnitsStoreAsTheirTextWould) {
  struct Case {
    long long units;
    int from_places;
    int digits, places;
  };
  const Case cases[] = {{1250, 2, 7, 2},           {-1250, 2, 7, 1},         {125, 2, 7, 1},
                        {-125, 2, 7, 1},           {124, 2, 7, 1},           {-4, 3, 7, 2},
                        {9999999, 2, 7, 2},        {10000000, 2, 7, 2},      {-99999995, 3, 7, 2},
                        {5, 0, 9, 4},              {999999, 0, 6, 0},        {1000000, 0, 6, 0},
                        {123, 0, 31, 2},           {-9223372036854775807 - 1, 0, 31, 0},
                        {9223372036854775807, 19, 7, 2}, {9223372036854775807, 0, 15, 2},
                        {1, 0, 4, 4},              {0, 5, 7, 2}};
  for (const Case& c : cases) {
    uint8_t fast[16] = {}, text[16] = {};
    // The value's exact text.
    const bool negative = c.units < 0;
    // Building the text from to_string and erasing the minus sign avoids negating, so the smallest
    // 64-bit value needs no special case.
    std::string digits = std::to_string(c.units);
    if (negative) digits.erase(0, 1);
    if (c.from_places > 0) {
      // For -4 at three places: "4" is padded to "0004", then becomes "0.004", and after the sign
      // "-0.004".
      if (digits.size() <= static_cast<size_t>(c.from_places)) digits.insert(0, c.from_places + 1 - digits.size(), '0');
      digits.insert(digits.size() - c.from_places, ".");
    }
    const std::string plain = (negative ? "-" : "") + digits;
    // The result codes must match, and then all 16 bytes, including the zeros beyond the shape.
    EXPECT_EQ(DecimalFromUnits(c.units, c.from_places, fast, c.digits, c.places),
              DecimalFromText(plain, text, c.digits, c.places))
        << plain;
    EXPECT_EQ(std::memcmp(fast, text, sizeof fast), 0) << plain << " in (" << c.digits << "," << c.places << ")";
  }
}

}  // namespace
}  // namespace platform
