/*
 * Runs fnreport end to end through FnReportMain, with its streams, its desktop settings and its
 * settings folder all supplied through FnReportIo. A suite fixture writes the demo database once,
 * and every test reads it from there. Each BatchRun performs one run in its constructor and keeps
 * the exit code and the captured output. The tests then count the pages in the PDF, the metafile
 * and PNG folders and the HTML export, and check the exit code and stderr message for each kind of
 * failure or cancel. They also check that earlier outputs and device nodes are left in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>


#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/demo_database.h"
#include "app/fnreport/fnreport_options.h"
#include "app/fnreport/fnreport_run.h"
#include "order_fixture.h"
#include "platform/ui/desktop.h"
#include "tests/output/css_check.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pages of a PDF as its page objects count them.
int PdfPages(const std::string& path) {
  const std::string pdf = ReadFile(path);
  // The [^s] stops the /Type /Pages tree node from being counted along with the page objects.
  static const std::regex page(R"(/Type\s*/Page[^s])");
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

int FilesIn(const std::string& dir, const std::string& extension) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    // Lower-cases the extension so that PAGE00001.WMF counts as ".wmf".
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == extension) ++n;
  }
  return n;
}

// Messages shown on stderr: lines that begin with a message title.
int MessagesIn(const std::string& err) {
  // A title is a capitalised word or words ending in Error, OpenFile or CloseFile and followed by
  // ": ", at the start of the text or just after a newline.
  static const std::regex title(R"((^|\n)[A-Z][A-Za-z ]*(Error|OpenFile|CloseFile): )");
  return static_cast<int>(std::distance(std::sregex_iterator(err.begin(), err.end(), title), std::sregex_iterator()));
}

// One batch run of fnreport with its streams captured.
struct BatchRun {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  // The desktop starts with full-window dragging on, which lets the tests see whether a run puts
  // it back.
  platform::MemoryDesktop desktop{true};
  int exit_code = -1;

  // A person answers from `input` when `interactive`.
  BatchRun(const std::string& settings_dir, std::vector<std::string> args, bool interactive = false,
           const std::string& input = "")
      : in(input) {
    FnReportIo io;
    io.interactive = interactive;
    io.in = &in;
    io.out = &out;
    io.err = &err;
    io.desktop = &desktop;
    io.settings_directory = settings_dir;
    // The run happens entirely inside the constructor, so every member holds the outcome once
    // construction is finished.
    exit_code = FnReportMain(args, io);
  }
  int ReportedPages() const {
    std::smatch m;
    const std::string text = out.str();
    static const std::regex pages(R"(Report: (\d+) page)");
    // Returns -1 when stdout has no "Report: N page" line, for example under --quiet.
    return std::regex_search(text, m, pages) ? std::stoi(m[1]) : -1;
  }
};

class FnReportBatch : public ::testing::Test {
 protected:
  // The data is written once for the whole suite, 12 customers from seed 7, and every test reads
  // it from dir_/data.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    DemoOptions demo;
    demo.customers = 12;
    demo.seed = 7;
    demo.out = dir_->path() + "/data";
    DemoCounts counts;
    std::string error;
    ASSERT_EQ(WriteDemoData(demo, &counts, &error), 0) << error;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  std::string Path(const std::string& name) const { return dir_->path() + "/" + name; }
  static testing::TempDir* dir_;
};
testing::TempDir* FnReportBatch::dir_ = nullptr;

TEST_F(FnReportBatch, PrintWritesPdfWithEveryPage) {
  // One run writes the PDF, one metafile per page under pages and one PNG preview per page under
  // png.
  BatchRun run(Path("cfg"), {"--data", Path("data"), "--output", "print", "--pdf", Path("r.pdf"), "--pages",
                        Path("pages"), "--preview", Path("png")});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err.str(), "");
  const int pages = run.ReportedPages();
  // Requiring more than one page ensures that the per-page counts below actually test more than a
  // single file.
  ASSERT_GT(pages, 1) << run.out.str();
  EXPECT_EQ(FilesIn(Path("pages"), ".wmf"), pages);
  EXPECT_EQ(FilesIn(Path("png"), ".png"), pages);
  EXPECT_EQ(PdfPages(Path("r.pdf")), pages);
  EXPECT_NE(run.out.str().find("Printed to " + Path("r.pdf")), std::string::npos);
  // The desktop option came back and the settings were written.
  EXPECT_TRUE(run.desktop.DragFullWindows());
  // Two recorded changes: dragging turned off for the run and then turned back on.
  EXPECT_EQ(run.desktop.changes().size(), 2u);
  EXPECT_TRUE(fs::exists(Path("cfg/FNReport.INI")));
}

