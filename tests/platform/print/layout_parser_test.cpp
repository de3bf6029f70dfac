/*
 * Checks ParseLayout, which reads the text form of a resource into a LayoutResource: a RESOURCE
 * header, WINDOW and REPORT blocks closed by END, and bands and controls carrying attributes such
 * as AT, FONT, TEXT and COLOR. It then checks the lookups on the result. Bands and controls are
 * found by name or #number, and FontOf falls back to the report's font. Malformed text gives a
 * nonzero result with the line and a message in a LayoutError.
 */
#include "platform/print/layout_parser.h"

#include <gtest/gtest.h>

#include "tests/platform/print/print_fixture.h"

namespace platform::print {
namespace {

TEST(LayoutParserTest, ReadsBandsControlsAndTheirAttributes) {
  const LayoutResource res = testing::ParseTestLayout();
  EXPECT_EQ(res.name, "TEST_RSC");
  EXPECT_EQ(res.key, "Test$Test");
  ASSERT_NE(res.FindReport("R"), nullptr);
  const ReportLayout& r = *res.FindReport("R");
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{1000, 2000, 6500, 1000}));
  EXPECT_EQ(r.font, (FontSpec{"DejaVu Sans", 10, FontStyle::kRegular}));
  EXPECT_EQ(r.bands.size(), 13u);

  const BandLayout* header = r.FindBand("?HEADER");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->kind, BandKind::kHeader);
  EXPECT_EQ((std::vector<int>{header->x, header->y, header->width, header->height}),
            (std::vector<int>{1000, 1000, 6500, 300}));
  // Bands can be found by number as well as by name. with_prior, together and with_next come from
  // the band's attributes.
  const BandLayout* kept = r.FindBand(60);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->with_prior, 2);
  EXPECT_TRUE(r.FindBand(30)->together);
  EXPECT_EQ(r.FindBand(50)->with_next, 1);

  const BandLayout* band = nullptr;
  // Given a band pointer, FindControl also reports the band that holds the control, here band 3.
  // The page number has an automatic width, and line_width stays empty when the layout gives none.
  const ControlLayout* page_number = r.FindControl("?PAGENUMBER", &band);
  ASSERT_NE(page_number, nullptr);
  EXPECT_EQ(band, r.FindBand(3));
  EXPECT_TRUE(page_number->page_number);
  EXPECT_TRUE(page_number->width.automatic);
  EXPECT_FALSE(page_number->transparent);
  EXPECT_EQ(page_number->picture, "N3");
  EXPECT_EQ(r.FontOf(*page_number), (FontSpec{"DejaVu Sans Mono", 8, FontStyle::kRegular}));
  const ControlLayout* v = r.FindControl(11);
  EXPECT_EQ(v->use, "V");
  EXPECT_EQ(r.FontOf(*v), r.font);  // no font of its own
  EXPECT_EQ(r.FindControl(7)->kind, ControlKind::kBox);
  EXPECT_FALSE(r.FindControl(7)->line_width.has_value());  // default width

  std::vector<std::string> bound;
  // Of all the controls, only ?PAGENUMBER and ?V are returned, in that order.
  for (const ControlLayout* c : r.BoundControls()) bound.push_back(c->name);
  EXPECT_EQ(bound, (std::vector<std::string>{"?PAGENUMBER", "?V"}));
}

TEST(LayoutParserTest, PartialFontsJustificationAndQuotes) {
  LayoutResource res;
  LayoutError err;
  // "!" starts a comment on its own line or after code, and a doubled quote inside a string is one
  // quote. Band numbers may be negative. Empty AT parts are automatic, so the string's height is
  // automatic while its width is 755. FONT(,,BOLD+ITALIC) keeps the report's name and size and
  // combines the two styles, and RIGHT(50) sets both the justification and its offset.
  ASSERT_EQ(ParseLayout(R"(RESOURCE 'A' KEY 'B'
! a comment line
WINDOW 'W' TITLE('It''s done') AT(0,0,142,54) CENTER TIMER(1)
  BUTTON ?B #4 AT(47,16,50,10) TEXT('&Cancel')   ! trailing comment
END
REPORT 'R' AT(1,2,3,4) FONT('Verdana',9,REGULAR)
  DETAIL X #-2 HEIGHT(10)
    STRING ?S #5 AT(0,-18,755,) TEXT('  Total') FONT(,,BOLD+ITALIC) RIGHT(50) COLOR(FF8000)
  END
END)",
                        &res, &err),
            0)
      << err.line << ": " << err.message;
  EXPECT_EQ(res.windows[0].title, "It's done");
  EXPECT_EQ(res.windows[0].timer, 1);
  EXPECT_EQ(res.windows[0].FindControl(4)->text, "&Cancel");
  const ReportLayout& r = res.reports[0];
  const ControlLayout& s = *r.FindControl("?S");
  EXPECT_EQ(r.FindBand(-2)->name, "X");
  EXPECT_EQ(s.y, -18);
  EXPECT_EQ(s.width.value, 755);
  EXPECT_TRUE(s.height.automatic);
  EXPECT_EQ(s.text, "  Total");
  EXPECT_EQ(s.justify, Justify::kRight);
  EXPECT_EQ(s.justify_offset, 50);
  EXPECT_EQ(s.colour, 0xFF8000);
  EXPECT_EQ(r.FontOf(s), (FontSpec{"Verdana", 9, FontStyle::kBoldItalic}));
}

struct BadLayout {
  const char* text;
  int line;
  const char* message_part;
};

const BadLayout kBad[] = {
    {"", 0, "empty"},
    {"REPORT 'R'", 1, "RESOURCE"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n", 2, "no END"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10)\nEND", 2, "FONT"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,HEAVY)\nEND", 2, "HEAVY"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1\n END\nEND", 3, "HEIGHT"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1 HEIGHT(x)\n END\nEND", 3,
     "whole number"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1 HEIGHT(5)\n"
     "  STRING ?S #1 AT(0,0,,)\n END\nEND",
     4, "used twice"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1 HEIGHT(5)\n"
     "  LINE ?L #2 AT(0,0,,)\n END\nEND",
     4, "fixed size"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1 HEIGHT(5)\n"
     "  STRING ?S #2 AT(0,0,,) TEXT('open\n END\nEND",
     4, "unterminated"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1 HEIGHT(5)\n"
     "  STRING ?S #2 AT(0,0,,) COLOR(12)\n END\nEND",
     4, "hex"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1 HEIGHT(5)\n"
     "  STRING ?S #2 AT(0,0,,) BLINK\n END\nEND",
     4, "BLINK"},
    {"RESOURCE 'A' KEY 'B'\nREPORT 'R' AT(0,0,10,10) FONT('V',9,REGULAR)\n DETAIL ?D #1 HEIGHT(5)\n"
     "  STRING ?S AT(0,0,,)\n END\nEND",
     4, "#number"},
};

TEST(LayoutParserTest, MalformedTextIsRefusedWithItsLine) {
  for (const BadLayout& bad : kBad) {
    LayoutResource res;
    res.name = "untouched";
    LayoutError err;
    // ParseLayout returns 1 on each failure here and 0 on success above. The name staying
    // "untouched" shows the resource is not filled in by a failed parse.
    EXPECT_EQ(ParseLayout(bad.text, &res, &err), 1) << bad.text;
    EXPECT_EQ(err.line, bad.line) << bad.text << " -> " << err.message;
    EXPECT_NE(err.message.find(bad.message_part), std::string::npos) << err.message;
    EXPECT_EQ(res.name, "untouched");
  }
}

}  // namespace
}  // namespace platform::print
