// Auto sizes and justification come from real text metrics.
#include <gtest/gtest.h>

#include "platform/print/band_renderer.h"
#include "platform/print/font_catalog.h"
#include "platform/print/layout_parser.h"

namespace platform::print {
namespace {

// Five STRING controls exercise the renderer: an AT with empty width and height asks for a size
// taken from the measured text, RIGHT(50) sets a right offset, TRN marks text as transparent, and
// only #6 lacks it. Sizes are in thousandths of an inch, so 9 points is 9/72 of an inch, or 125
// units.
constexpr const char* kLayout = R"(
RESOURCE 'M' KEY 'M'
REPORT 'R' AT(0,0,6500,7000) FONT('DejaVu Sans',9,REGULAR)
  DETAIL ?D #1 HEIGHT(500)
    STRING ?AUTO   #2 AT(100,20,,) TEXT('Customer') LEFT TRN
    STRING ?RIGHT  #3 AT(4855,0,755,) USE(PRICE) PIC('n10.2') FONT('DejaVu Sans Mono',8,REGULAR) RIGHT(50) TRN
    STRING ?CENTRE #4 AT(2448,73,1600,177) TEXT('Customer Totals') CENTER TRN
    STRING ?RAUTO  #5 AT(615,40,,) USE(PRICE) FONT('DejaVu Sans Mono',10,BOLD) RIGHT TRN
    STRING ?OPAQUE #6 AT(0,0,,) TEXT('7') LEFT
  END
END
)";

class TextMetricsTest : public ::testing::Test {
 protected:
  // The band is parsed and rendered once per test, and every test reads the resulting items_. The
  // context points at fixture members, so those members must stay alive as long as ctx_ is used.
  void SetUp() override {
    LayoutError err;
    ASSERT_EQ(ParseLayout(kLayout, &res_, &err), 0) << err.message;
    ctx_.layout = &res_.reports[0];
    ctx_.fonts = &fonts_;
    ctx_.binding = &binding_;
    items_ = RenderBand(res_.reports[0].bands[0], ctx_);
  }
  // Returns the first item drawn for the given control number. It throws runtime_error when there
  // is none, and std::get throws when that item is not text.
  const PageText& Text(int control) const {
    for (const PageItem& i : items_) {
      if (i.control == control) return std::get<PageText>(i.shape);
    }
    throw std::runtime_error("no such control");
  }
  TextExtent Measure(const FontSpec& spec, const std::string& s) { return fonts_.Measure(spec, s); }

  LayoutResource res_;
  FontCatalog fonts_;
  // Every USE control gets this same picture text whatever its layout, so #3 and #5 both render "
  // 123.45".
  FunctionBinding binding_{[](const ControlLayout&) { return std::string("    123.45"); }};
  BandContext ctx_;
  std::vector<PageItem> items_;
};

TEST_F(TextMetricsTest, InstalledFacesAreFoundAndMissingOnesSubstituted) {
  const ResolvedFont* mono = fonts_.Resolve({"DejaVu Sans Mono", 9, FontStyle::kRegular});
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->family, "DejaVu Sans Mono");
  const ResolvedFont* bold = fonts_.Resolve({"DejaVu Sans", 9, FontStyle::kBold});
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->bold);
  // Faces of the report that no Linux box has still get a face to draw with.
  for (const char* face : {"Verdana", "Franklin Gothic Medium", "Arial Black", "Courier New", "Arial"}) {
    const ResolvedFont* f = fonts_.Resolve({face, 9, FontStyle::kRegular});
    ASSERT_NE(f, nullptr) << face;
    EXPECT_FALSE(f->file.empty()) << face;
  }
}

