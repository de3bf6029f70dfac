// Opens an exported document in a headless browser and drives its
// navigation frame as a reader would: the links First, Next, Last and Prior,
// the page list, the style sheet and the escaped texts. Then compares a
// screenshot of an exported page with the preview of the same page. Skipped
// where no browser is installed or it cannot start.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "output/html_generator.h"
#include "output/page_exporter.h"
#include "platform/print/font_catalog.h"
#include "platform/print/page_metafile.h"
#include "platform/print/page_render.h"
#include "tests/output/devtools_pipe.h"
#include "tests/output/html_test_support.h"
#include "tests/output/ink_compare.h"
#include "tests/output/recording_generator.h"

namespace output {
namespace {

using testing::TempDir;
using testing::TestHtmlGenerator;

std::string FindBrowser() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser",
                           "/usr/bin/google-chrome"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

// The harness clicks the navigation links one after the other and notes
// which page the report frame shows after each.
const char* kHarness = R"(<html><body>
<iframe id="f" src="Sales%20Q1.htm" width="900" height="700"></iframe>
<pre id="out"></pre>
<script>
function log(s) { document.getElementById('out').textContent += s + "\n"; }
function shown(top) {
  try {
    var h = decodeURIComponent(top.RptFrame.location.href);
    return h.substring(h.lastIndexOf('/', h.lastIndexOf('/') - 1) + 1);
  } catch (e) { return 'unreadable'; }
}
var steps = [['Next', 2], ['Last', 3], ['Prior', 1], ['First', 0]];
function step(top, nav, i) {
  if (i == steps.length) {
    var doc = top.RptFrame.document;
    var span = doc.getElementsByTagName('SPAN')[0];
    log('text ' + span.textContent);
    log('position ' + top.RptFrame.getComputedStyle(span).position);
    log('scripts ' + doc.getElementsByTagName('script').length);
    log('done');
    return;
  }
  nav.document.links[steps[i][1]].click();
  setTimeout(function() { log(steps[i][0] + ' ' + shown(top)); step(top, nav, i + 1); }, 400);
}
window.onload = function() {
  setTimeout(function() {
    var top = document.getElementById('f').contentWindow;
    var nav = top.NavFrame;
    var list = nav.document.frmNav.selPage.options;
    log('start ' + shown(top));
    log('list ' + list.length + ' ' + list[0].text + ' ' + list[12].text);
    step(top, nav, 0);
  }, 800);
};
</script></body></html>
)";

TEST(HtmlInBrowser, NavigationFrameMovesBetweenPages) {
  std::string browser = FindBrowser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.setup = [](HtmlGenerator& g) { g.SetDocumentName("Fennel Demo Report"); };
  gen.SetTargetFile(dir / "Sales Q1.htm");  // a blank in the name, pages in a subdirectory
  ASSERT_EQ(gen.AskTarget(false), 0);
  ASSERT_EQ(gen.BeginDocument(12), 0);
  for (int page = 1; page <= 12; ++page) {
    ASSERT_EQ(gen.BeginPage("p.wmf", 0, 0, 8500, 11000), 0);
    STRINGFORMAT s;
    s.pos = {1000, 500, 1200, 2500};
    s.TOPTEXT = 1010;
    s.LEFTTEXT = 510;
    s.FACE = "Arial";
    s.SIZE = 10;
    gen.EmitString("", "<script>x()</script> page " + std::to_string(page), s);
    ASSERT_EQ(gen.EndPage(), 0);
  }
  ASSERT_EQ(gen.EndDocument(), 0);
  std::ofstream(dir / "harness.html") << kHarness;

  std::string command = "timeout 90 " + browser +
                        " --headless --no-sandbox --disable-gpu --allow-file-access-from-files"
                        " --user-data-dir='" + (dir / "profile") +
                        "' --virtual-time-budget=20000 --dump-dom 'file://" +
                        (dir / "harness.html") + "' 2>/dev/null";
  std::string dom = RunCommand(command);
  size_t at = dom.find("<pre id=\"out\">");
  if (at == std::string::npos) GTEST_SKIP() << "the browser did not run";
  size_t end = dom.find("</pre>", at);
  std::string out = dom.substr(at + 14, end - at - 14);
  EXPECT_EQ(out,
            "start Sales Q1_Files/Sales Q1_01.htm\n"
            "list 13 Select Page Page_12\n"
            "Next Sales Q1_Files/Sales Q1_02.htm\n"
            "Last Sales Q1_Files/Sales Q1_12.htm\n"
            "Prior Sales Q1_Files/Sales Q1_11.htm\n"
            "First Sales Q1_Files/Sales Q1_01.htm\n"
            "text &lt;script&gt;x()&lt;/script&gt; page 1\n"
            "position absolute\n"
            "scripts 0\n"
            "done\n");
}

namespace print = platform::print;

print::PageText Text(int x, int y, int width, std::string text, int points = 10,
                     print::FontStyle style = print::FontStyle::kRegular) {
  print::PageText t;
  t.box = {x, y, x + width, y + points * 20};
  t.x = x;
  t.y = y;
  t.text = std::move(text);
  t.font = {"Arial", points, style};
  return t;
}

// A page of the order report's shape: title, column heads, detail rows with
// rules, a frame. Pages differ in their customers and in how many rows they
// hold, as two pages of one report do.
print::PageModel ReportPage(int number, int rows) {
  print::PageModel page;
  page.number = number;
  int control = 1;
  auto add = [&](auto shape) { page.items.push_back(print::PageItem{control++, shape}); };
  add(Text(500, 400, 5000, "Report of Orders by Customer", 16, print::FontStyle::kBold));
  const char* heads[] = {"Customer", "Order", "Date", "Quantity", "Amount"};
  for (int c = 0; c < 5; ++c) add(Text(500 + c * 1500, 1000, 1400, heads[c], 10, print::FontStyle::kBold));
  for (int r = 0; r < rows; ++r) {
    const int y = 1400 + r * 300;
    const int n = number * 100 + r;
    add(Text(500, y, 1400, (number == 1 ? "Smith " : "Okafor ") + std::to_string(n)));
    add(Text(2000, y, 1400, std::to_string(10000 + n * 7)));
    add(Text(3500, y, 1400, std::to_string(1 + r % 28) + "/0" + std::to_string(1 + number) + "/2026"));
    add(Text(5000, y, 1400, std::to_string((n * 37) % 90 + 1)));
    add(Text(6500, y, 1400, std::to_string((n * 7919) % 100000 / 100.0).substr(0, 6)));
    print::PageLine rule;
    rule.x1 = 500;
    rule.x2 = 8000;
    rule.y1 = rule.y2 = y + 260;
    rule.width = 10;
    add(rule);
  }
  print::PageBox frame;
  frame.box = {400, 300, 8100, 1400 + rows * 300 + 100};
  frame.border_width = 15;
  add(frame);
  add(Text(500, 10300, 2000, "Page " + std::to_string(number)));
  return page;
}

// The exported page (Chromium, DevTools screenshot of a viewport the size
// of the paper at 96 CSS pixels per inch, scale 1) against our cairo preview
// of the same page at 96 dpi. Both draw "Arial" with the face fontconfig
// finds, so texts have the same shapes and widths; what differs is
// anti-aliasing, hinting and how each rounds positions to pixels, which the
// 2 px dilation and a search over shifts of up to 4 px absorb. A page
// drawn further off than that is wrong, not rounded differently.
//
// Threshold 0.60 on the intersection over union of the ink masks: the same
// page measured 0.85 (28 rows) and 0.79 (11 rows); another page of the same
// report (same title, heads, columns and rules, other rows) measured 0.37,
// because its texts do not overlap ours. The threshold sits between, and the
// wrong-page pairs are asserted below it so that the measure is shown to
// fail a wrong page. The figures are printed on every run.
constexpr double kSamePageIou = 0.60;
constexpr int kDilatePx = 2;
constexpr int kMaxShiftPx = 4;

TEST(HtmlInBrowser, ScreenshotOfExportedPageMatchesPreview) {
  std::string browser = FindBrowser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempDir dir;
  std::vector<std::string> metafiles;
  for (auto [number, rows] : {std::pair{1, 28}, std::pair{2, 11}}) {
    metafiles.push_back(dir / ("page" + std::to_string(number) + ".wmf"));
    ASSERT_EQ(print::WritePageMetafile(ReportPage(number, rows), metafiles.back()), 0);
  }
  print::FontCatalog fonts;
  std::vector<std::string> previews;
  std::string error;
  std::filesystem::create_directories(dir / "preview");
  ASSERT_EQ(print::WritePreviewPngs(metafiles, fonts, dir / "preview", 96, &previews, &error),
            print::kRenderOk)
      << error;
  ASSERT_EQ(previews.size(), 2u);

  TestHtmlGenerator html(nullptr);
  html.setup = testing::SubdirectoriesOff;
  html.SetTargetFile(dir / "rep.htm");
  ASSERT_EQ(html.AskTarget(false), 0);
  testing::RecordingErrors errors;
  PageExporter exporter;
  exporter.Init(&metafiles, &html, &errors);
  ASSERT_EQ(exporter.Run(false), 0);

  testing::DevToolsPipe chromium;
  if (!chromium.Start(browser, dir / "profile"))
    GTEST_SKIP() << "the browser did not start: " << chromium.error();
  ASSERT_TRUE(chromium.OpenTab(816, 1056, 1.0)) << chromium.error();  // letter paper at 96 dpi
  std::vector<testing::GrayImage> shots;
  for (const char* page : {"rep_1.htm", "rep_2.htm"}) {
    ASSERT_TRUE(chromium.Navigate("file://" + (dir / page))) << chromium.error();
    shots.push_back(testing::GrayFromPng(chromium.CaptureScreenshotPng()));
    ASSERT_FALSE(shots.back().empty()) << page << ": " << chromium.error();
  }
  const testing::GrayImage preview1 = testing::GrayFromPngFile(previews[0]);
  const testing::GrayImage preview2 = testing::GrayFromPngFile(previews[1]);
  ASSERT_EQ(preview1.width, shots[0].width);
  ASSERT_EQ(preview1.height, shots[0].height);

  struct Case {
    const char* what;
    const testing::GrayImage& shot;
    const testing::GrayImage& preview;
    bool same;
  };
  const Case cases[] = {{"page 1 against its preview", shots[0], preview1, true},
                        {"page 2 against its preview", shots[1], preview2, true},
                        {"page 1 against page 2's preview", shots[0], preview2, false},
                        {"page 2 against page 1's preview", shots[1], preview1, false}};
  for (const Case& c : cases) {
    const testing::InkMatch m = testing::CompareInk(c.preview, c.shot, kDilatePx, kMaxShiftPx);
    std::printf("[ measured ] %s: ink IoU %.3f at shift (%d, %d); ink %ld / %ld px\n", c.what, m.iou,
                m.shift_x, m.shift_y, m.ink_a, m.ink_b);
    EXPECT_GT(m.ink_b, 1000) << c.what << ": the screenshot is (nearly) blank";
    if (c.same) {
      EXPECT_GE(m.iou, kSamePageIou) << c.what;
    } else {
      EXPECT_LT(m.iou, kSamePageIou) << c.what;
    }
  }
}

}  // namespace
}  // namespace output
