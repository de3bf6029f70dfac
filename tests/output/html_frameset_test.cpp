/*
 * Checks the frameset, navigation page and page files that an HTML export writes for a target
 * file, line by line. WriteDocument drives the generator in the order these tests rely on: target
 * name, optional file list, AskTarget, BeginDocument, one BeginPage/EndPage pair per page, then
 * EndDocument. Each test's setup hook configures the generator, for example turning subdirectories
 * off so every file lands beside the target. The cases cover page-number padding, escaping of the
 * document name and navigation texts, paths into the pages subdirectory, the recorded file list, a
 * document with no pages, and percent-encoding of awkward file names.
 */
#include <gtest/gtest.h>

#include "output/html_generator.h"
#include "tests/output/html_test_support.h"

namespace output {
namespace {

using testing::ReadLines;
using testing::TempDir;
using testing::TestHtmlGenerator;

// Writes a document of n empty pages to dir/name.
void WriteDocument(TestHtmlGenerator& gen, const std::string& target, int pages,
                   OutputFileList* files = nullptr) {
  // With a target name set, AskTarget(false) returns 0 here without a dialog, which these
  // generators need because they are built with null dialogs.
  gen.SetTargetFile(target);
  if (files != nullptr) gen.SetFileList(files);
  // An ASSERT failing inside this void helper returns only from the helper, so the calling test
  // goes on and reports its own later mismatches.
  ASSERT_EQ(gen.AskTarget(false), 0);
  ASSERT_EQ(gen.BeginDocument(pages), 0);
  for (int i = 0; i < pages; ++i) {
    // Every page gets the same name and an 8500 by 11000 box and holds no objects, so each page
    // file is an empty page.
    ASSERT_EQ(gen.BeginPage("p.wmf", 0, 0, 8500, 11000), 0);
    ASSERT_EQ(gen.EndPage(), 0);
  }
  // The frameset and navigation files are read only after this call, once the document has ended.
  ASSERT_EQ(gen.EndDocument(), 0);
}

// Twelve pages give two-digit numbers: pages rep_01 to rep_12, a pad width of 2, and the first
// frame pointing at rep_01.htm.
TEST(HtmlFrameset, TwelvePagesWithoutSubdirectories) {
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.setup = [](HtmlGenerator& g) {
    g.SetSubDirectories(false, false, false, "_Images", "_Files");
    // The '&', '<' and '>' in the name check that the title is escaped as &amp;, &lt; and &gt;.
    g.SetDocumentName("Orders & <Customers>");
  };
  WriteDocument(gen, dir / "rep.htm", 12);
  std::vector<std::string> frameset = ReadLines(dir / "rep.htm");
  // ReadLines splits on CR LF, so each element is one line without its line end, and the frame
  // sources start with "./" because the pages sit beside the frameset.
  EXPECT_EQ(frameset, (std::vector<std::string>{
                          "<html>",
                          "<head>",
                          "<title>Orders &amp; &lt;Customers&gt;</title>",
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=iso-8859-1\">",
                          "<meta name=\"generator\" content=\"Volterm Report Output Manager\">",
                          "</head>",
                          "<frameset rows=\"30,*\" frameborder=\"NO\" border=\"0\" "
                          "framespacing=\"0\" cols=\"*\">",
                          "  <frame name=\"NavFrame\" scrolling=\"NO\" noresize "
                          "src=\"./rep_pgNav.htm\" marginheight=\"0\">",
                          "  <frame name=\"RptFrame\" src=\"./rep_01.htm\" marginheight=\"0\">",
                          "</frameset>",
                          "<noframes>",
                          "<body bgcolor=\"#FFFFFF\"topmargin=0 bottommargin=0 leftmargin=0 "
                          "rightmargin=0>",
                          "</body>",
                          "</noframes>",
                          "</html>"}));
  std::vector<std::string> nav = ReadLines(dir / "rep_pgNav.htm");
  // The navigation page is a fixed 100-line script page, and only chosen lines are checked; the
  // indices are zero-based.
  ASSERT_EQ(nav.size(), 100u);
  // The base name is the target's stem plus "_", which the script joins with a padded page number
  // and the extension.
  EXPECT_EQ(nav[7], "var basename        = \"rep_\";");
  EXPECT_EQ(nav[8], "");
  EXPECT_EQ(nav[9], "");
  // The extension width counts the dot: '.htm' is 4 characters.
  EXPECT_EQ(nav[10], "var pages           = 12;");
  EXPECT_EQ(nav[11], "var pagenumpad      = 2;");
  EXPECT_EQ(nav[12], "var extension       = '.htm';");
  EXPECT_EQ(nav[13], "var extensionwidth  = 4;");
  EXPECT_EQ(nav[36], "        selPage.options[0] = new Option('Select Page','');");
  EXPECT_EQ(nav[38], "            pgName = 'Page_' + pad(i,pagenumpad) ;");
  EXPECT_EQ(nav[45], " var thisPage = currentPage();");
  EXPECT_EQ(nav[56], "            }");
  EXPECT_EQ(nav[77],
            " return( Math.abs(strURL.slice(strURL.length-startpos,strURL.length-endpos)) );");
  EXPECT_EQ(nav[87], "    <td valign=\"middle\"><a href=\"JAVASCRIPT:quickNav('First');\">"
                     "[First]</a></td>");
  EXPECT_EQ(nav[95], "    <td><a href=\"JAVASCRIPT:loadRptPage();\">Load Page</a></td>");
  EXPECT_EQ(nav[99], "</html>");
  // %02d matches the pad width of 2, so page 3 is looked for as rep_03.htm.
  for (int page = 1; page <= 12; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "rep_%02d.htm", page);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  }
}

// Nine pages need only one digit, so the pad is 1, the files are rep_1 to rep_9, and the frame
// starts at rep_1.htm.
TEST(HtmlFrameset, NinePagesAreNotPadded) {
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.setup = [](HtmlGenerator& g) {
    g.SetSubDirectories(false, false, false, "_Images", "_Files");
    // The apostrophe in the second text and the '<' in the fourth text exercise the script
    // escaping and the HTML escaping checked below.
    g.SetNavigationTexts("Go", "P'", "Pick", "<", ">", ">>", "<<");
  };
  WriteDocument(gen, dir / "rep.htm", 9);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "rep_9.htm"));
  std::vector<std::string> nav = ReadLines(dir / "rep_pgNav.htm");
  ASSERT_EQ(nav.size(), 100u);
  EXPECT_EQ(nav[11], "var pagenumpad      = 1;");
  EXPECT_EQ(ReadLines(dir / "rep.htm")[8],
            "  <frame name=\"RptFrame\" src=\"./rep_1.htm\" marginheight=\"0\">");
  // navigation texts are escaped for the script and for the page
  EXPECT_EQ(nav[38], "            pgName = 'P\\'' + pad(i,pagenumpad) ;");
  // The fourth text, "<", shows up escaped as [&lt;] in the Prior link.
  EXPECT_EQ(nav[88], "    <td valign=\"middle\"><a href=\"JAVASCRIPT:quickNav('Prior');\">"
                     "[&lt;]</a></td>");
}

