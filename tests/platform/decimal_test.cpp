#include "platform/values/decimal.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "platform/values/decimal_text.h"

namespace platform {
namespace {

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

TEST(Decimal, AnyNonZeroSignNibbleReadsNegative) {
  uint8_t bytes[4] = {0xD0, 0x01, 0x23, 0x45};
  std::string text;
  ASSERT_TRUE(DecimalToText(bytes, 7, 2, text));
  EXPECT_EQ(text, "-123.45");
  EXPECT_DOUBLE_EQ(DecimalToDouble(bytes, 7, 2), -123.45);
}

TEST(Decimal, InvalidDigitNibbleIsReported) {
  uint8_t bytes[4] = {0x00, 0x0A, 0x23, 0x45};
  std::string text;
  EXPECT_FALSE(DecimalToText(bytes, 7, 2, text));
  EXPECT_EQ(DecimalToDouble(bytes, 7, 2), 0.0);
}

TEST(Decimal, OverflowClampsAndReports) {
  StoreResult r;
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
  EXPECT_EQ(StoreAndRead(std::nan(""), 7, 2, &r), "0.00");
  EXPECT_EQ(r, kStoreInvalid);
}

TEST(DecimalText, ParseAndRound) {
  std::string out;
  ASSERT_TRUE(ParseDecimalText("  -12.500 ", out));
  EXPECT_EQ(out, "-12.5");
  ASSERT_TRUE(ParseDecimalText("1.5e3", out));
  EXPECT_EQ(out, "1500");
  ASSERT_TRUE(ParseDecimalText(".25", out));
  EXPECT_EQ(out, "0.25");
  EXPECT_FALSE(ParseDecimalText("12a", out));
  EXPECT_FALSE(ParseDecimalText("-", out));
  EXPECT_FALSE(ParseDecimalText("1e99999", out));
  EXPECT_EQ(RoundDecimalText("9.995", 2), "10.00");
  EXPECT_EQ(RoundDecimalText("-0.004", 2), "0.00");
  EXPECT_EQ(RoundDecimalText("007", 0), "7");
  EXPECT_EQ(IntegerDigits("-123.4"), 3);
  EXPECT_EQ(IntegerDigits("0.4"), 0);
}

}  // namespace
}  // namespace platform
