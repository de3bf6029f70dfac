// The style sheet's declarations are ones a browser takes: each font style
// part as its own property, nothing for a missing font, a transparent fill a
// browser understands, and a generic family behind every named one. Checked
// declaration by declaration and by a CSS parser over a whole sheet.
#include "output/html_styles.h"

#include <gtest/gtest.h>

#include <vector>

#include "output/html_text.h"
#include "output/target_file.h"
#include "tests/output/css_check.h"
#include "tests/output/html_test_support.h"

namespace output {
namespace {

using testing::CheckCss;
using testing::TempDir;

TEST(HtmlTextStyles, DeclarationsPerFontStylePart) {
  struct Case {
    const char* face;
    int32_t size;
    int32_t style;
    int32_t color;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Verdana", 9, 400, 0,
       {"font-family: \"Verdana\", sans-serif;", "font-size: 9pt;", "color: #000000;", "font-weight: 400;"}},
      // Italic is a style of the font, not a weight: 400 + 4096.
      {"Verdana", 9, 4096 + 400, 0x0000FF,
       {"font-family: \"Verdana\", sans-serif;", "font-size: 9pt;", "color: #FF0000;", "font-weight: 400;",
        "font-style: italic;"}},
      {"Courier New", 10, 700 + 8192 + 16384, 0,
       {"font-family: \"Courier New\", monospace;", "font-size: 10pt;", "color: #000000;", "font-weight: 700;",
        "text-decoration: underline line-through;"}},
      {"Times New Roman", 12, 0, 0,
       {"font-family: \"Times New Roman\", serif;", "font-size: 12pt;", "color: #000000;", "font-weight: normal;"}},
      {"Microsoft Sans Serif", 8, 4096, 0,
       {"font-family: \"Microsoft Sans Serif\", sans-serif;", "font-size: 8pt;", "color: #000000;",
        "font-weight: normal;", "font-style: italic;"}},
      // Weights between CSS's nine go to the nearest one.
      {"Arial Black", 10, 949 + 8192, 0,
       {"font-family: \"Arial Black\", sans-serif;", "font-size: 10pt;", "color: #000000;", "font-weight: 900;",
        "text-decoration: underline;"}},
      {"Arial", 10, 40, 0, {"font-family: \"Arial\", sans-serif;", "font-size: 10pt;", "color: #000000;",
                            "font-weight: 100;"}},
      // No face and no size: nothing is declared for them.
      {"", 0, 0, 0, {"color: #000000;", "font-weight: normal;"}},
      {"   ", -3, 16384, 0, {"color: #000000;", "font-weight: normal;", "text-decoration: line-through;"}},
      // A face name cannot leave its string.
      {"Bad\"Face\\;}", 9, 400, 0,
       {"font-family: \"Bad\\22 Face\\5C ;}\", sans-serif;", "font-size: 9pt;", "color: #000000;",
        "font-weight: 400;"}},
      {"Caf\xE9 Mono", 9, 400, 0,
       {"font-family: \"Caf\\E9  Mono\", monospace;", "font-size: 9pt;", "color: #000000;", "font-weight: 400;"}},
  };
  for (const Case& c : cases) {
    TextStyleRec t;
    t.FACE = c.face;
    t.SIZE = c.size;
    t.STYLE = c.style;
    t.COLOR = c.color;
    EXPECT_EQ(TextStyleDeclarations(t), c.expected) << "'" << c.face << "' " << c.style;
  }
}

// A sheet with every kind of rule the writer makes, awkward values included,
// passes the parser; the declarations the writer used to make do not, so the
// check is one that can fail.
TEST(HtmlStyleSheet, ParserFindsNoInvalidDeclaration) {
  TempDir dir;
  HtmlStyles styles;
  styles.TextStyle(9, "Verdana", 400, 0);
  styles.TextStyle(9, "Verdana", 4096 + 400, 0);
  styles.TextStyle(8, "Courier New", 700 + 8192 + 16384, 0x123456);
  styles.TextStyle(0, "", 0, -1);
  styles.TextStyle(14, "Wingdings", 700, 0);
  styles.TextStyle(9, "Odd\"Name\\}", 1000, 0);
  styles.RectStyle(-1, 0, 0, 0);
  styles.RectStyle(0xFFFFFF, 0, PenMm(16), 0);
  styles.RectStyle(0, 0x00FF00, PenMm(2), 1);
  styles.RectStyle(0, 0, PenMm(6), 2);
  styles.Position(PositionMm(1000, 500, 1200, 2500, 0));
  styles.Position(PositionMm(2000, 500, 2000, 4000, 10));
  styles.Position(PositionMm(-18, 4230, 174, 4230, 6));
  TargetFile css;
  css.SetTargetName(dir / "all.css");
  ASSERT_TRUE(css.OpenFile(true));
  styles.WriteCss(css);
  ASSERT_TRUE(css.CloseFile());
  const testing::CssCheck good = CheckCss(dir / "all.css");
  ASSERT_TRUE(good.ran) << good.problems;
  EXPECT_EQ(good.problems, "");

  std::ofstream(dir / "old.css") << ".a\n{\n  font-family: ;\n  font-weight: 4496;\n}\n"
                                 << ".b\n{\n  background-color: # transparent;\n}\n";
  const testing::CssCheck bad = CheckCss(dir / "old.css");
  ASSERT_TRUE(bad.ran) << bad.problems;
  EXPECT_NE(bad.problems.find("font-family"), std::string::npos) << bad.problems;
  EXPECT_NE(bad.problems.find("4496"), std::string::npos) << bad.problems;
  EXPECT_NE(bad.problems.find("transparent"), std::string::npos) << bad.problems;
}

}  // namespace
}  // namespace output
