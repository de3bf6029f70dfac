/*
 * Tests the page exporter, which reads a queue of page metafile names and drives a report
 * generator. The generator gets BeginDocument, then a BeginPage, emit calls and EndPage for each
 * page, then EndDocument, and progress can optionally be shown in a window. Pages are written with
 * WmfWriter into a temporary directory, and a RecordingGenerator logs every call so order and
 * arguments can be checked. Other cases cover an empty queue, a generator that refuses at
 * BeginDocument or EndPage, a corrupt page, and closing the progress window early. The export
 * hosts are also covered: they ask for a target, run the exporter and collect the written files.
 */
#include "output/page_exporter.h"

#include <gtest/gtest.h>

#include "output/export_hosts.h"
#include "output/html_generator.h"
#include "platform/print/wmf_writer.h"
#include "platform/ui/dialog_scripted.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/window_memory.h"
#include "tests/output/html_test_support.h"
#include "tests/output/recording_generator.h"

namespace output {
namespace {

using testing::RecordingErrors;
using testing::RecordingGenerator;
using testing::TempDir;

// n page files, each with one string "Page <i>".
std::vector<std::string> WritePages(const TempDir& dir, int n) {
  // Each page holds one STRING object reading "Page <i>" at (100,100) inside a 0,0,8500,11000
  // frame. The 8500 comes back later as the right edge that BeginPage receives.
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) {
    platform::WmfWriter w(platform::WmfRect{0, 0, 8500, 11000}, 1000);
    platform::WmfFont font;
    font.height = -139;
    w.CreateFont(font);
    w.BeginObject("STRING");
    w.ExtTextOut(100, 100, "Page " + std::to_string(i));
    w.EndObject("STRING");
    std::string name = dir / ("page" + std::to_string(i) + ".wmf");
    EXPECT_TRUE(w.SaveTo(name));
    // The padded name is what goes into the queue. The test at calls[1] shows BeginPage receives
    // the name without the blanks.
    names.push_back(name + "   ");  // page queue entries are blank-padded
  }
  return names;
}

TEST(PageExporter, CallsInOrderWithProgress) {
  TempDir dir;
  std::vector<std::string> pages = WritePages(dir, 3);
  RecordingGenerator gen;
  RecordingErrors errors;
  platform::MemoryWindow window;
  PageExporter exporter;
  exporter.SetProgressWindow(&window);
  exporter.Init(&pages, &gen, &errors);
  // Run(true) shows the progress window; a result of 0 means every call succeeded.
  ASSERT_EQ(exporter.Run(true), 0);
  EXPECT_EQ(gen.Ops(), (std::vector<std::string>{
                           "BeginDocument", "BeginPage", "EmitString", "EndPage", "BeginPage",
                           "EmitString", "EndPage", "BeginPage", "EmitString", "EndPage",
                           "EndDocument"}));
  // BeginDocument gets the page count, logged as "3". calls[8] is the third page's EmitString,
  // after the first nine entries: BeginDocument plus two groups of four.
  EXPECT_EQ(gen.calls[0].text, "3");
  EXPECT_EQ(gen.calls[1].text, dir / "page1.wmf");
  EXPECT_EQ(gen.calls[8].text, "Page 3");
  // Only the last BeginPage's box is kept; its RIGHT matches the 8500-wide frame written by
  // WritePages.
  EXPECT_EQ(gen.box.RIGHT, 8500);
  EXPECT_TRUE(errors.reported.empty());

  // what the progress window showed, in order
  std::vector<std::string> pct;
  std::vector<int32_t> bar;
  std::string user, image;
  // Displays holds every control state shown, in order. Progress values and "Page …" texts are all
  // kept, but only the last "Exporting…" text and the last "~" icon name are kept.
  for (const auto& d : window.Displays()) {
    if (d.state.type == platform::ControlType::kProgress) bar.push_back(d.state.progress);
    if (d.state.text.rfind("Page ", 0) == 0) pct.push_back(d.state.text);
    if (d.state.text.rfind("Exporting", 0) == 0) user = d.state.text;
    if (d.state.text.rfind("~", 0) == 0) image = d.state.text;
  }
  EXPECT_EQ(pct, (std::vector<std::string>{"Page 0 of 3", "Page 1 of 3", "Page 2 of 3",
                                           "Page 3 of 3"}));
  // Percentages are truncated: 1 of 3 gives 33 and 2 of 3 gives 66.
  EXPECT_EQ(bar, (std::vector<int32_t>{0, 33, 66, 100}));
  EXPECT_EQ(user, "Exporting to Recorder");
  EXPECT_EQ(image, "~REC.ICO");
  EXPECT_EQ(window.ControlCount(), 0u);  // closed after the export
}

// The same exporter is initialised again between the two runs. An empty queue still calls
// BeginDocument and returns 0. When BeginDocument returns 7, no page is read and Run passes the 7
// back.
TEST(PageExporter, EmptyQueueAndRefusedDocument) {
  for (bool progress : {true, false}) {
    SCOPED_TRACE(progress);
    std::vector<std::string> none;
    RecordingGenerator gen;
    RecordingErrors errors;
    PageExporter exporter;
    exporter.Init(&none, &gen, &errors);
    EXPECT_EQ(exporter.Run(progress), 0);
    EXPECT_EQ(gen.Ops(), std::vector<std::string>{"BeginDocument"});

    TempDir dir;
    std::vector<std::string> pages = WritePages(dir, 2);
    RecordingGenerator refusing;
    refusing.begin_document_result = 7;
    exporter.Init(&pages, &refusing, &errors);
    EXPECT_EQ(exporter.Run(progress), 7);
    EXPECT_EQ(refusing.Ops(), std::vector<std::string>{"BeginDocument"});
  }
}

// The second page is overwritten with text, so the first page exports and the run stops after its
// EndPage, with no EndDocument. The errors argument is null, so the message goes through the
// exporter's dialogs as one "WMF Parser Error" that names the file.
TEST(PageExporter, ABadPageEndsTheExportWithAMessage) {
  for (bool progress : {true, false}) {
    SCOPED_TRACE(progress);
    TempDir dir;
    std::vector<std::string> pages = WritePages(dir, 3);
    std::ofstream(dir / "page2.wmf", std::ios::trunc) << "this is not a metafile at all";
    platform::ScriptedDialogs dialogs;
    RecordingGenerator gen;
    PageExporter exporter(&dialogs);
    exporter.Init(&pages, &gen, nullptr);  // the exporter's own error service
    EXPECT_NE(exporter.Run(progress), 0);
    EXPECT_EQ(gen.Ops(), (std::vector<std::string>{"BeginDocument", "BeginPage", "EmitString",
                                                   "EndPage"}));
    ASSERT_EQ(dialogs.log().size(), 1u);
    EXPECT_EQ(dialogs.log()[0].title, "WMF Parser Error");
    EXPECT_EQ(dialogs.log()[0].text,
              "The File " + (dir / "page2.wmf") + " is not a valid WMF file.");
  }
}

// The loop is preloaded with an accepted event and a close request. Closing before any page yields
// kResultNothing after only BeginDocument, and the loop's timer is back at 0 afterwards.
TEST(PageExporter, ClosingTheWindowEarlyIsNoSuccess) {
  TempDir dir;
  std::vector<std::string> pages = WritePages(dir, 2);
  RecordingGenerator gen;
  RecordingErrors errors;
  platform::EventLoop loop;
  loop.PostAccepted(99);  // ignored
  loop.PostCloseWindow();
  PageExporter exporter;
  exporter.SetEventLoop(&loop);
  exporter.Init(&pages, &gen, &errors);
  EXPECT_EQ(exporter.Run(true), kResultNothing);
  EXPECT_EQ(gen.Ops(), std::vector<std::string>{"BeginDocument"});
  EXPECT_EQ(loop.Timer(), 0);
}

// A nonzero EndPage result stops the export after the first page, and Run returns that value
// without calling EndDocument.
TEST(PageExporter, GeneratorStopsAtEndPage) {
  TempDir dir;
  std::vector<std::string> pages = WritePages(dir, 2);
  RecordingGenerator gen;
  gen.end_page_result = 5;
  RecordingErrors errors;
  PageExporter exporter;
  exporter.Init(&pages, &gen, &errors);
  EXPECT_EQ(exporter.Run(true), 5);
  EXPECT_EQ(gen.Ops(),
            (std::vector<std::string>{"BeginDocument", "BeginPage", "EmitString", "EndPage"}));
}

// The report procedure's generator: its set-up hook as the order report has it.
class DemoHtmlGenerator : public HtmlGenerator {
 public:
  using HtmlGenerator::HtmlGenerator;

