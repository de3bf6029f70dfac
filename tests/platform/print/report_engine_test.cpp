/*
 * Drives ReportEngine over the fixture layout and checks the pages it hands to a KeepPages sink.
 * Most checks read each page's detail_bands list, texts per control, item order and sections. A
 * parameterized table covers the pagination rules (plain, TOGETHER, WITHPRIOR, WITHNEXT, oversized
 * and padded bands). Separate tests cover split bands, page furniture and numbering, value
 * binding, misuse codes, reopening, write failures, section mode and per-page reset. All tests
 * share one fixture whose engine refers to the layout, fonts, binding and sink held as members
 * beside it.
 */
#include "platform/print/report_engine.h"

#include <gtest/gtest.h>

#include "tests/platform/print/print_fixture.h"

namespace platform::print {
namespace {

using testing::CountItems;
using testing::KeepPages;
using testing::TextsOf;

class ReportEngineTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so resource_ exists before layout_ refers into it, and
  // engine_, declared last, gets fonts_, binding_ and sink_ already built. The binding reads
  // value_ at each call, so a test changing value_ changes only the bands printed after it. Any
  // control not using V gets "?".
  ReportEngineTest()
      : resource_(testing::ParseTestLayout()),
        layout_(resource_.reports.at(0)),
        binding_([this](const ControlLayout& c) { return c.use == "V" ? value_ : std::string("?"); }),
        engine_(layout_, fonts_, binding_, sink_) {}

  // Open, PrintBand and Close are checked with EXPECT, so a failing call still lets the pages be
  // compared. Each call reopens the same engine; a caller running it twice must clear sink_.pages
  // between runs.
  std::vector<std::vector<int>> Run(const std::vector<int>& bands) {
    EXPECT_EQ(engine_.Open(), kPrintOk);
    for (int b : bands) EXPECT_EQ(engine_.PrintBand(b), kPrintOk) << "band " << b;
    EXPECT_EQ(engine_.Close(), kPrintOk);
    std::vector<std::vector<int>> out;
    for (const PageModel& p : sink_.pages) out.push_back(p.detail_bands);
    return out;
  }

