/*
 * Tests the HTML generator both end to end and one object at a time. ExportPages feeds metafile
 * pages through MetafileParser into the generator in the order the exporter uses, and the worked
 * example checks a whole page file and its style sheet byte for byte. The HtmlObjects fixture
 * opens a single page, emits objects straight into the generator, and reads back only the object
 * lines between the page's head and foot. The target tests cover the save dialog, reuse of a
 * chosen target, the reset of settings before the setup hook, subdirectory naming, and failures
 * that must end the export while leaving an earlier export's files unchanged.
 */
#include "output/html_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "output/metafile_parser.h"
#include "platform/print/wmf_writer.h"
#include "tests/output/html_test_support.h"
#include "tests/output/recording_generator.h"

namespace output {
namespace {

using testing::ReadFile;
using testing::ReadLines;
using testing::SubdirectoriesOff;
using testing::TempDir;
using testing::TestHtmlGenerator;

// Every style sheet begins with these alignment rules, ahead of any numbered style, so the tests
// put them at the front of each expected sheet.
const std::vector<std::string> kAlignmentRules = {
    ".LeftStyle", "{", "  text-align: left;",   "}", ".CenterStyle", "{",
    "  text-align: center;", "}", ".RightStyle", "{", "  text-align: right;", "}"};

// Builds one page holding a "Total" string clipped to a box and a horizontal line, each wrapped in
// a named object, drawn with a black pen of width 10, a white brush and a transparent background
// mode.
std::vector<uint8_t> WorkedExamplePage() {
  platform::WmfWriter w(platform::WmfRect{0, 0, 8500, 11000}, 1000);
  platform::WmfFont arial;
  arial.height = -139;  // 10 points
  arial.weight = 400;
  arial.face = "Arial";
  w.CreateFont(arial);
  w.CreatePen(0, 10, 0x000000);
  w.CreateBrush(0, 0xFFFFFF);
  w.SetBkMode(1);  // transparent
  w.BeginObject("STRING");
  // The text origin, 510,1010, lies inside the clip box 500,1000 to 2500,1200, so the string's box
  // and its text get separate positions, Position1 and Position2.
  w.ExtTextOut(510, 1010, "Total", platform::kEtoClipped, platform::WmfRect{500, 1000, 2500, 1200});
  w.EndObject("STRING");
  w.BeginObject("LINE");
  // The line runs from x 500 to x 4000 at a fixed y of 2000; in the output it becomes a rectangle
  // with only a top border.
  w.MoveTo(500, 2000);
  w.LineTo(4000, 2000);
  w.EndObject("LINE");
  return w.Finish();
}

// Runs pages through the reader into the generator, as the exporter does.
void ExportPages(HtmlGenerator& gen, const std::vector<std::vector<uint8_t>>& pages) {
  // The generator must already have a target from AskTarget, and the page count has to be given
  // before the first page.
  ASSERT_EQ(gen.BeginDocument(static_cast<int32_t>(pages.size())), 0);
  MetafileParser parser;
  testing::RecordingErrors errors;
  for (size_t i = 0; i < pages.size(); ++i) {
    // The parser reports through the generator and the error recorder; the page1.wmf-style name
    // serves only the parser, while the generator gets "page.wmf".
    parser.StartPage("page" + std::to_string(i + 1) + ".wmf", &gen, &errors);
    ASSERT_EQ(parser.OpenBuffer(pages[i]), 0);
    ASSERT_EQ(parser.ReadHeader(), 0);
    // The page box passed to BeginPage comes from the header, so ReadHeader must run first and
    // ParseRecords must run only after the page is open.
    ASSERT_EQ(gen.BeginPage("page.wmf", parser.BoxLeft(), parser.BoxTop(), parser.BoxRight(),
                            parser.BoxBottom()),
              0);
    ASSERT_EQ(parser.ParseRecords(), 0);
    ASSERT_EQ(gen.EndPage(), 0);
    // Closing the file and clearing the tables lets each page start from empty parser tables.
    parser.CloseFile();
    parser.ClearTables();
  }
  ASSERT_EQ(gen.EndDocument(), 0);
  // A single shared recorder collects errors for all pages, so this checks that none of them
  // reported a problem.
  EXPECT_TRUE(errors.reported.empty());
}

TEST(HtmlGeneratorDocument, WorkedExampleByteForByte) {
  TempDir dir;
  platform::ScriptedDialogs dialogs;
  // The scripted dialog answers the save request with rep.htm and logs its title and filter text.
  dialogs.AnswerSaveFile(dir / "rep.htm");
  TestHtmlGenerator gen(&dialogs);
  gen.setup = SubdirectoriesOff;
  OutputFileList files;
  gen.SetFileList(&files);
  ASSERT_EQ(gen.AskTarget(false), 0);
  ASSERT_EQ(dialogs.log().size(), 1u);
  EXPECT_EQ(dialogs.log()[0].title, "Save as HTML File");
  // The filter alternates labels and patterns, separated by '|'.
  EXPECT_EQ(dialogs.log()[0].text, "HTM|*.HTM|HTML|*.HTML|All|*.*");
  ExportPages(gen, {WorkedExamplePage()});

  // The page file uses CR LF. The string's clipped box comes first as RectStyle1 at Position1,
  // then the text as TextStyle1 LeftStyle at Position2, then the line as RectStyle2 at Position3.
  EXPECT_EQ(ReadFile(dir / "rep_1.htm"),
            "<HTML>\r\n<HEAD>\r\n<LINK rel=\"stylesheet\" type=\"text/css\" href=\"rep.css\">\r\n"
            "</HEAD>\r\n<BODY>\r\n"
            "<SPAN class=\"RectStyle1\" id=\"Position1\"></SPAN>\r\n"
            "<SPAN class=\"TextStyle1 LeftStyle\" id=\"Position2\">Total</SPAN>\r\n"
            "<SPAN class=\"RectStyle2\" id=\"Position3\"></SPAN>\r\n"
            "</BODY>\r\n</HTML>\r\n");
  std::vector<std::string> css = kAlignmentRules;
  // The sheet's order after the alignment rules is text styles, then rectangle styles, then
  // positions, all in millimetres with up to four decimals; the pen width 10 gives both the
  // 0.4205mm border and the line's 0.4205mm height.
  for (const char* line : {".TextStyle1", "{", "  font-family: \"Arial\", sans-serif;", "  font-size: 10pt;",
                           "  color: #000000;", "  font-weight: 400;", "}",
                           ".RectStyle1", "{", "  background-color: transparent;", "}",
                           ".RectStyle2", "{", "  border-color: #000000;",
                           "  border-width: 0.4205mm;", "  border-top-style: solid;", "}",
                           "#Position1", "{", "  position: absolute;", "  left: 12.7059mm;",
                           "  top: 25.3636mm;", "  width: 50.8235mm;", "  height: 5.0727mm;", "}",
                           "#Position2", "{", "  position: absolute;", "  left: 12.96mm;",
                           "  top: 25.6173mm;", "  width: 50.5694mm;", "  height: 4.8191mm;", "}",
                           "#Position3", "{", "  position: absolute;", "  left: 12.4956mm;",
                           "  top: 50.517mm;", "  width: 89.3617mm;", "  height: 0.4205mm;",
                           "}"}) {
    css.push_back(line);
  }
  EXPECT_EQ(ReadLines(dir / "rep.css"), css);
  // As in the frameset tests, the target is recorded before and after the page, and the style
  // sheet is recorded last.
  EXPECT_EQ(files, (OutputFileList{dir / "rep.htm", dir / "rep_1.htm", dir / "rep.htm",
                                   dir / "rep.css"}));
  // The navigation page is written even for a document of one page.
  EXPECT_TRUE(std::filesystem::exists(dir / "rep_pgNav.htm"));
}

// Two identical pages reuse the same rules, so the sheet holds three positions, one text style and
// two rectangle styles, and both page files are byte-identical.
TEST(HtmlGeneratorDocument, RulesAreSharedAcrossPages) {
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.setup = SubdirectoriesOff;
  gen.SetTargetFile(dir / "rep.htm");
  ASSERT_EQ(gen.AskTarget(false), 0);
  ExportPages(gen, {WorkedExamplePage(), WorkedExamplePage()});
  EXPECT_EQ(gen.Styles().positions().size(), 3u);
  EXPECT_EQ(gen.Styles().text_styles().size(), 1u);
  EXPECT_EQ(gen.Styles().rect_styles().size(), 2u);
  EXPECT_EQ(ReadFile(dir / "rep_1.htm"), ReadFile(dir / "rep_2.htm"));
  // a second document without a new target starts its numbering afresh
  ExportPages(gen, {WorkedExamplePage()});
  EXPECT_EQ(gen.Styles().positions().size(), 3u);
  EXPECT_EQ(gen.Styles().positions()[0].NAME, "Position1");
}

// Fixture for object output: one open page in a fresh directory.
class HtmlObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook reads subdirs_ when the generator calls it, not when it is installed, so Open can
    // set subdirs_ before AskTarget applies the hook.
    gen_.setup = [this](HtmlGenerator& g) {
      g.SetSubDirectories(subdirs_, false, false, "_Images", "_Files");
    };
  }
  // Calls AskTarget, which applies the hook, then starts a one-page document and opens its 8500 by
  // 11000 page.
  void Open(bool subdirs = false) {
    subdirs_ = subdirs;
    gen_.SetTargetFile(dir_ / "rep.htm");
    ASSERT_EQ(gen_.AskTarget(false), 0);
    ASSERT_EQ(gen_.BeginDocument(1), 0);
    ASSERT_EQ(gen_.BeginPage("p.wmf", 0, 0, 8500, 11000), 0);
  }
  // The object lines of the page.
  std::vector<std::string> Body() {
    // Ending the page and the document writes the files that are read below.
    EXPECT_EQ(gen_.EndPage(), 0);
    EXPECT_EQ(gen_.EndDocument(), 0);
    std::string page = subdirs_ ? dir_ / "rep_Files/rep_1.htm" : dir_ / "rep_1.htm";
    std::vector<std::string> lines = ReadLines(page);
    EXPECT_GE(lines.size(), 7u);
    // Dropping the five head lines and the two foot lines needs at least seven lines; a shorter
    // file returns an empty list rather than slicing out of range.
    if (lines.size() < 7) return {};
    return std::vector<std::string>(lines.begin() + 5, lines.end() - 2);
  }
  // Builds a string format with the same box and text origin as the worked example, Arial size 10,
  // weight 400; bg sets the background colour.
  static STRINGFORMAT Text(int32_t bg = -1) {
    STRINGFORMAT s;
    s.pos = {1000, 500, 1200, 2500};
    s.TOPTEXT = 1010;
    s.LEFTTEXT = 510;
    s.BACKGROUNDCOLOR = bg;
    s.FACE = "Arial";
    s.SIZE = 10;
    s.STYLE = 400;
    return s;
  }