 protected:
  // The second SetDocumentName replaces the first, which is why the frameset title checked below
  // is "Fennel Demo Report". The target file is left empty here, so ExportAfterReport has to ask
  // for it.
  void SetUp() override {
    SetTargetFile("");
    SetDocumentName("Volterm Report");
    SetNavigationTexts("Load Page", "Page_", "Select Page", "Prior", "Next", "Last", "First");
    SetSubDirectories(true, false, false, "_Images", "_Files");
    SetDocumentName("Fennel Demo Report");
  }
};

// ExportAfterReport asks for the target with a save-file dialog. When that dialog is cancelled it
// returns kResultNothing and creates no rep_Files directory. Answered with "rep", it writes the
// frameset rep.HTM and puts the pages in rep_Files as rep_1.HTM, rep_2.HTM and so on.
TEST(ExportHosts, AfterTheReportAndFromThePreview) {
  TempDir dir;
  std::vector<std::string> pages = WritePages(dir, 2);
  platform::ScriptedDialogs dialogs;
  DemoHtmlGenerator html(&dialogs);
  PageExporter exporter(&dialogs);
  OutputFileList files;
  int hook_calls = 0;
  ExportHost host;
  host.pages = &pages;
  host.exporter = &exporter;
  host.file_list = &files;
  // The hook receives the finished file list; the counter shows it ran once per successful export.
  host.on_files = [&](const OutputFileList&) { ++hook_calls; };

  // cancelled target dialog: nothing written, nothing said
  dialogs.CancelNextSaveFile();
  EXPECT_EQ(ExportAfterReport(html, host), kResultNothing);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "rep_Files"));

  dialogs.AnswerSaveFile(dir / "rep");
  ASSERT_EQ(ExportAfterReport(html, host), 0);
  EXPECT_EQ(hook_calls, 1);
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0], dir / "rep.HTM");
  EXPECT_EQ(files[1], dir / "rep_Files/rep_1.HTM");
  std::vector<std::string> frameset = testing::ReadLines(dir / "rep.HTM");
  ASSERT_GE(frameset.size(), 3u);
  EXPECT_EQ(frameset[2], "<title>Fennel Demo Report</title>");
  std::vector<std::string> page = testing::ReadLines(dir / "rep_Files/rep_2.HTM");
  EXPECT_NE(std::find_if(page.begin(), page.end(),
                         [](const std::string& l) { return l.find(">Page 2</SPAN>") != l.npos; }),
            page.end());

  // "save as" in the preview: the only generator is taken without asking,
  // and the target dialog is always shown
  OutputChooser chooser(&dialogs);
  chooser.AddItem(&html, true);
  dialogs.AnswerSaveFile(dir / "again.htm");
  // With a single generator the chooser shows no choice dialog, yet a save-file dialog is still
  // shown for "again.htm".
  ASSERT_EQ(ExportFromPreview(chooser, host), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "again.htm"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "again_Files/again_pgNav.htm"));
  int file_dialogs = 0, choices = 0;
  for (const auto& shown : dialogs.log()) {
    if (shown.kind == platform::ScriptedDialogs::Kind::kSaveFile) ++file_dialogs;
    if (shown.kind == platform::ScriptedDialogs::Kind::kChoose) ++choices;
  }
  // Three save-file dialogs in all: the cancelled one, "rep" and "again.htm".
  EXPECT_EQ(file_dialogs, 3);
  EXPECT_EQ(choices, 0);
}

}  // namespace
}  // namespace output
