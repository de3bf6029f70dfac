// The order report's layout as compiled in, and how its bands paginate.
#include "app/layout/order_report_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/print/page_metafile.h"
#include "platform/print/report_engine.h"

namespace app {
namespace {

using namespace platform::print;

class OrderReportLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LayoutError err;
    // A nonzero result means the layout text was rejected; the error's line and message are
    // printed so the failing declaration can be found.
    ASSERT_EQ(LoadOrderReportLayout(&res_, &err), 0) << err.line << ": " << err.message;
    report_ = res_.FindReport(kReportName);
    ASSERT_NE(report_, nullptr);
  }
  LayoutResource res_;
  const ReportLayout* report_ = nullptr;
};

TEST_F(OrderReportLayoutTest, ResourceHoldsTheProgressWindowAndTheReport) {
  EXPECT_EQ(res_.name, "FNREP001_RSC");
  EXPECT_EQ(res_.key, "FNReport$FNRep001");
  const WindowLayout* w = res_.FindWindow(kProgressWindowName);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title, "Progress...");
  // The fixture's tests, and the pagination fixture derived from it, dereference report_ without
  // checking, so SetUp must stop the test when the layout fails to load or has no report of that
  // name.
  EXPECT_EQ(w->width, 142);
  EXPECT_EQ(w->height, 54);
  EXPECT_EQ(w->timer, 1);
  EXPECT_TRUE(w->centred);
  EXPECT_TRUE(w->double_border);
  // The count is asserted first, so a mismatch stops the test before the FindControl results below
  // are dereferenced.
  ASSERT_EQ(w->controls.size(), 4u);
  EXPECT_EQ(w->FindControl(1)->kind, ControlKind::kProgress);
  EXPECT_EQ(w->FindControl(1)->range_high, 100);
  EXPECT_EQ(w->FindControl("?PROGRESSCANCEL")->text, "&Cancel");
  EXPECT_EQ(w->FindControl(2)->justify, Justify::kCentre);

  // Comparing the four values as vectors reports all of x, y, width and height in one failure
  // message.
  EXPECT_EQ((std::vector<int>{report_->x, report_->y, report_->width, report_->height}),
            (std::vector<int>{1000, 2000, 6500, 7000}));
  EXPECT_EQ(report_->font, (FontSpec{"Verdana", 9, FontStyle::kRegular}));
  EXPECT_FALSE(report_->landscape);
}

// Each row gives a band's number, name, kind, height, TOGETHER flag and with_prior/with_next
// counts, in the order the bands are declared.
TEST_F(OrderReportLayoutTest, SeventeenBandsInDeclarationOrder) {
  struct Expected {
    int number;
    const char* name;
    BandKind kind;
    int height;
    bool together;
    int prior, next;
  };
  const Expected expected[] = {
      {1, "?HEADER", BandKind::kHeader, 292, false, 0, 0},
      {4, "?DETAIL", BandKind::kDetail, 656, true, 0, 0},
      {13, "?CUSTH", BandKind::kDetail, 229, false, 0, 0},
      {-1, "GrandTotalsHeading", BandKind::kDetail, 760, false, 0, 1},
      {17, "?FOOTER", BandKind::kFooter, 323, false, 0, 0},
      {21, "?FORM", BandKind::kForm, 9000, false, 0, 0},
      {22, "?CUSTF", BandKind::kDetail, 1052, false, 1, 0},
      {41, "?PHONI", BandKind::kDetail, 208, false, 1, 0},
      {44, "?PHONH", BandKind::kDetail, 219, false, 0, 3},
      {46, "?PHONF", BandKind::kDetail, 323, false, 0, 0},
      {48, "?ORDRI", BandKind::kDetail, 344, false, 0, 1},
      {53, "?ORDRH", BandKind::kDetail, 104, false, 1, 2},
      {-2, "CustomerTotalsHeading", BandKind::kDetail, 260, false, 1, 1},
      {57, "?ORDRF", BandKind::kDetail, 1198, false, 1, 0},
      {70, "?ITEMI", BandKind::kDetail, 156, false, 1, 0},
      {80, "?ITEMH", BandKind::kDetail, 250, false, 1, 0},
      {89, "?ITEMF", BandKind::kDetail, 531, false, 2, 0},
  };
  // ASSERT rather than EXPECT, so the loop never indexes past the end of a shorter bands vector.
  ASSERT_EQ(report_->bands.size(), 17u);
  for (size_t i = 0; i < 17; ++i) {
    const BandLayout& b = report_->bands[i];
    const Expected& e = expected[i];
    EXPECT_EQ(b.number, e.number) << i;
    EXPECT_EQ(b.name, e.name) << i;
    EXPECT_EQ(b.kind, e.kind) << e.name;
    EXPECT_EQ(b.height, e.height) << e.name;
    EXPECT_EQ(b.together, e.together) << e.name;
    EXPECT_EQ(b.with_prior, e.prior) << e.name;
    EXPECT_EQ(b.with_next, e.next) << e.name;
  }
  // Band 17, the page footer, sits at the report's x of 1000 and at y 9000, which is the report's
  // y of 2000 plus its height of 7000.
  EXPECT_EQ((std::vector<int>{report_->FindBand(17)->x, report_->FindBand(17)->y}), (std::vector<int>{1000, 9000}));
  EXPECT_TRUE(report_->FindBand("?FORM")->controls.empty());
  size_t controls = 0;
  for (const BandLayout& b : report_->bands) controls += b.controls.size();
  // Worked count: 2..96 is 95 numbers; of the 17 band numbers, 1, -1 and -2 fall outside that
  // range, leaving 14 inside, and 95 - 14 = 81.
  EXPECT_EQ(controls, 81u);  // numbers 2..96 less the 14 band numbers among them
}