  TempDir dir_;
  bool subdirs_ = false;
  testing::TestHtmlGenerator gen_{nullptr};
};

// Alignment follows the text's spaces: none gives LeftStyle, leading spaces give RightStyle, and
// spaces on both sides give CenterStyle, with the spaces kept in the output.
TEST_F(HtmlObjects, TextsAlignmentBackgroundAndEscaping) {
  Open();
  gen_.EmitString("", "<script>&\"'", Text(0));  // black background: no box
  gen_.EmitString("", "  right", Text(0));
  gen_.EmitString("", " mid  ", Text(0));
  gen_.EmitString("", "white", Text(0xFFFFFF));
  // All four texts share Position1 because they have the same origin; the white box takes
  // Position2 from the format's box, and the characters < > & " ' become entities.
  EXPECT_EQ(Body(), (std::vector<std::string>{
                        "<SPAN class=\"TextStyle1 LeftStyle\" id=\"Position1\">"
                        "&lt;script&gt;&amp;&quot;&#39;</SPAN>",
                        "<SPAN class=\"TextStyle1 RightStyle\" id=\"Position1\">  right</SPAN>",
                        "<SPAN class=\"TextStyle1 CenterStyle\" id=\"Position1\"> mid  </SPAN>",
                        "<SPAN class=\"RectStyle1\" id=\"Position2\"></SPAN>",
                        "<SPAN class=\"TextStyle1 LeftStyle\" id=\"Position1\">white</SPAN>"}));
  // The white background is kept as 0xFFFFFF in the first rectangle style.
  EXPECT_EQ(gen_.Styles().rect_styles()[0].COLOR, 0xFFFFFF);
}

