#include "platform/values/picture.h"

#include <gtest/gtest.h>

#include <cmath>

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
                      PicCase{"1234", "N5", "1,234"}, PicCase{"12345", "N5", "#####"},
                      PicCase{"123456", "n6", "123456"}, PicCase{"12", "N3", " 12"},
                      PicCase{"1234.5", "n7.2", "1234.50"}, PicCase{"99999.99", "n7.2", "#######"},
                      PicCase{"1234.5", "N7.2", "#######"}, PicCase{"123.45", "N7.2", " 123.45"},
                      PicCase{"99999.99", "n9.2", " 99999.99"}, PicCase{"1234567.89", "N12.2", "1,234,567.89"},
                      PicCase{"1234.56", "n10.2", "   1234.56"}, PicCase{"-1234.56", "n-10.2", "  -1234.56"},
                      PicCase{"-12.34", "n10.2", "    -12.34"}, PicCase{"0", "n5.2", " 0.00"},
                      PicCase{"0.005", "n5.2", " 0.01"}, PicCase{"-0.004", "n5.2", " 0.00"},
                      PicCase{"-42", "n05", "-0042"}, PicCase{"-1234", "n04", "####"},
                      PicCase{"123456", "N7", "123,456"}, PicCase{"5551234567", "P(###) ###-####P", "(555) 123-4567"},
                      PicCase{"1234567", "P(###) ###-####P", "(000) 123-4567"},
                      PicCase{"55512345678", "P(###) ###-####P", "##############"},
                      PicCase{"-5", "P(###) ###-####P", "##############"}));

TEST(Pictures, RealsRoundForDisplay) {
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
  ASSERT_EQ(FormatPicture(VarRef::Long(&day), "d1", out), kPictureOk);
  EXPECT_EQ(out, "03/07/02");
  ASSERT_EQ(FormatPicture(VarRef::Long(&day), "d2", out), kPictureOk);
  EXPECT_EQ(out, "03/07/2002");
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
  for (const char* bad : {"", "x5", "n", "n5.", "n5.5", "s0", "d9", "P###", "n1000", "n5x"}) {
    EXPECT_EQ(FormatPicture(VarRef::Long(&n), bad, out), kPictureInvalid) << bad;
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(PictureWidth(bad), -1) << bad;
  }
}

TEST(Dates, EpochAndRoundTrip) {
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