// The use names of the bound controls must come out in exactly this order; the seventh bound
// control has an empty use name.
TEST_F(OrderReportLayoutTest, BoundVariablesInTheProcedureOrder) {
  const std::vector<std::string> expected = {
      "CUST:CUSTNO", "CUST:NAME", "CUST:ADDRESS", "CUST:CITY", "ST:STATECODE", "CUST:ZIP", "",
      "TOTALCOUNTORDERINGCUSTOMERS", "CUSTOMERCOUNT", "OVERALLAVGITEMAMOUNT", "LARGESTOVERALLITEM",
      "OVERALLORDERTOTAL", "OVERALLAVGORDERAMT", "AVGORDERSPERCUSTOMER", "OVERALLITEMSPERORDER",
      "OVERALLORDERCOUNT", "PHONES:PHONE", "PHONES:PHONETYPE", "ORD:ORDERDATE", "ORD:ORDERNO", "AVGORDERAMT",
      "AVGITEMAMT", "ORDERCOUNT", "ORDERVOLUME", "LARGESTCUSTOMERLINEITEM", "ITEMSPERORDER", "PROD:DESCRIPTION",
      "PROD:UNITS", "ITEM:QUANTITY", "ITEM:PRICE", "EXTENDEDPRICE", "ITEMSUM", "ITEMCOUNT"};
  std::vector<std::string> bound;
  for (const ControlLayout* c : report_->BoundControls()) bound.push_back(c->use);
  EXPECT_EQ(bound, expected);
  const ControlLayout* page = report_->FindControl("?REPORTPAGENUMBER");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->page_number);
  EXPECT_FALSE(page->transparent);  // the one string that is not
  // Every string control other than the page number must be transparent; comparing addresses skips
  // the page-number control itself.
  for (const BandLayout& b : report_->bands) {
    for (const ControlLayout& c : b.controls) {
      if (c.kind == ControlKind::kString && &c != page) {
        EXPECT_TRUE(c.transparent) << c.name;
      }
    }
  }
}

// Prints the bands of a report walk the way the procedure does and checks
// the pages against the layout's keep rules.
class OrderReportPaginationTest : public OrderReportLayoutTest {
 protected:
  // Keeps a copy of each page the engine writes, so pages can be inspected after Close; returning
  // 0 reports the write as succeeded.
  struct Sink : PageSink {
    int WritePage(const PageModel& page) override {
      pages.push_back(page);
      return 0;
    }
    std::vector<PageModel> pages;
  };

  // Prints, per customer, band 4, zero to three phone bands 41, the orders header 53 when there
  // are orders, then each order 48 followed, if it has items, by 80, its items 70 and 89, then the
  // totals heading -2 and band 57; after all customers comes -1 then 22. A fixed seed makes a
  // failing walk reproducible.
  void Walk(int customers, unsigned seed) {
    std::mt19937 rng(seed);
    // String pictures longer than one character get a sample text naming the use variable; every
    // other control gets a fixed figure, so pages fill without a database.
    FunctionBinding binding([](const ControlLayout& c) {
      if (c.picture.size() > 1 && c.picture[0] == 's') return std::string("Sample text for ") + c.use;
      return std::string("  1234.56");
    });
    ReportEngine engine(*report_, fonts_, binding, sink_);
    engine.SetPrintMode(kPrintModeSections);
    ASSERT_EQ(engine.Open(), kPrintOk);
    ASSERT_EQ(engine.SetPageNumbering("?REPORTPAGENUMBER"), kPrintOk);
    // A band number is recorded in printed_ only after the engine accepts it, so printed_ is the
    // reference sequence the pages are checked against.
    auto print = [&](int band) {
      ASSERT_EQ(engine.PrintBand(band), kPrintOk);
      printed_.push_back(band);
    };
    for (int c = 0; c < customers; ++c) {
      print(4);
      // rng() % 4 yields 0 to 3 phone bands and 0 to 3 orders; rng() % 12 below yields 0 to 11
      // items per order.
      for (int p = static_cast<int>(rng() % 4); p > 0; --p) print(41);
      const int orders = static_cast<int>(rng() % 4);
      if (orders > 0) print(53);
      for (int o = 0; o < orders; ++o) {
        print(48);
        const int items = static_cast<int>(rng() % 12);
        if (items > 0) {
          print(80);
          for (int i = 0; i < items; ++i) print(70);
          print(89);
        }
      }
      print(-2);
      print(57);
    }
    print(-1);
    print(22);
    ASSERT_EQ(engine.Close(), kPrintOk);
  }