  LayoutResource resource_;
  const ReportLayout& layout_;
  FontCatalog fonts_;
  std::string value_ = "x";
  FunctionBinding binding_;
  KeepPages sink_;
  ReportEngine engine_;
};

// printed lists band numbers in print order. pages lists, for each page, the detail bands it
// carries; a band cut across pages appears on each of them. name also names the test instance.
struct PaginationCase {
  const char* name;
  std::vector<int> printed;
  std::vector<std::vector<int>> pages;
};

// The detail area is 1000 high; PLAIN 10 and the kept bands are 300 high.
const PaginationCase kPagination[] = {
    {"fits_on_one_page", {10, 10, 10}, {{10, 10, 10}}},
    {"plain_band_splits_between_controls", {10, 10, 20}, {{10, 10, 20}, {20}}},
    {"together_band_moves_whole", {10, 10, 30}, {{10, 10}, {30}}},
    {"withprior_takes_the_band_before_along", {10, 10, 10, 40}, {{10, 10}, {10, 40}}},
    {"withnext_goes_with_the_band_after", {10, 10, 50, 10}, {{10, 10}, {50, 10}}},
    {"withnext_at_the_end_of_the_report", {10, 10, 50}, {{10, 10, 50}}},
    {"withprior2_keeps_two_bands_before", {10, 10, 10, 60}, {{10}, {10, 10, 60}}},
    // A list of the same band breaks between its records; its first record
    // stays with the band before the list.
    {"list_breaks_between_its_records", {10, 10, 40, 40, 40}, {{10, 10, 40}, {40, 40}}},
    {"long_list_fills_its_pages", {10, 40, 40, 40, 40, 40}, {{10, 40, 40}, {40, 40, 40}}},
    // The heading is tied both ways: it brings the band before it along.
    {"heading_stays_with_both_neighbours", {10, 10, 10, 90, 95}, {{10, 10}, {10, 90, 95}}},
    {"taller_than_a_page_is_cut", {10, 70}, {{10, 70}, {70}, {70}}},
    {"blank_band_bottom_is_dropped_at_page_end", {10, 10, 80, 10}, {{10, 10, 80}, {10}}},
};

class PaginationTest : public ReportEngineTest, public ::testing::WithParamInterface<PaginationCase> {};

// Worked case withprior2: three PLAIN bands fill 900 of 1000, and PRIOR2 (200) overflows. Because
// it must keep two bands before it, those two move with it, leaving page 1 with one band. In
// blank_band_bottom, PADDED is 800 high but its only text ends 200 down, so it ends page 1 and its
// empty rest is not carried to page 2.
TEST_P(PaginationTest, BandsLandOnExpectedPages) {
  EXPECT_EQ(Run(GetParam().printed), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Rules, PaginationTest, ::testing::ValuesIn(kPagination),
                         [](const auto& info) { return std::string(info.param.name); });

// Two PLAIN bands fill the detail area from 2000 to 2600. T1 lands at 2600-2800 and fits. T2 would
// land at 3000-3200, past the area's end at 3000, so it moves on alone.
TEST_F(ReportEngineTest, SplitBandKeepsEachControlWhole) {
  Run({10, 10, 20});
  ASSERT_EQ(sink_.pages.size(), 2u);
  EXPECT_EQ(TextsOf(sink_.pages[0], 21), std::vector<std::string>{"top"});
  EXPECT_TRUE(TextsOf(sink_.pages[0], 22).empty());
  ASSERT_EQ(TextsOf(sink_.pages[1], 22), std::vector<std::string>{"bottom"});
  // The rest of the band starts at the top of the detail area.
  for (const PageItem& item : sink_.pages[1].items) {
    if (item.control == 22) {
      EXPECT_EQ(std::get<PageText>(item.shape).y, 2000);
    }
  }
}

TEST_F(ReportEngineTest, TogetherBandIsNeverSplit) {
  // Whatever is above it, both controls of the band share one page.
  for (int before = 0; before <= 4; ++before) {
    sink_.pages.clear();
    std::vector<int> bands(before, 10);
    bands.push_back(30);
    Run(bands);
    int pages_with_band = 0;
    for (const PageModel& p : sink_.pages) {
      const int n = CountItems(p, 31) + CountItems(p, 32);
      EXPECT_TRUE(n == 0 || n == 2) << before;
      pages_with_band += n == 2;
    }
    EXPECT_EQ(pages_with_band, 1) << before;
  }
}

TEST_F(ReportEngineTest, HeaderFooterAndFormOnEveryPageWithPageNumbers) {
  // Numbering can be turned on by control name as well as by number.
  ASSERT_EQ(engine_.SetPageNumbering("?PAGENUMBER"), kPrintOk);
  Run(std::vector<int>(7, 10));  // 3 + 3 + 1
  ASSERT_EQ(sink_.pages.size(), 3u);
  for (size_t i = 0; i < sink_.pages.size(); ++i) {
    const PageModel& p = sink_.pages[i];
    EXPECT_EQ(p.number, static_cast<int>(i + 1));
    EXPECT_EQ(TextsOf(p, 2), std::vector<std::string>{"Title"});
    EXPECT_EQ(TextsOf(p, 4), std::vector<std::string>{"Page"});  // trailing blank dropped
    EXPECT_EQ(TextsOf(p, 5), std::vector<std::string>{std::to_string(i + 1)});
    ASSERT_EQ(CountItems(p, 7), 1);
    // The form is drawn first, under everything else.
    EXPECT_EQ(p.items.front().control, 7);
    // Rect holds left, top, right, bottom: AT(1000,1000,6500,9000) becomes right 7500 and bottom
    // 10000.
    EXPECT_EQ(std::get<PageBox>(p.items.front().shape).box, (Rect{1000, 1000, 7500, 10000}));
  }
  EXPECT_EQ(engine_.PageCount(), 3);
}

TEST_F(ReportEngineTest, PageNumberIsBlankUntilNumberingIsOn) {
  Run({10});
  ASSERT_EQ(sink_.pages.size(), 1u);
  // Before numbering is turned on, the PAGENO control still draws one text, left empty.
  EXPECT_EQ(TextsOf(sink_.pages[0], 5), std::vector<std::string>{""});
}

TEST_F(ReportEngineTest, BoundValuesAreTakenWhenTheBandIsPrinted) {
  engine_.Open();
  // The trailing blanks are dropped from the drawn text.
  value_ = "first     ";
  engine_.PrintBand(10);
  value_ = "second";
  engine_.PrintBand(10);
  // A value changed after the last band never reaches the page, even though the page is written
  // only on Close.
  value_ = "changed later";
  engine_.Close();
  ASSERT_EQ(sink_.pages.size(), 1u);
  EXPECT_EQ(TextsOf(sink_.pages[0], 11), (std::vector<std::string>{"first", "second"}));
  // Bands follow each other down the detail area AT(1000, 2000, ...).
  std::vector<int> ys;
  for (const PageItem& item : sink_.pages[0].items) {
    if (item.control == 11) ys.push_back(std::get<PageText>(item.shape).y);
  }
  // Each PLAIN band sits 300 below the one before it.
  EXPECT_EQ(ys, (std::vector<int>{2000, 2300}));
}

TEST_F(ReportEngineTest, RejectsMisuse) {
  EXPECT_EQ(engine_.PrintBand(10), kPrintNotOpen);
  engine_.Open();
  EXPECT_EQ(engine_.PrintBand(999), kPrintNoSuchBand);
  // Header, footer and form bands are placed by the engine and cannot be printed as details.
  EXPECT_EQ(engine_.PrintBand(1), kPrintNoSuchBand);  // the page header is the engine's
  EXPECT_EQ(engine_.SetPageNumbering(7), kPrintNoSuchControl);  // a box cannot show a number
  EXPECT_EQ(engine_.SetPageNumbering("?NOSUCH"), kPrintNoSuchControl);
  EXPECT_EQ(engine_.Close(), kPrintOk);
  // Closing after Open with no band prints no page at all.
  EXPECT_EQ(engine_.PageCount(), 0);  // nothing printed, no page
  // A second Close finds the engine already closed.
  EXPECT_EQ(engine_.Close(), kPrintNotOpen);
}

TEST_F(ReportEngineTest, ReopeningCompletesThePageInHand) {
  engine_.Open();
  engine_.PrintBand(10);
  engine_.Open();
  // Open on an engine still holding a page writes that page out before starting the new report.
  EXPECT_EQ(sink_.pages.size(), 1u);
  engine_.PrintBand(10);
  engine_.Close();
  ASSERT_EQ(sink_.pages.size(), 2u);
  EXPECT_EQ(sink_.pages[1].number, 1);  // a new report starts at page 1
}

TEST_F(ReportEngineTest, WriteFailureStopsTheReport) {
  sink_.fail_from = 1;
  engine_.Open();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(engine_.PrintBand(10), kPrintOk);
  // The first three bands fill page 1. The fourth starts page 2, which writes page 1, and the
  // sink's 28 becomes kPrintWriteFailed.
  EXPECT_EQ(engine_.PrintBand(10), kPrintWriteFailed);  // starts page 2: page 1 fails
  EXPECT_EQ(engine_.sink_result(), 28);
  // Once a write has failed, later bands and Close keep failing, and no further page reaches the
  // sink.
  EXPECT_EQ(engine_.PrintBand(10), kPrintWriteFailed);
  EXPECT_EQ(engine_.Close(), kPrintWriteFailed);
  EXPECT_EQ(sink_.pages.size(), 1u);
}

TEST_F(ReportEngineTest, PrintModeThreeMarksBandSections) {
  engine_.SetPrintMode(kPrintModeSections);
  Run({10, 50, 10});
  ASSERT_EQ(sink_.pages.size(), 1u);
  std::vector<std::string> names;
  for (const PageSection& s : sink_.pages[0].sections) names.push_back(s.name);
  // Sections follow drawing order: form, header, each detail band in turn, then footer.
  EXPECT_EQ(names, (std::vector<std::string>{"?FORM", "?HEADER", "?PLAIN", "?NEXT", "?PLAIN", "?FOOTER"}));

  sink_.pages.clear();
  // In default mode no sections are recorded.
  engine_.SetPrintMode(kPrintModeDefault);
  Run({10});
  EXPECT_TRUE(sink_.pages[0].sections.empty());
}

// Each page starts with nothing of the page before: its own sections, bands
// and size (the engine keeps one page's lists from page to page).
TEST_F(ReportEngineTest, EveryPageStartsAfresh) {
  ReportLayout landscape = layout_;
  landscape.landscape = true;
  KeepPages sink;
  ReportEngine engine(landscape, fonts_, binding_, sink);
  engine.SetPrintMode(kPrintModeSections);
  ASSERT_EQ(engine.Open(), kPrintOk);
  for (int i = 0; i < 7; ++i) ASSERT_EQ(engine.PrintBand(10), kPrintOk);  // 3 + 3 + 1
  ASSERT_EQ(engine.Close(), kPrintOk);
  ASSERT_EQ(sink.pages.size(), 3u);
  for (size_t i = 0; i < sink.pages.size(); ++i) {
    const PageModel& p = sink.pages[i];
    const int bands = i < 2 ? 3 : 1;
    EXPECT_EQ(p.detail_bands, std::vector<int>(static_cast<size_t>(bands), 10)) << "page " << i + 1;
    std::vector<std::string> names;
    for (const PageSection& section : p.sections) names.push_back(section.name);
    std::vector<std::string> expected = {"?FORM", "?HEADER"};
    expected.insert(expected.end(), static_cast<size_t>(bands), "?PLAIN");
    expected.push_back("?FOOTER");
    EXPECT_EQ(names, expected) << "page " << i + 1;
    // The 4 fixed items are the form box, the title, the "Page" text and the page number, plus one
    // text per PLAIN band. A count left over from an earlier page would show here.
    EXPECT_EQ(p.items.size(), 4u + static_cast<size_t>(bands)) << "page " << i + 1;
    // A landscape layout swaps the paper's sides on every page.
    EXPECT_EQ(p.width, kPaperHeight);
    EXPECT_EQ(p.height, kPaperWidth);
  }
}

}  // namespace
}  // namespace platform::print