// Horizontal lines give the same span whichever way they run, a vertical line gets its own
// rectangle style with a left border, and the slanted line produces no span.
TEST_F(HtmlObjects, Lines) {
  Open();
  LINEFORMAT l;
  l.COLOR = 0x0000FF;
  l.WIDTH = 10;
  l.pos = {2000, 500, 2000, 4000};  // left to right
  gen_.EmitLine("", l);
  l.pos = {2000, 4000, 2000, 500};  // right to left: the same output
  gen_.EmitLine("", l);
  l.pos = {100, 300, 900, 300};  // vertical
  gen_.EmitLine("", l);
  l.pos = {100, 300, 900, 700};  // slanted: dropped
  gen_.EmitLine("", l);
  EXPECT_EQ(Body(), (std::vector<std::string>{
                        "<SPAN class=\"RectStyle1\" id=\"Position1\"></SPAN>",
                        "<SPAN class=\"RectStyle1\" id=\"Position1\"></SPAN>",
                        "<SPAN class=\"RectStyle2\" id=\"Position2\"></SPAN>"}));
  // Index 14 skips the 12 alignment lines plus ".RectStyle1" and "{"; the colour's low byte
  // becomes the first hex pair, so 0x0000FF is written as #FF0000.
  EXPECT_EQ(ReadLines(dir_ / "rep.css")[12 + 2], "  border-color: #FF0000;");
  std::string css = ReadFile(dir_ / "rep.css");
  EXPECT_NE(css.find("  border-left-style: solid;"), std::string::npos);
}