TEST_F(FnReportBatch, HtmlExportWritesFramesetAndPages) {
  BatchRun run(Path("cfg"), {"--data", Path("data"), "--output", "html", "--target", Path("web/rep.htm"), "--quiet"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err.str(), "");
  EXPECT_EQ(run.out.str(), "");  // --quiet
  const std::string frameset = ReadFile(Path("web/rep.htm"));
  EXPECT_NE(frameset.find("<frameset"), std::string::npos) << frameset;
  EXPECT_NE(frameset.find("<title>Fennel Demo Report</title>"), std::string::npos);
  // The page folder is named after the target's stem with "_Files" added.
  ASSERT_TRUE(fs::is_directory(Path("web/rep_Files")));
  EXPECT_GT(FilesIn(Path("web/rep_Files"), ".htm"), 1);
  // Every declaration of the report's style sheet is one a browser takes.
  const std::string css = ReadFile(Path("web/rep_Files/rep.css"));
  EXPECT_NE(css.find("font-style: italic;"), std::string::npos);  // the phone types
  const output::testing::CssCheck check = output::testing::CheckCss(Path("web/rep_Files/rep.css"));
  // ran is false when the CSS checker could not be run at all, and problems then explains why.
  ASSERT_TRUE(check.ran) << check.problems;
  EXPECT_EQ(check.problems, "");
}

TEST_F(FnReportBatch, NoCustomersEndsWithNoRecords) {
  // A Rows object with nothing added still writes all six table files, just with no records.
  testing::Rows rows;  // six empty tables
  fs::create_directories(Path("empty"));
  ASSERT_TRUE(rows.Write(Path("empty")));
  BatchRun run(Path("cfg"), {"--data", Path("empty"), "--pdf", Path("none.pdf")});
  EXPECT_EQ(run.exit_code, kExitNoRecords);
  EXPECT_NE(run.err.str().find("No Records"), std::string::npos) << run.err.str();
  EXPECT_NE(run.err.str().find("There are no records available to process."), std::string::npos);
  // With no records the PDF is never created, yet the desktop option is still restored.
  EXPECT_FALSE(fs::exists(Path("none.pdf")));
  EXPECT_TRUE(run.desktop.DragFullWindows());
}

// Every way a batch run can fail ends with the error code and one message
// on stderr (with --quiet too) naming what failed; nothing is output, and
// an earlier output of the same name is left as it was.
TEST_F(FnReportBatch, FailuresExitNonZeroWithOneMessage) {
  // A Customer file from the generator, damaged in its pages.
  fs::create_directories(Path("damaged"));
  for (const auto& e : fs::directory_iterator(Path("data"))) fs::copy(e.path(), Path("damaged"));
  {
    std::fstream f(Path("damaged/Customer.RVK"), std::ios::in | std::ios::out | std::ios::binary);
    // Writes 300 filler bytes at each of three offsets, which damages the file's pages but keeps
    // its size.
    for (const int at : {1024, 2048, 4096}) {
      f.seekp(at);
      f << std::string(300, '\xAB');
    }
  }
  // A table that is a folder, and paths under a regular file.
  fs::create_directories(Path("folder"));
  for (const auto& e : fs::directory_iterator(Path("data"))) fs::copy(e.path(), Path("folder"));
  fs::remove(Path("folder/Customer.RVK"));
  // The table file name now belongs to a directory, which the open has to refuse.
  fs::create_directories(Path("folder/Customer.RVK"));
  // A regular file, used below both as a data folder and as a parent folder of output paths.
  std::ofstream(Path("plain")) << "a file";
  // The HTML page folder cannot be made: a file holds its name.
  fs::create_directories(Path("web2"));
  std::ofstream(Path("web2/r_Files")) << "in the way";
  std::ofstream(Path("web2/r.htm")) << "earlier frameset";
  // These earlier outputs must survive every failed case unchanged, as checked after the loop.
  std::ofstream(Path("earlier.pdf")) << "earlier report";
  // The second page metafile cannot be written: a folder holds its name.
  fs::create_directories(Path("pages2/PAGE00002.WMF"));
  fs::create_directories(Path("png2/PAGE00002.PNG"));  // and the second preview image

  struct Case {
    std::vector<std::string> args;
    std::string fragment;
  };
  const std::vector<Case> cases = {
      {{"--data", Path("damaged"), "--pdf", Path("earlier.pdf")}, "File System Error (90); run rvk check"},
      {{"--data", Path("no-such-dir"), "--pdf", Path("earlier.pdf")}, "no such folder"},
      {{"--data", Path("plain"), "--pdf", Path("earlier.pdf")}, "it is not a folder"},
      {{"--data", Path("folder"), "--pdf", Path("earlier.pdf")}, "Customer.RVK of Customer is a folder, not a table file"},
      {{"--data", Path("data"), "--pdf", Path("plain/r.pdf")}, "Not a directory"},
      {{"--data", Path("data"), "--pdf", Path("earlier.pdf"), "--pages", Path("plain/pages")},
       "pages could not be written"},
      {{"--data", Path("data"), "--output", "html", "--target", Path("web2/r.htm")},
       "Can't create target file " + Path("web2/r_Files/")},
      {{"--data", Path("data"), "--pdf", Path("earlier.pdf"), "--pages", Path("pages2")},
       "PAGE00002.WMF: Is a directory; the pages written before were removed"},
      {{"--data", Path("data"), "--pdf", Path("earlier.pdf"), "--preview", Path("png2")},
       "PAGE00002.PNG: error while writing to output stream; the preview pages written before were removed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // --quiet is added to every case, which must still print its one error message.
    args.push_back("--quiet");
    BatchRun run(Path("cfg"), args);
    EXPECT_EQ(run.exit_code, kExitError) << c.fragment;
    EXPECT_NE(run.err.str().find(c.fragment), std::string::npos) << run.err.str();
    EXPECT_EQ(MessagesIn(run.err.str()), 1) << run.err.str();
    EXPECT_EQ(run.out.str(), "");
  }
  EXPECT_EQ(ReadFile(Path("earlier.pdf")), "earlier report");
  EXPECT_EQ(ReadFile(Path("web2/r.htm")), "earlier frameset");
  // rfind(".", 0) only matches a leading dot, so no dot-named temporary file may remain beside the
  // frameset.
  for (const auto& e : fs::directory_iterator(Path("web2")))
    EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << "temporary left: " << e.path();
  EXPECT_FALSE(fs::exists(Path("pages2/PAGE00001.WMF"))) << "a page of the failed report was left";
  EXPECT_FALSE(fs::exists(Path("png2/PAGE00001.PNG"))) << "a preview image of the failed run was left";
}

// A person who cancels (no output chosen, the preview closed) gets the
// cancel code, not the error or success code; nothing is output.
TEST_F(FnReportBatch, CancelsHaveTheirOwnCode) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  // Both runs are interactive: the first has empty input and the second answers 3 once to the
  // print prompt.
  for (const Case& c : {Case{{"--data", Path("data"), "--pdf", Path("c.pdf")}, ""},
                        Case{{"--data", Path("data"), "--output", "print", "--pdf", Path("c.pdf")}, "3\n"}}) {
    BatchRun run(Path("cfg"), c.args, true, c.input);
    EXPECT_EQ(run.exit_code, kExitCancelled) << c.input << run.out.str() << run.err.str();
    EXPECT_EQ(run.err.str(), "");
    EXPECT_FALSE(fs::exists(Path("c.pdf")));
  }
}

// A device given as the PDF is written as a stream: one that fails every
// write fails the run, and its node is never removed.
TEST_F(FnReportBatch, DeviceTargetIsWrittenNotRemoved) {
  const std::string full = Path("full-device");
  // Creating a character device node needs privileges, so without them the test is skipped rather
  // than failed.
  if (::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) GTEST_SKIP() << "mknod needs root";
  BatchRun run(Path("cfg"), {"--data", Path("data"), "--pdf", full, "--quiet"});
  EXPECT_EQ(run.exit_code, kExitError);
  EXPECT_NE(run.err.str().find("could not be printed"), std::string::npos) << run.err.str();
  struct stat st {};
  // The failed run must leave the node in place and still a character device, not delete it as a
  // partial output.
  ASSERT_EQ(::stat(full.c_str(), &st), 0) << "the device node was removed";
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // /dev/null takes every write, so writing the PDF there counts as output made.
  BatchRun null_run(Path("cfg"), {"--data", Path("data"), "--pdf", "/dev/null", "--quiet"});
  EXPECT_EQ(null_run.exit_code, kExitOutputMade) << null_run.err.str();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(FnReportArguments, BadCommandLinesRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--output", "fax"}, {"--data"}, {"--bogus"}, {"--yes=1"}, {"--output", "print", "--target", "x.htm"}};
  for (const auto& args : bad) {
    FnReportOptions options;
    std::string error;
    EXPECT_EQ(ParseFnReportArguments(args, &options, &error), 1) << args[0];
    EXPECT_FALSE(error.empty());
  }
  FnReportOptions options;
  std::string error;
  // Shows that the --data=d form is accepted as well as a separate value, together with the flags
  // --yes and --quiet.
  ASSERT_EQ(ParseFnReportArguments({"--data=d", "--output", "html", "--target", "t.htm", "--yes", "--quiet"},
                                   &options, &error),
            0);
  EXPECT_EQ(options.data_dir, "d");
  EXPECT_EQ(options.output, "html");
  EXPECT_TRUE(options.yes && options.quiet);
}

TEST(FnReportArguments, HtmlWithoutTargetInBatchRefused) {
  std::istringstream in;
  std::ostringstream out, err;
  FnReportIo io;
  io.in = &in;
  io.out = &out;
  io.err = &err;
  // Only the streams are set, so with HTML output and no --target the run stops with the usage
  // code and names --target on stderr.
  EXPECT_EQ(FnReportMain({"--output", "html"}, io), kExitUsage);
  EXPECT_NE(err.str().find("--target"), std::string::npos);
}

}  // namespace
}  // namespace app