TEST_F(TextMetricsTest, MeasuresLikeTheFontDoes) {
  const FontSpec mono{"DejaVu Sans Mono", 9, FontStyle::kRegular};
  const int one = Measure(mono, "0").width;
  // A mono digit is about 0.6 em. At 9 points that is 0.6 × 125 = 75, which the bounds 60–90
  // bracket.
  EXPECT_GT(one, 60);  // 0.6 em of 125 units
  EXPECT_LT(one, 90);
  // Ten digits must come to ten single widths within 5 units, so widths add up with little
  // rounding drift per glyph.
  EXPECT_NEAR(Measure(mono, "0123456789").width, 10 * one, 5);
  const FontSpec sans{"DejaVu Sans", 9, FontStyle::kRegular};
  EXPECT_LT(Measure(sans, "iiii").width, Measure(sans, "WWWW").width);  // proportional
  EXPECT_GT(Measure({"DejaVu Sans", 9, FontStyle::kBold}, "Customer").width, Measure(sans, "Customer").width);
  EXPECT_GT(Measure({"DejaVu Sans", 18, FontStyle::kRegular}, "Customer").width, Measure(sans, "Customer").width);
  // Empty text has no width but still takes a full line height.
  const TextExtent e = Measure(sans, "");
  EXPECT_EQ(e.width, 0);
  EXPECT_GT(e.height, 125);  // a line is taller than the em
  EXPECT_LT(e.height, 200);
}

TEST_F(TextMetricsTest, AutoSizeIsTheMeasuredText) {
  const PageText& t = Text(2);
  const TextExtent e = Measure({"DejaVu Sans", 9, FontStyle::kRegular}, "Customer");
  // An auto box grows from its AT corner by the measured extent. With "Customer" at width w and
  // height h, that gives {100, 20, 100+w, 20+h}.
  EXPECT_EQ(t.box, (Rect{100, 20, 100 + e.width, 20 + e.height}));
  EXPECT_EQ(t.x, 100);
  EXPECT_EQ(t.y, 20);
  EXPECT_EQ(t.font, (FontSpec{"DejaVu Sans", 9, FontStyle::kRegular}));
  EXPECT_EQ(t.background, kNoColour);
}

TEST_F(TextMetricsTest, RightJustifiedTextEndsOffsetInsideTheBox) {
  const PageText& t = Text(3);
  const TextExtent e = Measure({"DejaVu Sans Mono", 8, FontStyle::kRegular}, "    123.45");
  EXPECT_EQ(t.text, "    123.45");  // leading blanks of the picture are kept
  EXPECT_EQ(t.box.left, 4855);
  EXPECT_EQ(t.box.right, 4855 + 755);
  // The width 755 is given but the height is empty, so only the height is measured.
  EXPECT_EQ(t.box.bottom - t.box.top, e.height);  // "auto" height
  // RIGHT(50) puts the text's right edge 50 inside the box: 4855 + 755 − 50 = 5560.
  EXPECT_EQ(t.x + e.width, 4855 + 755 - 50);
}

TEST_F(TextMetricsTest, CentredTextSitsInTheMiddle) {
  const PageText& t = Text(4);
  const TextExtent e = Measure({"DejaVu Sans", 9, FontStyle::kRegular}, "Customer Totals");
  // The gap on the left equals the gap on the right, within 1 for an odd leftover that cannot be
  // halved evenly.
  EXPECT_NEAR(t.x - 2448, 2448 + 1600 - (t.x + e.width), 1);
  // A box given in full is kept as given: 2448 + 1600 = 4048 and 73 + 177 = 250.
  EXPECT_EQ(t.box, (Rect{2448, 73, 4048, 250}));
}

TEST_F(TextMetricsTest, RightJustifiedAutoWidthFitsTheText) {
  const PageText& t = Text(5);
  const TextExtent e = Measure({"DejaVu Sans Mono", 10, FontStyle::kBold}, "    123.45");
  // With an auto width the box is exactly as wide as the text, so right justification leaves the
  // text at the box's left edge.
  EXPECT_EQ(t.x, 615);
  EXPECT_EQ(t.box.right, 615 + e.width);
}

TEST_F(TextMetricsTest, NonTransparentTextHasAWhiteBackground) {
  // The result 0xFFFFFF is asserted for #6, the only control without TRN.
  EXPECT_EQ(Text(6).background, 0xFFFFFF);
}

}  // namespace
}  // namespace platform::print