TEST_F(HtmlObjects, CheckRadioAndGroup) {
  Open();
  CHECKFORMAT k;
  k.pos = {100, 100, 250, 250};
  k.PROMPT = Text();
  k.PROMPT.SIZE = 0;
  k.CHECKED = 1;
  k.style.BORDERWIDTH = 1;
  gen_.EmitCheck("", "Paid", k);
  RADIOFORMAT r;
  r.PROMPT = Text();
  r.OUTER.pos = {400, 100, 550, 250};
  r.OUTER.style.BORDERWIDTH = 3;
  gen_.EmitRadio("", "Cash", r);
  GROUPFORMAT g;
  g.HEADER = Text();
  g.pos = {600, 100, 2000, 3000};
  g.X1 = 110;
  g.X2 = 900;
  g.LINEWIDTH = 1;
  gen_.EmitGroup("", "Payment", g);
  // The check box comes first: its mark "x" is body[2], at Position3.
  std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 13u);  // 2 + 2 + (background box + text) * 3 + 5 sides
  EXPECT_EQ(body[2], "<SPAN class=\"TextStyle2\" id=\"Position3\">x</SPAN>");
  EXPECT_EQ(body[5], "<SPAN class=\"TextStyle4\" id=\"Position4\">\xA1</SPAN>");
  const auto& styles = gen_.Styles().text_styles();
  // A prompt of size 0 gives the check mark size 14, in Wingdings, with style 0.
  EXPECT_EQ(styles[1].SIZE, 14);  // prompt size 0
  EXPECT_EQ(styles[1].FACE, "Wingdings");
  EXPECT_EQ(styles[1].STYLE, 0);
  // The radio mark (TextStyle4, body[5]) takes the prompt size plus 12, here 22, with weight 700.
  EXPECT_EQ(styles[3].SIZE, 10 + 12);
  EXPECT_EQ(styles[3].STYLE, 700);
  // the group's frame: left part of the top edge, left, bottom, right, right part of the top
  EXPECT_EQ(body[8].find("<SPAN class=\"RectStyle"), 0u);
  EXPECT_EQ(body[12].find("<SPAN class=\"RectStyle"), 0u);
}