// Subdirectories keep their default setting here, so the pages and the navigation page go into
// rep_Files while the frameset stays at the target.
TEST(HtmlFrameset, SubdirectoriesAndTheFileList) {
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.setup = [](HtmlGenerator& g) { g.SetDocumentName("Fennel Demo Report"); };
  OutputFileList files;
  WriteDocument(gen, dir / "rep.htm", 2, &files);
  std::vector<std::string> frameset = ReadLines(dir / "rep.htm");
  // The frameset has the same 15 lines as in the first test; only its frame sources change.
  ASSERT_EQ(frameset.size(), 15u);
  EXPECT_EQ(frameset[7], "  <frame name=\"NavFrame\" scrolling=\"NO\" noresize "
                         "src=\"./rep_Files/rep_pgNav.htm\" marginheight=\"0\">");
  EXPECT_EQ(frameset[8],
            "  <frame name=\"RptFrame\" src=\"./rep_Files/rep_1.htm\" marginheight=\"0\">");
  // Because the navigation page lives in rep_Files beside the pages, its base name carries no
  // directory part.
  std::vector<std::string> nav = ReadLines(dir / "rep_Files/rep_pgNav.htm");
  // the script's addresses are relative to the navigation page beside the
  // pages, in every browser
  ASSERT_EQ(nav.size(), 100u);
  EXPECT_EQ(nav[7], "var basename        = \"rep_\";");
  EXPECT_EQ(nav[9], "");
  EXPECT_EQ(nav[10], "var pages           = 2;");
  // The document name is also the title of the navigation page.
  EXPECT_EQ(nav[2], "<title>Fennel Demo Report</title>");
  std::vector<std::string> page = ReadLines(dir / "rep_Files/rep_1.htm");
  // The page links the style sheet by its bare name, since the sheet is written into rep_Files
  // beside it.
  EXPECT_EQ(page[2], "<LINK rel=\"stylesheet\" type=\"text/css\" href=\"rep.css\">");
  // The list holds the target twice, once before the pages and once after them, with the pages in
  // order and the style sheet last, inside the subdirectory.
  EXPECT_EQ(files, (OutputFileList{dir / "rep.htm", dir / "rep_Files/rep_1.htm",
                                   dir / "rep_Files/rep_2.htm", dir / "rep.htm",
                                   dir / "rep_Files/rep.css"}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "rep_Files/rep.css"));
}

// With zero pages, no frameset or navigation page is written, but the style sheet still is, and
// the file list holds only the target name.
TEST(HtmlFrameset, NoPagesNoFramesetButAStyleSheet) {
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.setup = [](HtmlGenerator& g) { g.SetSubDirectories(false, false, false, "_I", "_F"); };
  OutputFileList files;
  WriteDocument(gen, dir / "rep.htm", 0, &files);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "rep.htm"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "rep_pgNav.htm"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "rep.css"));
  EXPECT_EQ(files, OutputFileList{dir / "rep.htm"});
}

// The name contains a space, a double quote and '#'; on disk the files keep the raw name.
TEST(HtmlFrameset, NamesWithUrlCharactersStayLinked) {
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.setup = [](HtmlGenerator& g) { g.SetSubDirectories(false, false, false, "_I", "_F"); };
  WriteDocument(gen, dir / "Q1 \"#2\".htm", 1);
  std::vector<std::string> frameset = ReadLines(dir / "Q1 \"#2\".htm");
  ASSERT_EQ(frameset.size(), 15u);
  // In the frame source the space becomes %20, the quote %22 and '#' %23.
  EXPECT_EQ(frameset[8],
            "  <frame name=\"RptFrame\" src=\"./Q1%20%22%232%22_1.htm\" marginheight=\"0\">");
  std::vector<std::string> nav = ReadLines(dir / "Q1 \"#2\"_pgNav.htm");
  // The script's base name is percent-encoded in the same way, so the page addresses it builds
  // match the frame source.
  EXPECT_EQ(nav[7], "var basename        = \"Q1%20%22%232%22_\";");
}

}  // namespace
}  // namespace output
