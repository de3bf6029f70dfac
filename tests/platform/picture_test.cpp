/*
 * Checks FormatPicture, which renders a value through a picture string. The forms are "n"/"N"
 * numbers with a width, an optional leading 0, "-" and ".decimals"; "s" strings; "d1"/"d2" dates;
 * and "P…P" patterns in which each "#" takes a digit. Numeric results match PictureWidth in
 * length, values that do not fit become a row of "#", and unknown pictures give kPictureInvalid
 * with empty output. It also checks that FormatPicture agrees with FormatPictureByText, that a
 * Picture from ParsePicture formats as its text does, and the day numbers of DateFromYmd and
 * DateToYmd.
 */
#include "platform/values/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "platform/values/date.h"

namespace platform {
namespace {

struct PicCase {
  const char* value;  // stored into a DECIMAL(13,2)
  const char* picture;
  const char* expected;
};

class NumberPictures : public ::testing::TestWithParam<PicCase> {};

TEST_P(NumberPictures, Format) {
  const PicCase& c = GetParam();
  uint8_t d[7];
  VarRef ref = VarRef::Decimal(d, 13, 2);
  ASSERT_EQ(ref.SetText(c.value), kStoreOk);
  std::string out;
  ASSERT_EQ(FormatPicture(ref, c.picture, out), kPictureOk);
  EXPECT_EQ(out, c.expected) << c.value << " " << c.picture;
  EXPECT_EQ(static_cast<int>(out.size()), PictureWidth(c.picture));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberPictures,
    ::testing::Values(PicCase{"42", "n05", "00042"}, PicCase{"42", "n04", "0042"}, PicCase{"7", "n5", "    7"},
                      PicCase{"1234", "N5", " 1234"}, PicCase{"12345", "N5", "12345"}, PicCase{"123456", "N5", "#####"},
                      PicCase{"123456", "n6", "123456"}, PicCase{"12", "N3", " 12"},
                      PicCase{"1234.5", "n7.2", "1234.50"}, PicCase{"99999.99", "n7.2", "#######"},
                      PicCase{"1234.5", "N7.2", "1234.50"}, PicCase{"12345", "N7.2", "#######"}, PicCase{"123.45", "N7.2", " 123.45"},
                      PicCase{"99999.99", "n9.2", " 99999.99"}, PicCase{"1234567.89", "N12.2", "  1234567.89"},
                      PicCase{"1234.56", "n10.2", "   1234.56"}, PicCase{"-1234.56", "n-10.2", "  -1234.56"},
                      PicCase{"-12.34", "n10.2", "    -12.34"}, PicCase{"0", "n5.2", " 0.00"},
                      PicCase{"0.005", "n5.2", " 0.01"}, PicCase{"-0.004", "n5.2", " 0.00"},
                      PicCase{"-42", "n05", "-0042"}, PicCase{"-1234", "n04", "####"},
                      PicCase{"123456", "N7", " 123456"}, PicCase{"5551234567", "P(###) ###-####P", "(555) 123-4567"},
                      PicCase{"1234567", "P(###) ###-####P", "(000) 123-4567"},
                      PicCase{"55512345678", "P(###) ###-####P", "##############"},
                      PicCase{"-5", "P(###) ###-####P", "##############"}));

TEST(Pictures, RealsRoundForDisplay) {
  // 2/3 rounds to 0.67, and a real too large for the width, or a NaN, is shown as hashes.
  double r = 2.0 / 3.0;
  std::string out;
  ASSERT_EQ(FormatPicture(VarRef::Real(&r), "n5.2", out), kPictureOk);
  EXPECT_EQ(out, " 0.67");
  r = 1e20;
  FormatPicture(VarRef::Real(&r), "n5.2", out);
  EXPECT_EQ(out, "#####");
  r = std::nan("");
  FormatPicture(VarRef::Real(&r), "n5.2", out);
  EXPECT_EQ(out, "#####");
}

TEST(Pictures, InvalidDecimalShowsHashes) {
  // A decimal with invalid stored bytes still formats successfully, as hashes across the width.
  uint8_t d[4] = {0x00, 0x0F, 0x00, 0x00};
  std::string out;
  ASSERT_EQ(FormatPicture(VarRef::Decimal(d, 7, 2), "n7.2", out), kPictureOk);
  EXPECT_EQ(out, "#######");
}

TEST(Pictures, Strings) {
  char s[10];
  VarRef ref = VarRef::String(s, 10);
  ref.SetText("Widget");
  std::string out;
  // "s" cuts to the width or pads with blanks, and a number is shown as its text, left-aligned.
  ASSERT_EQ(FormatPicture(ref, "s2", out), kPictureOk);
  EXPECT_EQ(out, "Wi");
  ASSERT_EQ(FormatPicture(ref, "s12", out), kPictureOk);
  EXPECT_EQ(out, "Widget      ");
  int32_t n = 5;
  ASSERT_EQ(FormatPicture(VarRef::Long(&n), "s3", out), kPictureOk);
  EXPECT_EQ(out, "5  ");
}

TEST(Pictures, Dates) {
  int32_t day = DateFromYmd(2002, 3, 7);
  std::string out;
  // d1 gives month/day/two-digit year and d2 uses four digits. 1801-01-01 and 9999-12-31 are the
  // ends of the day range checked below. Day 0 shows blanks the full width, and a negative day
  // shows hashes.
  ASSERT_EQ(FormatPicture(VarRef::Long(&day), "d1", out), kPictureOk);
  EXPECT_EQ(out, "03/07/02");
  ASSERT_EQ(FormatPicture(VarRef::Long(&day), "d2", out), kPictureOk);
  EXPECT_EQ(out, "03/07/2002");
  for (const auto& [ymd, d1, d2] : {std::tuple{DateFromYmd(1801, 1, 1), "01/01/01", "01/01/1801"},
                                    std::tuple{DateFromYmd(9999, 12, 31), "12/31/99", "12/31/9999"},
                                    std::tuple{DateFromYmd(2000, 10, 9), "10/09/00", "10/09/2000"}}) {
    day = ymd;
    FormatPicture(VarRef::Long(&day), "d1", out);
    EXPECT_EQ(out, d1);
    FormatPicture(VarRef::Long(&day), "d2", out);
    EXPECT_EQ(out, d2);
  }
  day = 0;
  FormatPicture(VarRef::Long(&day), "d1", out);
  EXPECT_EQ(out, "        ");
  day = -3;
  FormatPicture(VarRef::Long(&day), "d1", out);
  EXPECT_EQ(out, "########");
}

TEST(Pictures, UnknownPicturesAreRefused) {
  int32_t n = 1;
  std::string out = "x";
  // Refused forms include an empty picture, an unknown letter, a width missing, a dot without
  // decimals, "n5.5", zero width, "d9", a pattern without its closing P, "n1000" and trailing
  // characters. The output is emptied even though it held "x".
  for (const char* bad : {"", "x5", "n", "n5.", "n5.5", "s0", "d9", "P###", "n1000", "n5x"}) {
    EXPECT_EQ(FormatPicture(VarRef::Long(&n), bad, out), kPictureInvalid) << bad;
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(PictureWidth(bad), -1) << bad;
  }
}

// Values in other types and places than the picture shows: integers get
// decimals, wider decimals round half away from zero.
TEST(Pictures, IntegersAndWiderDecimals) {
  std::string out;
  int16_t qty = -7;
  // A SHORT gains the picture's two decimals, and an ULONG above the signed 32-bit range prints in
  // full. With n30.20 the result is still the full 30-wide row of hashes.
  ASSERT_EQ(FormatPicture(VarRef::Short(&qty), "n7.2", out), kPictureOk);
  EXPECT_EQ(out, "  -7.00");
  uint32_t big = 4000000000u;
  FormatPicture(VarRef::Ulong(&big), "N13", out);
  EXPECT_EQ(out, "   4000000000");
  FormatPicture(VarRef::Ulong(&big), "n30.20", out);  // 10^20 units: past any integer
  EXPECT_EQ(out, "##############################");
  uint8_t d[5];
  const VarRef wide = VarRef::Decimal(d, 9, 4);
  struct Case {
    const char* value;
    const char* picture;
    const char* expected;
  };
  // 9.9995 rounds to 10.000, which still fits n6.3, but 99.9995 becomes 100.000, seven characters,
  // hence hashes. In P###P, -0.5 rounds to -1 and is refused as negative, -0.4 rounds to 0 and
  // gives "000", and 12.5 rounds up to 13.
  for (const Case& c : {Case{"1.2345", "n7.3", "  1.235"}, Case{"-1.2345", "n7.3", " -1.235"},
                        Case{"1.2344", "n7.3", "  1.234"}, Case{"-0.0004", "n6.3", " 0.000"},
                        Case{"9.9995", "n6.3", "10.000"}, Case{"99.9995", "n6.3", "######"},
                        Case{"-0.5", "P###P", "###"}, Case{"-0.4", "P###P", "000"},
                        Case{"12.5", "P###P", "013"}}) {
    ASSERT_EQ(wide.SetText(c.value), kStoreOk) << c.value;
    ASSERT_EQ(FormatPicture(wide, c.picture, out), kPictureOk);
    EXPECT_EQ(out, c.expected) << c.value << " " << c.picture;
  }
}

// Numbers are formatted from whole units where an integer decides; the text
// route is the definition. Both agree on every type, picture and value here,
// ties and overflows included.
TEST(Pictures, UnitsAgreeWithText) {
  // The pictures and values cover zero fill, too-narrow widths, 20 decimals, half ties such as
  // 2.675 and -999.995, the ends of the integer types and a tiny 1e-7. Each variable, the string
  // included, takes whatever SetText stores for each value before both formatters run.
  const char* pictures[] = {"n05", "n04", "n5", "N5", "n3", "n7.2", "N7.2", "n-10.2", "N12.2", "n5.2", "n9.4",
                            "n12.6", "n25.20", "n1", "n3.1", "P(###) ###-####P", "P###P", "P#-#P"};
  const char* values[] = {"0",        "1",          "-1",          "5",           "-5",          "0.005",
                          "-0.005",   "0.004",      "-0.004",      "0.5",         "-0.5",        "1.005",
                          "2.675",    "-2.675",     "999.995",     "-999.995",    "12345.678",   "-12345.678",
                          "99999.99", "-99999.99",  "123456789",   "-123456789",  "32767",       "-32768",
                          "65535",    "4294967295", "-2147483648", "0.125",       "0.0001",      "5551234567",
                          "1e-7",     "0.45",       "9.5",         "-9.5",        "1234567.891", "99"};
  struct Variable {
    const char* name;
    VarRef ref;
  };
  uint8_t b = 0;
  int16_t s = 0;
  uint16_t us = 0;
  int32_t l = 0;
  uint32_t ul = 0;
  double r = 0;
  uint8_t d72[4], d110[6], d154[8], d190[10], d2010[11];
  char text[24];
  const Variable variables[] = {{"BYTE", VarRef::Byte(&b)},
                                {"SHORT", VarRef::Short(&s)},
                                {"USHORT", VarRef::Ushort(&us)},
                                {"LONG", VarRef::Long(&l)},
                                {"ULONG", VarRef::Ulong(&ul)},
                                {"REAL", VarRef::Real(&r)},
                                {"DECIMAL(7,2)", VarRef::Decimal(d72, 7, 2)},
                                {"DECIMAL(11,0)", VarRef::Decimal(d110, 11, 0)},
                                {"DECIMAL(15,4)", VarRef::Decimal(d154, 15, 4)},
                                {"DECIMAL(19,0)", VarRef::Decimal(d190, 19, 0)},
                                {"DECIMAL(20,10)", VarRef::Decimal(d2010, 20, 10)},
                                {"STRING(24)", VarRef::String(text, sizeof text)}};
  std::string fast, by_text;
  for (const Variable& v : variables) {
    for (const char* value : values) {
      v.ref.SetText(value);
      for (const char* picture : pictures) {
        ASSERT_EQ(FormatPicture(v.ref, picture, fast), kPictureOk);
        ASSERT_EQ(FormatPictureByText(v.ref, picture, by_text), kPictureOk);
        EXPECT_EQ(fast, by_text) << v.name << " " << value << " " << picture;
      }
    }
  }
  // Reals straight from arithmetic, with their binary rounding.
  for (double x : {0.1 + 0.2, 2.0 / 3.0, 1.015, 1.025, 1e15, -1e15 - 1, 123456.785, 1e300, -0.0}) {
    r = x;
    for (const char* picture : pictures) {
      FormatPicture(VarRef::Real(&r), picture, fast);
      FormatPictureByText(VarRef::Real(&r), picture, by_text);
      EXPECT_EQ(fast, by_text) << x << " " << picture;
    }
  }
}

// An upper-case "N" is the same picture as its lower-case form: the same
// text for every value, never a grouping comma that would push a figure the
// layout was drawn for out of its width.
TEST(Pictures, UpperCaseNumberIsTheLowerCaseForm) {
  uint8_t d[8];
  const VarRef ref = VarRef::Decimal(d, 15, 2);
  std::string upper, lower;
  // The values cross 1000, 100000 and 10^9, where a grouped form would insert commas.
  for (const char* value : {"0", "999", "1000", "-1000", "99999", "100000", "1234567.89", "-98765.43", "999999999.99",
                            "1000000000", "0.5", "-0.005"}) {
    ASSERT_EQ(ref.SetText(value), kStoreOk) << value;
    for (const char* form : {"5", "6", "7.2", "-10.2", "12.2", "13", "05", "3"}) {
      ASSERT_EQ(FormatPicture(ref, std::string("N") + form, upper), kPictureOk);
      ASSERT_EQ(FormatPicture(ref, std::string("n") + form, lower), kPictureOk);
      EXPECT_EQ(upper, lower) << value << " " << form;
      EXPECT_EQ(upper.find(','), std::string::npos) << value << " " << form;
    }
  }
}

// A picture read once formats as its text does.
TEST(Pictures, ParsedOnceFormatsAlike) {
  Picture parsed;
  // ParsePicture fills a Picture, whose width here is 12, and FormatPicture accepts it in place of
  // the text. A bad picture is refused at parse time.
  ASSERT_EQ(ParsePicture("N12.2", &parsed), kPictureOk);
  EXPECT_EQ(parsed.width, 12);
  uint8_t d[4];
  const VarRef ref = VarRef::Decimal(d, 7, 2);
  ref.SetText("-12345.6");
  std::string out;
  FormatPicture(ref, parsed, out);
  EXPECT_EQ(out, "   -12345.60");
  EXPECT_EQ(ParsePicture("n5x", &parsed), kPictureInvalid);
}

TEST(Dates, EpochAndRoundTrip) {
  // Day 1 is 1 Jan 1801, so 31 Dec 1800 and impossible dates such as 29 Feb 2001 or month 13 give
  // 0. Because 2000 is a leap year, its 29 Feb is followed by 1 Mar. DateToYmd refuses 0 and
  // anything past kMaxDayNumber, and valid day numbers round-trip.
  EXPECT_EQ(DateFromYmd(1801, 1, 1), 1);
  EXPECT_EQ(DateFromYmd(2002, 1, 1), 73415);
  EXPECT_EQ(DateFromYmd(9999, 12, 31), kMaxDayNumber);
  EXPECT_EQ(DateFromYmd(2001, 2, 29), 0);
  EXPECT_EQ(DateFromYmd(2000, 2, 29) + 1, DateFromYmd(2000, 3, 1));
  EXPECT_EQ(DateFromYmd(1800, 12, 31), 0);
  EXPECT_EQ(DateFromYmd(2000, 13, 1), 0);
  for (int32_t d : {1, 59, 60, 36524, 73415, 80000, kMaxDayNumber}) {
    int y = 0, m = 0, dd = 0;
    ASSERT_TRUE(DateToYmd(d, y, m, dd));
    EXPECT_EQ(DateFromYmd(y, m, dd), d);
  }
  int y = 0, m = 0, dd = 0;
  EXPECT_FALSE(DateToYmd(0, y, m, dd));
  EXPECT_FALSE(DateToYmd(kMaxDayNumber + 1, y, m, dd));
  EXPECT_GT(TodayDayNumber(), DateFromYmd(2020, 1, 1));
}

}  // namespace
}  // namespace platform
