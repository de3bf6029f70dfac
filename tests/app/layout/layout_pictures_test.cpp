// Every picture the report layout uses, at the edges of its width: the
// widest value it shows whole and the first one it fills with "#". Upper-case
// "N" pictures show as their lower-case form (no grouping). And the widest
// figure of every fixed-width control fits inside its box in its font, so a
// picture never promises digits its box would cut off.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/layout/order_report_layout.h"
#include "platform/print/font_catalog.h"
#include "platform/values/date.h"
#include "platform/values/picture.h"

namespace app {
namespace {

using namespace platform::print;
using platform::VarRef;

struct PictureCase {
  const char* picture;
  const char* value;  // a number, a text, or a date as yyyy-mm-dd
  const char* expected;
};

// Grouped by picture; "#" rows are the first values past the width.
const PictureCase kCases[] = {
    {"n05", "7", "00007"},                  // customer number, zip
    {"n05", "99999", "99999"},
    {"n05", "100000", "#####"},
    {"n04", "1", "0001"},                   // order number
    {"n04", "9999", "9999"},
    {"n04", "10000", "####"},
    {"N3", "999", "999"},                   // page number
    {"N3", "1000", "###"},
    {"n4", "9999", "9999"},                 // quantity
    {"n4", "-999", "-999"},
    {"n4", "10000", "####"},
    {"n6", "999999", "999999"},             // order and item counts, grand counts
    {"n6", "100000", "100000"},
    {"n6", "1000000", "######"},
    {"N6", "100000", "100000"},             // customer count
    {"N6", "999999", "999999"},
    {"N6", "1000000", "######"},
    {"n5.2", "99.99", "99.99"},             // items and orders per ...
    {"n5.2", "4.5", " 4.50"},
    {"n5.2", "100", "#####"},
    {"n7.2", "9999.99", "9999.99"},         // averages and maxima
    {"n7.2", "-999.99", "-999.99"},
    {"n7.2", "10000", "#######"},
    {"N7.2", "9999.99", "9999.99"},         // order volume
    {"N7.2", "1234.5", "1234.50"},
    {"N7.2", "10000", "#######"},
    {"n9.2", "999999.99", "999999.99"},     // largest item overall
    {"n9.2", "1000000", "#########"},
    {"N12.2", "999999999.99", "999999999.99"},  // grand value
    {"N12.2", "10000000.01", " 10000000.01"},
    {"N12.2", "1000000000", "############"},
    {"n10.2", "9999999.99", "9999999.99"},  // unit price, item sum
    {"n10.2", "-999999.99", "-999999.99"},
    {"n10.2", "10000000", "##########"},
    {"n-10.2", "-999999.99", "-999999.99"},  // extended price
    {"n-10.2", "9999999.99", "9999999.99"},
    {"n-10.2", "-1000000", "##########"},
    {"s2", "NY", "NY"},
    {"s2", "NYC", "NY"},
    {"s10", "Mobile", "Mobile    "},
    {"s10", "Telephones!", "Telephones"},
    {"s20", "box of 100", "box of 100          "},
    {"s20", "Twenty one characters", "Twenty one character"},
    {"s30", "Maple Dr", "Maple Dr                      "},
    {"s30", "A name of thirty-one characters", "A name of thirty-one character"},
    {"s50", "Stainless Pipe Fitting", "Stainless Pipe Fitting                            "},
    {"s50", "More than fifty characters: abcdefghijklmnopqrstuvwxyz", "More than fifty characters: abcdefghijklmnopqrstuv"},
    {"d1", "2024-01-01", "01/01/24"},
    {"d1", "2099-12-31", "12/31/99"},
    {"P(###) ###-####P", "9999999999", "(999) 999-9999"},
    {"P(###) ###-####P", "2025550123", "(202) 555-0123"},
    {"P(###) ###-####P", "10000000000", "##############"},
};

std::string Format(const PictureCase& c) {
  std::string out;
  uint8_t number[9];
  char text[64];
  int32_t day = 0;
  VarRef ref;
  switch (c.picture[0]) {
    case 's':
      ref = VarRef::String(text, sizeof text);
      break;
    case 'd': {
      int y = 0, m = 0, d = 0;
      EXPECT_EQ(std::sscanf(c.value, "%d-%d-%d", &y, &m, &d), 3) << c.value;
      day = platform::DateFromYmd(y, m, d);
      EXPECT_EQ(platform::FormatPicture(VarRef::Long(&day), c.picture, out), platform::kPictureOk);
      return out;
    }
    case 'P':
      ref = VarRef::Decimal(number, 17, 0);
      break;
    default:
      ref = VarRef::Decimal(number, 17, 2);
  }
  EXPECT_EQ(ref.SetText(c.value), platform::kStoreOk) << c.value;
  EXPECT_EQ(platform::FormatPicture(ref, c.picture, out), platform::kPictureOk) << c.picture;
  return out;
}

class LayoutPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadOrderReportLayout(&res_), 0);
    report_ = res_.FindReport(kReportName);
    ASSERT_NE(report_, nullptr);
  }
  LayoutResource res_;
  const ReportLayout* report_ = nullptr;
};