#include "platform/print/text_encoding.h"

namespace platform::print {
namespace {

TEST(TextEncodingTest, SingleByteTextsDrawAsTheirCharacters) {
  EXPECT_EQ(Cp1252ToUtf8("M\xFCller \x80 5"), "M\xC3\xBCller \xE2\x82\xAC 5");
  // The undefined byte becomes U+FFFD, the replacement character, instead of being dropped.
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");  // undefined in the code page
  // Measure takes raw code page bytes, so a lone 0xFC byte is measured as the character it stands
  // for.
  FontCatalog fonts;
  const FontSpec sans{"DejaVu Sans", 9, FontStyle::kRegular};
  // "ü" measures as a letter, not as a missing glyph or nothing.
  EXPECT_NEAR(fonts.Measure(sans, "\xFC").width, fonts.Measure(sans, "u").width, 2);
}

}  // namespace
}  // namespace platform::print

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace platform::print {
namespace {

// Widths as FreeType gives them glyph by glyph, with no memory between
// texts: what every text must measure, whatever was measured before it.
int FreeTypeWidth(const ResolvedFont& font, int points, std::string_view text) {
  // A fresh library and face are opened on every call, so nothing is shared with the catalog's
  // cache. The function returns -1 when either the library or the face cannot be set up.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return -1;
  FT_Pos advance = 0;
  if (FT_New_Face(library, font.file.c_str(), font.index, &face) == 0 &&
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(points) * 64, 1000, 1000) == 0) {
    for (char c : text) {
      // Each byte goes through the code page to a code point and then to a glyph index. A glyph
      // that fails to load adds no advance.
      const FT_UInt glyph = FT_Get_Char_Index(face, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
      if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) advance += face->glyph->advance.x;
    }
  } else {
    // A failed face gives −64, which divides down to −1.
    advance = -64;
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  // Advances are summed in 26.6 and rounded only once at the end, not glyph by glyph.
  return static_cast<int>(std::lround(static_cast<double>(advance) / 64.0));
}

// One face at several sizes and styles shares a FreeType face inside the
// catalog; measuring them interleaved must not mix their metrics.
TEST(TextMeasureCacheTest, InterleavedMeasuresMatchFreeTypeGlyphByGlyph) {
  // The same family appears at two sizes and three styles, plus a face that must be substituted,
  // to tempt a shared face into keeping the wrong size.
  const std::vector<FontSpec> specs = {
      {"DejaVu Sans", 9, FontStyle::kRegular}, {"DejaVu Sans", 14, FontStyle::kRegular},
      {"DejaVu Sans", 9, FontStyle::kBold},    {"DejaVu Sans Mono", 8, FontStyle::kRegular},
      {"Verdana", 8, FontStyle::kRegular},     {"DejaVu Sans", 9, FontStyle::kItalic},
  };
  // The texts cover empty text, high code page bytes, and a long run ending in bytes that include
  // one with no character.
  const std::vector<std::string> texts = {"Customer", "WWWWiiii 0123456789", "M\xFCller \x80 5,00", "",
                                          std::string(200, 'x') + "\xFF\x81\xA0"};
  FontCatalog fonts;
  // The second round measures against whatever state the first round left in the cache.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) {
      for (const FontSpec& spec : specs) {
        const ResolvedFont* font = fonts.Resolve(spec);
        ASSERT_NE(font, nullptr) << spec.face;
        const TextExtent e = fonts.Measure(spec, text);
        // Widths must match exactly, not just closely.
        EXPECT_EQ(e.width, FreeTypeWidth(*font, spec.points, text)) << spec.face << " " << spec.points << " " << text;
        // The line metrics belong to the size measured, not to the last one.
        EXPECT_NEAR(e.height, PointsToThousandths(spec.points) * 1.17, PointsToThousandths(spec.points) * 0.2);
      }
    }
  }
}

}  // namespace
}  // namespace platform::print