// Covers these attributes: SKIP=1 under ALL or under HTML drops a string; Hyperlink=Hyperlink
// links to the text itself; HyperType is put before the address; HyperTarget adds a target
// attribute ahead of href, and '&' in the address is escaped.
TEST_F(HtmlObjects, ExtendedAttributes) {
  Open();
  gen_.EmitString("ALL(SKIP=1)", "gone", Text(0));
  gen_.EmitString("HTML(SKIP=1)", "gone", Text(0));
  gen_.EmitString("HTML(Hyperlink=Hyperlink)", "page2.htm", Text(0));
  gen_.EmitString("HTML(Hyperlink=x@y.z|HyperType=mailto:)", "mail", Text(0));
  gen_.EmitString("HTML(Hyperlink=a.htm?b=1&c=2|HyperTarget=_blank)", "t", Text(0));
  // Text starting with "JavaScript:" after a space is not wrapped in a link; it comes out as plain
  // text, right-aligned because of the leading space.
  gen_.EmitString("HTML(Hyperlink=Hyperlink)", " JavaScript:alert(1)", Text(0));
  RECTFORMAT box;
  // A box marked SKIP=yes adds no line to the body.
  gen_.EmitBox("HTML(SKIP=yes)", box);
  EXPECT_EQ(Body(),
            (std::vector<std::string>{
                "<SPAN class=\"TextStyle1 LeftStyle\" id=\"Position1\"><a href=\"page2.htm\">"
                "page2.htm</a></SPAN>",
                "<SPAN class=\"TextStyle1 LeftStyle\" id=\"Position1\"><a href=\"mailto:x@y.z\">"
                "mail</a></SPAN>",
                "<SPAN class=\"TextStyle1 LeftStyle\" id=\"Position1\"><a target=\"_blank\" "
                "href=\"a.htm?b=1&amp;c=2\">t</a></SPAN>",
                "<SPAN class=\"TextStyle1 RightStyle\" id=\"Position1\"> JavaScript:alert(1)"
                "</SPAN>"}));
}

TEST_F(HtmlObjects, ImagesBesideThePagesOrInTheirDirectory) {
  // One pass runs with subdirectories off and one with them on, reusing the fixture's generator;
  // Open asks for the target again each time, so the hook picks up the new subdirs_.
  for (bool subdirs : {false, true}) {
    SCOPED_TRACE(subdirs);
    // Emptying and recreating the directory makes the second pass start without the first pass's
    // files.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path() / "src");
    std::string picture = dir_ / "src/logo #1.png";
    std::ofstream(picture) << "PNG";
    Open(subdirs);
    IMAGEFORMAT image;
    image.pos = {0, 0, 500, 1000};
    gen_.EmitImage("", picture, image);
    gen_.EmitImage("HTML(Hyperlink=home.htm)", picture, image);
    gen_.EmitImage("", "   ", image);  // no picture: nothing
    std::vector<std::string> body = Body();
    // The source is relative to the page and percent-encoded: the page sits beside the target
    // ("./"), or in rep_Files with the pictures in rep_Images ("../rep_Images/").
    std::string src = subdirs ? "../rep_Images/logo%20%231.png" : "./logo%20%231.png";
    EXPECT_EQ(body, (std::vector<std::string>{
                        "<SPAN id=\"Position1\"><IMG src=\"" + src +
                            "\" WIDTH=\"100%\" HEIGHT=\"100%\" ></SPAN>",
                        "<SPAN id=\"Position1\"><a href=\"home.htm\"><IMG src=\"" + src +
                            "\"  WIDTH=\"100%\" HEIGHT=\"100%\" ></a></SPAN>"}));
    // The picture is copied under its raw name, either beside the pages or into the images
    // directory.
    std::string copied = subdirs ? dir_ / "rep_Images/logo #1.png" : dir_ / "logo #1.png";
    EXPECT_EQ(ReadFile(copied), "PNG");
  }
}