TEST_F(LayoutPictures, EveryPictureAtTheEdgesOfItsWidth) {
  std::set<std::string> used;
  for (const BandLayout& b : report_->bands)
    for (const ControlLayout& c : b.controls)
      if (!c.picture.empty()) used.insert(c.picture);
  std::map<std::string, std::pair<int, int>> shown_and_filled;
  for (const PictureCase& c : kCases) {
    const std::string out = Format(c);
    EXPECT_EQ(out, c.expected) << c.picture << " " << c.value;
    EXPECT_EQ(static_cast<int>(out.size()), platform::PictureWidth(c.picture)) << c.picture;
    auto& counts = shown_and_filled[c.picture];
    (out.find_first_not_of('#') == std::string::npos ? counts.second : counts.first) += 1;
  }
  for (const std::string& picture : used) {
    ASSERT_TRUE(shown_and_filled.count(picture)) << "no cases for the layout's picture " << picture;
    EXPECT_GE(shown_and_filled[picture].first, 1) << picture;
    // A string or date picture never overflows; every other one has its edge.
    if (picture[0] != 's' && picture[0] != 'd') EXPECT_GE(shown_and_filled[picture].second, 1) << picture;
  }
}

// The widest figure of a number picture (every digit place filled) measured
// in the control's font stays inside the control's box, less its
// justification offset. The grand value's box holds "999999999.99" and not
// one character more.
TEST_F(LayoutPictures, WidestFigureFitsTheBox) {
  FontCatalog fonts;
  int checked = 0;
  for (const BandLayout& b : report_->bands) {
    for (const ControlLayout& c : b.controls) {
      if (c.kind != ControlKind::kString || c.width.automatic || c.picture.empty()) continue;
      platform::Picture pic;
      ASSERT_EQ(platform::ParsePicture(c.picture, &pic), platform::kPictureOk) << c.name;
      if (pic.kind != platform::PictureKind::kNumber) continue;
      std::string widest(static_cast<size_t>(pic.width), '9');
      if (pic.places > 0) widest[static_cast<size_t>(pic.width - pic.places - 1)] = '.';
      const TextExtent extent = fonts.Measure(report_->FontOf(c), widest);
      EXPECT_LE(extent.width + c.justify_offset, c.width.value)
          << c.name << " " << c.picture << " \"" << widest << "\"";
      ++checked;
    }
  }
  EXPECT_EQ(checked, 19);  // the fixed-width figures of the totals and item bands
  // One more character in the grand value's box would not fit.
  const ControlLayout* total = report_->FindControl("?OVERALLORDERTOTAL");
  ASSERT_NE(total, nullptr);
  EXPECT_GT(fonts.Measure(report_->FontOf(*total), "9999999999.99").width, total->width.value);
}

}  // namespace
}  // namespace app
