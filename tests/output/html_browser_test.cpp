// Opens an exported document in a headless browser and drives its
// navigation frame as a reader would: the links First, Next, Last and Prior,
// the page list, the style sheet and the escaped texts. Skipped where no
// browser is installed or it cannot start.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "output/html_generator.h"
#include "tests/output/html_test_support.h"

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

}  // namespace
}  // namespace output