TEST(HtmlGeneratorTarget, DialogCancelExtensionsAndClosedStates) {
  TempDir dir;
  platform::ScriptedDialogs dialogs;
  TestHtmlGenerator gen(&dialogs);
  gen.setup = SubdirectoriesOff;
  dialogs.CancelNextSaveFile();
  // A cancelled dialog returns kResultNothing, and since nothing was opened, EndPage and
  // EndDocument return the same.
  EXPECT_EQ(gen.AskTarget(false), kResultNothing);
  EXPECT_EQ(gen.EndPage(), kResultNothing);
  EXPECT_EQ(gen.EndDocument(), kResultNothing);

  std::filesystem::create_directories(dir.path() / "my.dir");
  dialogs.AnswerSaveFile(dir / "my.dir/rep");  // the only dot is in a directory
  ASSERT_EQ(gen.AskTarget(false), 0);
  // The file name has no dot of its own, so ".HTM" is added, even though the directory name
  // contains a dot.
  EXPECT_EQ(gen.OutputNamer().GetName(kNameFull, 0), dir / "my.dir/rep.HTM");
  // a chosen target is reused without asking, unless the dialog is forced
  ASSERT_EQ(gen.AskTarget(false), 0);
  EXPECT_EQ(dialogs.log().size(), 2u);
  dialogs.AnswerSaveFile(dir / "other.html");
  // Forcing the dialog asks again even though a target is already chosen, and the given ".html"
  // extension is kept.
  ASSERT_EQ(gen.AskTarget(true), 0);
  EXPECT_EQ(dialogs.log().size(), 3u);
  EXPECT_EQ(gen.OutputNamer().GetName(kNameFile, 0), "other.html");

  // an export that stopped after its first page: the retry keeps the chosen file
  ASSERT_EQ(gen.BeginDocument(2), 0);
  ASSERT_EQ(gen.BeginPage("p", 0, 0, 1, 1), 0);
  ASSERT_EQ(gen.EndPage(), 0);
  // After a partial document, AskTarget(false) keeps the chosen file and shows no dialog.
  ASSERT_EQ(gen.AskTarget(false), 0);
  EXPECT_EQ(dialogs.log().size(), 3u);
  EXPECT_EQ(gen.OutputNamer().GetName(kNameFull, 0), dir / "other.html");
}

TEST(HtmlGeneratorTarget, ResetRestoresDefaultsBeforeSetUp) {
  TempDir dir;
  TestHtmlGenerator gen(nullptr);
  gen.SetTargetFile(dir / "rep.htm");
  gen.setup = [](HtmlGenerator& g) { g.SetDocumentName("Fennel Demo Report"); };
  // Each AskTarget restores the defaults and then runs the hook, so clearing the hook brings back
  // the default document name.
  ASSERT_EQ(gen.AskTarget(false), 0);
  EXPECT_EQ(gen.DocumentName(), "Fennel Demo Report");
  gen.setup = nullptr;
  ASSERT_EQ(gen.AskTarget(false), 0);
  EXPECT_EQ(gen.DocumentName(), "Volterm Report");
  // subdirectories are on by default and made beside the chosen file
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "rep_Files"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "rep_Images"));
}