  // Lists each page's detail band numbers on its own line; it is appended to failure messages to
  // show where pages broke.
  std::string DumpPages() const {
    std::string out;
    for (const PageModel& p : sink_.pages) {
      out += "\n";
      for (int b : p.detail_bands) out += std::to_string(b) + " ";
    }
    return out;
  }

  FontCatalog fonts_;
  Sink sink_;
  std::vector<int> printed_;
};

class KeepRulesTest : public OrderReportPaginationTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(KeepRulesTest, HoldOnEveryPage) {
  Walk(60, GetParam());
  // More than five pages ensures the walk actually crossed page breaks.
  ASSERT_GT(sink_.pages.size(), 5u);
  // Flattens every page's detail bands into one ordered sequence of (page index, band) pairs.
  std::vector<std::pair<size_t, int>> placed;  // (page, band), in order
  for (size_t p = 0; p < sink_.pages.size(); ++p) {
    const PageModel& page = sink_.pages[p];
    for (int band : page.detail_bands) placed.emplace_back(p, band);
    ASSERT_FALSE(page.detail_bands.empty());
    // A heading never ends a page on its own.
    if (p + 1 < sink_.pages.size()) {
      EXPECT_NE(page.detail_bands.back(), -2) << "page " << p + 1;
      EXPECT_NE(page.detail_bands.back(), -1) << "page " << p + 1;
    }
    // Page header and footer with "Page " and the number.
    std::map<int, std::string> texts;
    for (const PageItem& item : page.items) {
      // Texts are keyed by control number: 2 is the title, 19 the "Page" label and 20 the number,
      // which must equal the 0-based page index plus one.
      if (auto* t = std::get_if<PageText>(&item.shape)) texts[item.control] = t->text;
    }
    EXPECT_EQ(texts[2], "Report of Orders by Customer");
    EXPECT_EQ(texts[19], "Page");
    EXPECT_EQ(texts[20], std::to_string(p + 1));
  }
  // A band split over two pages is placed twice; the customer band
  // (TOGETHER) never is.
  std::vector<std::pair<size_t, int>> whole;
  for (size_t i = 0; i < placed.size(); ++i) {
    // A placement is a continuation when it repeats the previous band on the very next page and
    // the next expected band in printed_ differs. For example, printed 70, 70 placed on pages 3
    // and 4 counts as two whole items, because printed_[whole.size()] is 70.
    const bool continued = i > 0 && placed[i].second == placed[i - 1].second &&
                           placed[i].first == placed[i - 1].first + 1 && whole.size() < printed_.size() &&
                           printed_[whole.size()] != placed[i].second;
    if (continued) {
      EXPECT_NE(placed[i].second, 4) << "customer band split before page " << placed[i].first + 1;
      // Any split fails the test; the customer band is reported with its own message.
      ADD_FAILURE() << "band " << placed[i].second << " split";
      continue;
    }
    whole.push_back(placed[i]);
  }
  // With continuations dropped, the placed bands must match printed_ one for one.
  ASSERT_EQ(whole.size(), printed_.size());
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i].second, printed_[i]) << i;
  placed = whole;
  for (size_t i = 1; i < placed.size(); ++i) {
    const int before = placed[i - 1].second, band = placed[i].second;
    // The first item stays with the items header; the totals heading with
    // the order band before it and the totals band after it.
    const bool kept = (band == 70 && before == 80) || band == -2 || band == 57 || band == 22;
    if (kept) {
      EXPECT_EQ(placed[i].first, placed[i - 1].first) << "bands " << before << ", " << band << DumpPages();
    }
  }
}

// Four seeds give four different random walks through the same layout.
INSTANTIATE_TEST_SUITE_P(Seeds, KeepRulesTest, ::testing::Values(7u, 11u, 23u, 42u));

// Body sections only: text tops must lie between the report's y of 2000, less 20 units of slack,
// and 9000, where the footer starts.
TEST_F(OrderReportPaginationTest, PagesStayWithinTheDetailArea) {
  Walk(25, 11);
  for (const PageModel& page : sink_.pages) {
    for (const PageSection& s : page.sections) {
      if (s.name == "?HEADER" || s.name == "?FOOTER" || s.name == "?FORM") continue;
      // A section covers the half-open range first to end of page.items.
      for (size_t i = s.first; i < s.end; ++i) {
        const PageItem& item = page.items[i];
        if (auto* t = std::get_if<PageText>(&item.shape)) {
          EXPECT_GE(t->box.top, 2000 - 20) << s.name;
          EXPECT_LE(t->box.top, 9000) << s.name;
        }
      }
    }
    // Every page metafile can be written.
    EXPECT_GT(PageToMetafile(page).size(), 40u);
  }
}

}  // namespace
}  // namespace app
