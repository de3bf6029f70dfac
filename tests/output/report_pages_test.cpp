// Pages as the report engine writes them, read back and exported: the
// reader and the HTML writer agree with the engine's page metafiles.
#include <gtest/gtest.h>

#include "output/html_generator.h"
#include "output/page_exporter.h"
#include "platform/print/page_metafile.h"
#include "tests/output/html_test_support.h"
#include "tests/output/recording_generator.h"

namespace output {
namespace {

using platform::print::PageBox;
using platform::print::PageItem;
using platform::print::PageLine;
using platform::print::PageModel;
using platform::print::PageText;
using testing::ReadLines;
using testing::TempDir;
using testing::TestHtmlGenerator;

// One page with four numbered items: two texts, a horizontal rule at y 2000 and a framing box.
// amount copies name and so keeps its font and y, changing only its text, x, box and background.
PageModel SamplePage() {
  PageModel page;
  page.number = 1;
  PageText name;
  name.box = {500, 1000, 2500, 1200};
  name.x = 510;
  name.y = 1010;
  name.text = "<Smith & Sons>";
  name.font.face = "Arial";
  name.font.points = 10;
  page.items.push_back(PageItem{1, name});
  PageText amount = name;
  amount.text = "   12.50";  // right-justified by its picture
  amount.x = 3000;
  amount.box = {3000, 1000, 4000, 1200};
  amount.background = 0xFFFF00;  // yellow, 0xRRGGBB in the model
  page.items.push_back(PageItem{2, amount});
  PageLine rule;
  rule.x1 = 500;
  rule.y1 = 2000;
  rule.x2 = 4000;
  rule.y2 = 2000;
  rule.width = 10;
  page.items.push_back(PageItem{3, rule});
  PageBox frame;
  frame.box = {400, 900, 4100, 2100};
  frame.border_width = 5;
  frame.border_colour = 0x0000FF;  // blue
  page.items.push_back(PageItem{4, frame});
  return page;
}

// The page is written with the engine's metafile writer and exported twice: first to the recorder
// to check the calls and formats, then to the HTML generator to check the files.
TEST(ReportPages, EnginePagesExportAsHtml) {
  TempDir dir;
  std::string page_file = dir / "page1.wmf";
  ASSERT_EQ(platform::print::WritePageMetafile(SamplePage(), page_file), 0);
  std::vector<std::string> pages = {page_file};

  testing::RecordingGenerator recorder;
  testing::RecordingErrors errors;
  PageExporter exporter;
  exporter.Init(&pages, &recorder, &errors);
  // Run(false) exports without a progress window.
  ASSERT_EQ(exporter.Run(false), 0);
  EXPECT_TRUE(errors.reported.empty());
  EXPECT_EQ(recorder.Ops(), (std::vector<std::string>{"BeginDocument", "BeginPage", "EmitString",
                                                      "EmitString", "EmitLine", "EmitBox",
                                                      "EndPage", "EndDocument"}));
  ASSERT_EQ(recorder.strings.size(), 2u);
  // A text with no background gives -1. The model's 0xRRGGBB yellow 0xFFFF00 arrives as COLORREF
  // 0x00FFFF, with red in the low byte, and blue 0x0000FF likewise becomes 0xFF0000.
  EXPECT_EQ(recorder.strings[0].BACKGROUNDCOLOR, -1);
  EXPECT_EQ(recorder.strings[1].BACKGROUNDCOLOR, 0x00FFFF);  // stored as COLORREF
  EXPECT_EQ(recorder.strings[0].SIZE, 10);
  EXPECT_EQ(recorder.boxes[0].style.BACKGROUNDCOLOR, -1);
  EXPECT_EQ(recorder.boxes[0].style.BORDERCOLOR, 0xFF0000);

  TestHtmlGenerator html(nullptr);
  // With subdirectories off, the page file rep_1.htm and the stylesheet rep.css are written beside
  // rep.htm in dir.
  html.setup = testing::SubdirectoriesOff;
  html.SetTargetFile(dir / "rep.htm");
  ASSERT_EQ(html.AskTarget(false), 0);
  exporter.Init(&pages, &html, &errors);
  ASSERT_EQ(exporter.Run(false), 0);
  // Each text is preceded by an empty rectangle span, and the rule and box become RectStyle3 and
  // RectStyle4. Markup characters in text are escaped, and the padded amount gets RightStyle.
  EXPECT_EQ(ReadLines(dir / "rep_1.htm"),
            (std::vector<std::string>{
                "<HTML>", "<HEAD>", "<LINK rel=\"stylesheet\" type=\"text/css\" href=\"rep.css\">",
                "</HEAD>", "<BODY>",
                "<SPAN class=\"RectStyle1\" id=\"Position1\"></SPAN>",
                "<SPAN class=\"TextStyle1 LeftStyle\" id=\"Position2\">&lt;Smith &amp; Sons&gt;"
                "</SPAN>",
                "<SPAN class=\"RectStyle2\" id=\"Position3\"></SPAN>",
                "<SPAN class=\"TextStyle1 RightStyle\" id=\"Position4\">   12.50</SPAN>",
                "<SPAN class=\"RectStyle3\" id=\"Position5\"></SPAN>",
                "<SPAN class=\"RectStyle4\" id=\"Position6\"></SPAN>", "</BODY>", "</HTML>"}));
  std::vector<std::string> css = ReadLines(dir / "rep.css");
  // In the stylesheet the colours are back in #RRGGBB form.
  EXPECT_NE(std::find(css.begin(), css.end(), "  background-color: #FFFF00;"), css.end());
  EXPECT_NE(std::find(css.begin(), css.end(), "  border-color: #0000FF;"), css.end());
}

}  // namespace
}  // namespace output