TEST(HtmlGeneratorTarget, SubDirectoryNames) {
  struct Case {
    bool create, files_in_images, images_in_files;
    const char* images;
    const char* files;
    const char* expect_images_dir;  // relative to the chosen file's directory
    const char* expect_pages_dir;
  };
  // Trailing separators on a suffix are dropped ("_Img\\" gives rep_Img); images_in_files puts
  // images into the pages directory, files_in_images puts pages into the images directory, and
  // with both set the default names are used and the given suffixes are ignored.
  const Case cases[] = {
      {true, false, false, "_Img\\", "_Pages/", "rep_Img", "rep_Pages"},
      {true, false, true, "_Img", "_Pages", "rep_Pages", "rep_Pages"},
      {true, true, false, "_Img", "_Pages", "rep_Img", "rep_Img"},
      {true, true, true, "_A", "_B", "rep_Images", "rep_Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.images) + " " + c.files);
    TempDir dir;
    TestHtmlGenerator gen(nullptr);
    gen.setup = [&](HtmlGenerator& g) {
      g.SetSubDirectories(c.create, c.files_in_images, c.images_in_files, c.images, c.files);
    };
    gen.SetTargetFile(dir / "rep.htm");
    ASSERT_EQ(gen.AskTarget(false), 0);
    // The directories exist right after AskTarget, before any page has been written.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / c.expect_images_dir));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / c.expect_pages_dir));
    ASSERT_EQ(gen.BeginDocument(1), 0);
    ASSERT_EQ(gen.BeginPage("p", 0, 0, 1, 1), 0);
    ASSERT_EQ(gen.EndPage(), 0);
    ASSERT_EQ(gen.EndDocument(), 0);  // the document's files appear together
    EXPECT_TRUE(std::filesystem::exists(dir.path() / c.expect_pages_dir / "rep_1.htm"));
  }
}

TEST(HtmlGeneratorTarget, PageThatCannotBeCreatedEndsTheExport) {
  TempDir dir;
  platform::ScriptedDialogs dialogs;
  TestHtmlGenerator gen(&dialogs);
  gen.setup = SubdirectoriesOff;
  // The page cannot be created because its directory does not exist.
  gen.SetTargetFile(dir / "missing/rep.htm");  // its directory does not exist
  ASSERT_EQ(gen.AskTarget(false), 0);
  ASSERT_EQ(gen.BeginDocument(1), 0);
  EXPECT_EQ(gen.BeginPage("p", 0, 0, 1, 1), kResultFatal);  // one message, then the export stops
  ASSERT_EQ(dialogs.log().size(), 1u);
  // The one message carries the title "Target OpenFile"; the later calls show no further message.
  EXPECT_EQ(dialogs.log()[0].title, "Target OpenFile");
  EXPECT_EQ(gen.EndPage(), kResultNothing);      // nothing was open
  EXPECT_EQ(gen.EndDocument(), kResultNothing);  // the document ended with the failure
  EXPECT_EQ(dialogs.log().size(), 1u);
}

// The files of an export appear together when it ends well; one that stops
// part-way leaves the earlier export of the same name as it was and no
// temporary file behind.
TEST(HtmlGeneratorTarget, FailedExportLeavesTheEarlierOneIntact) {
  TempDir dir;
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // Runs a whole export and returns the first nonzero result, calling EndDocument only if every
  // page succeeded.
  auto export_pages = [&](int pages, platform::ScriptedDialogs* dialogs) {
    TestHtmlGenerator gen(dialogs);
    gen.setup = SubdirectoriesOff;
    gen.SetTargetFile(dir / "rep.htm");
    EXPECT_EQ(gen.AskTarget(false), 0);
    uint8_t r = gen.BeginDocument(pages);
    for (int p = 1; p <= pages && r == 0; ++p) {
      r = gen.BeginPage("p", 0, 0, 1, 1);
      if (r == 0) r = gen.EndPage();
    }
    return r == 0 ? gen.EndDocument() : r;
  };
  platform::ScriptedDialogs first;
  ASSERT_EQ(export_pages(1, &first), 0);
  const std::string frameset = slurp(dir / "rep.htm");
  const std::string page = slurp(dir / "rep_1.htm");
  ASSERT_NE(frameset.find("<frameset"), std::string::npos);
  // A directory under the second page's name makes that page impossible to write, after page 1 has
  // already succeeded.
  std::filesystem::create_directory(dir / "rep_2.htm");  // the second page cannot be written

  platform::ScriptedDialogs second;
  // The export fails fatally with a single message, and the earlier frameset and page stay
  // byte-identical.
  EXPECT_EQ(export_pages(2, &second), kResultFatal);
  EXPECT_EQ(second.log().size(), 1u);
  EXPECT_EQ(slurp(dir / "rep.htm"), frameset);
  EXPECT_EQ(slurp(dir / "rep_1.htm"), page);
  // No entry whose name begins with a dot may remain in the directory after the failed export.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "temporary left: " << e.path();
}

}  // namespace
}  // namespace output
