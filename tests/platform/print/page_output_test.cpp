// Pages streamed into the page queue, then drawn to PNG and PDF.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/print/page_metafile_reader.h"
#include "platform/print/page_queue.h"
#include "platform/print/page_render.h"
#include "platform/print/printer.h"
#include "platform/print/report_job.h"
#include "tests/platform/print/print_fixture.h"

namespace platform::print {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened leaves the stream failed, so the
// result is an empty string rather than an exception.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Page objects of a PDF ("/Type /Page", not "/Type /Pages").
int PdfPageCount(const std::string& pdf) {
  int n = 0;
  // Each "/Type /Pages" also matches the "/Type /Page" search, so the 12-character compare drops
  // those hits. For example, "/Type /Pages ... /Type /Page ... /Type /Page" counts 2. The search
  // restarts at at + 1, so no occurrence is skipped.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
    n += pdf.compare(at, 12, "/Type /Pages") != 0;
  }
  return n;
}

class PageOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id and the test name, so concurrent test processes
    // and the tests of one process never share a scratch directory. remove_all first clears
    // anything a crashed earlier run with the same name left behind.
    scratch_ = fs::temp_directory_path() / ("print-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  // Removes everything made under scratch_, including the kept pages of
  // KeepDirectoryKeepsThePages.
  void TearDown() override { fs::remove_all(scratch_); }

  // Prints `bands` PLAIN bands (three a page) into `queue`.
  void PrintReport(PageQueue& queue, int bands) {
    // PLAIN band 10 is 300 high in a detail area 1000 high, so three fit a page. For example, 7
    // bands give pages of 3, 3 and 1, and 4 bands give 3 and 1. An ASSERT failing here returns
    // only from this helper; the calling test goes on.
    LayoutResource res = testing::ParseTestLayout();
    FunctionBinding binding([](const ControlLayout&) { return std::string("value"); });
    // The sink turns each finished page into a metafile in the queue, so the queue only grows as
    // pages complete, at the latest on Close.
    MetafilePageSink sink(queue);
    ReportEngine engine(res.reports[0], fonts_, binding, sink);
    engine.Open();
    // Control #5 is ?PAGENUMBER in the fixture layout.
    engine.SetPageNumbering(5);
    for (int i = 0; i < bands; ++i) ASSERT_EQ(engine.PrintBand(10), kPrintOk);
    ASSERT_EQ(engine.Close(), kPrintOk) << sink.last_error();
  }

  fs::path scratch_;
  FontCatalog fonts_;
};

TEST_F(PageOutputTest, PrivateDirectoryIsStreamedIntoAndRemoved) {
  std::string dir;
  {
    std::unique_ptr<PageQueue> queue;
    // An empty directory asks the queue for a private directory of its own, which must be created
    // with mode 0700.
    ASSERT_EQ(PageQueue::Create("", &queue), 0);
    dir = queue->directory();
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    PrintReport(*queue, 7);
    ASSERT_EQ(queue->size(), 3u);
    for (size_t i = 0; i < queue->size(); ++i) {
      const std::string name = queue->Name(i);
      EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir));
      // These are the little-endian bytes of 0x9AC6CDD7, the key the metafile test reads at offset
      // 0.
      EXPECT_EQ(ReadAll(name).substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
    }
    // Pages are numbered from 1 in five digits.
    EXPECT_EQ(fs::path(queue->Name(0)).filename(), "PAGE00001.WMF");
  }
  // Leaving the inner scope destroys the queue, and with it the private directory and every page
  // in it.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(PageOutputTest, KeepDirectoryKeepsThePages) {
  const std::string keep = (scratch_ / "pages").string();
  {
    std::unique_ptr<PageQueue> queue;
    ASSERT_EQ(PageQueue::Create(keep, &queue), 0);
    PrintReport(*queue, 4);
  }
  EXPECT_TRUE(fs::exists(fs::path(keep) / "PAGE00001.WMF"));
  EXPECT_TRUE(fs::exists(fs::path(keep) / "PAGE00002.WMF"));
  std::unique_ptr<PageQueue> queue;
  std::string error;
  const std::string file = (scratch_ / "pages" / "PAGE00001.WMF").string();
  // An existing regular file is refused as the queue directory, with a nonzero result and an error
  // text.
  EXPECT_NE(PageQueue::Create(file, &queue, &error), 0);  // a file is no directory
  EXPECT_FALSE(error.empty());
}

// Pages are named by their place in the queue: a report opened again on
// the same queue adds its pages after the first report's, over none of them.
TEST_F(PageOutputTest, ReportOpenedAgainAddsPagesAfterTheFirst) {
  std::unique_ptr<PageQueue> queue;
  ASSERT_EQ(PageQueue::Create("", &queue), 0);
  LayoutResource res = testing::ParseTestLayout();
  FunctionBinding binding([](const ControlLayout&) { return std::string("value"); });
  MetafilePageSink sink(*queue);
  ReportEngine engine(res.reports[0], fonts_, binding, sink);
  engine.Open();
  // The second Open must first finish page 2, which holds the fourth band. The band printed after
  // it then starts page 3 of the same queue, numbered from 1 again as a report but named 00003 by
  // its place in the queue.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(engine.PrintBand(10), kPrintOk);  // pages of 3 and 1 bands
  engine.Open();
  ASSERT_EQ(engine.PrintBand(10), kPrintOk);
  ASSERT_EQ(engine.Close(), kPrintOk);
  ASSERT_EQ(queue->size(), 3u);
  const std::vector<int> bands_on_page = {3, 1, 1};
  for (size_t i = 0; i < queue->size(); ++i) {
    // Building the name as "PAGE0000" plus one digit only holds while the queue has at most nine
    // pages.
    EXPECT_EQ(fs::path(queue->Name(i)).filename(), "PAGE0000" + std::to_string(i + 1) + ".WMF");
    PageModel page;
    ASSERT_EQ(ReadPageMetafileFile(queue->Name(i), &page), kMetafileOk) << queue->Name(i);
    // Only the bound ?V text of each PLAIN band reads "value" here, so counting those texts counts
    // the bands on the page.
    int values = 0;  // the band's one text
    for (const PageItem& item : page.items) {
      const auto* t = std::get_if<PageText>(&item.shape);
      values += t != nullptr && t->text == "value";
    }
    EXPECT_EQ(values, bands_on_page[i]) << "page " << i + 1;
  }
}

TEST_F(PageOutputTest, UnwritableDirectoryFailsThePrint) {
  const std::string keep = (scratch_ / "gone").string();
  std::unique_ptr<PageQueue> queue;
  ASSERT_EQ(PageQueue::Create(keep, &queue), 0);
  // The directory is still empty, so fs::remove deletes it. The queue keeps its path and learns of
  // the loss only when a page is written.
  fs::remove(keep);  // the directory vanishes under the report
  LayoutResource res = testing::ParseTestLayout();
  FunctionBinding binding(nullptr);
  MetafilePageSink sink(*queue);
  ReportEngine engine(res.reports[0], fonts_, binding, sink);
  engine.Open();
  // The result is not checked: the page is written only by Close, so the failure shows there.
  engine.PrintBand(10);
  EXPECT_EQ(engine.Close(), kPrintWriteFailed);
  EXPECT_NE(sink.last_error().find("PAGE00001.WMF"), std::string::npos);
  // The failed page is not counted in the queue.
  EXPECT_EQ(queue->size(), 0u);
}

TEST_F(PageOutputTest, PreviewPngShowsThePage) {
  std::unique_ptr<PageQueue> queue;
  ASSERT_EQ(PageQueue::Create("", &queue), 0);
  PrintReport(*queue, 4);
  std::vector<std::string> pngs;
  std::string error;
  // At 100 pixels per inch, the 8500 x 11000 page (1000 units an inch) becomes 850 x 1100 pixels.
  // Each page of the queue gets one PNG: 4 bands give 2 pages.
  ASSERT_EQ(WritePreviewPngs(*queue, fonts_, scratch_.string(), 100, &pngs, &error), kRenderOk) << error;
  ASSERT_EQ(pngs.size(), 2u);
  for (const std::string& png : pngs) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
    EXPECT_EQ(cairo_image_surface_get_width(s), 850);
    EXPECT_EQ(cairo_image_surface_get_height(s), 1100);
    // The form's frame runs down x = 1000 (pixel 100); the page edge is white.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Cairo keeps ARGB32 pixels as native 32-bit words, so on a little-endian host the byte at
    // offset 2 of a pixel is red.
    auto red = [&](int x, int y) { return data[y * stride + x * 4 + 2]; };
    // The form box starts at x 1000, which is pixel 100, and is drawn black. Pixel 20 lies left of
    // the form, in the bare margin.
    EXPECT_LT(red(100, 500), 128);
    EXPECT_EQ(red(20, 500), 255);
    // Some text was drawn in the title row (y 1000..1200 is pixels 100..120).
    int dark = 0;
    // The title row is inside the frame, which spans pixels 100 to 750. Starting at 110 and
    // stopping at 740 keeps the frame's own lines out of the count.
    for (int y = 100; y < 120; ++y) {
      for (int x = 110; x < 740; ++x) dark += red(x, y) < 128;
    }
    EXPECT_GT(dark, 10);
    cairo_surface_destroy(s);
  }
}

TEST_F(PageOutputTest, PdfHasOnePagePerMetafile) {
  std::unique_ptr<PageQueue> queue;
  ASSERT_EQ(PageQueue::Create("", &queue), 0);
  PrintReport(*queue, 7);
  const std::string pdf = (scratch_ / "report.pdf").string();
  std::string error;
  ASSERT_EQ(WritePdf(*queue, fonts_, pdf, &error), kRenderOk) << error;
  const std::string bytes = ReadAll(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  // 7 PLAIN bands give 3 pages, so there is one page object per metafile in the queue.
  EXPECT_EQ(PdfPageCount(bytes), 3);
}

TEST_F(PageOutputTest, EmptyReportGivesNoPdf) {
  const std::string pdf = (scratch_ / "empty.pdf").string();
  std::string error;
  // An empty list of page files is refused outright, with an error text, and no file is created.
  EXPECT_EQ(WritePdf({}, fonts_, pdf, &error), kRenderNoPages);  // not a blank sheet
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PageOutputTest, DamagedPageLeavesNoPdf) {
  const std::string bad = (scratch_ / "bad.wmf").string();
  // Text with no metafile header must be refused before any PDF output.
  std::ofstream(bad) << "not a metafile at all, not at all, not at all";
  const std::string pdf = (scratch_ / "report.pdf").string();
  std::string error;
  EXPECT_EQ(WritePdf({bad}, fonts_, pdf, &error), kRenderBadPage);
  EXPECT_NE(error.find("bad.wmf"), std::string::npos);
  EXPECT_FALSE(fs::exists(pdf));
  // A page file that does not exist gets the same result as a damaged one.
  EXPECT_EQ(WritePdf({(scratch_ / "missing.wmf").string()}, fonts_, pdf, &error), kRenderBadPage);
}

TEST(PrinterTest, NoPrinterNoJob) {
  std::string error;
  // An empty printer name is refused with kNoPrinter and an error text.
  EXPECT_EQ(SendToPrinter("/tmp/x.pdf", "", &error), kNoPrinter);
  EXPECT_FALSE(error.empty());
}

TEST(PrinterTest, RunCommandCollectsOutputAndStatus) {
  std::string out;
  int status = -1;
  // The command's standard output is collected whole and its exit status is passed back. A program
  // that cannot be started makes the call return false.
  ASSERT_TRUE(RunCommand("sh", {"-c", "echo hello; exit 3"}, &out, &status));
  EXPECT_EQ(out, "hello\n");
  EXPECT_EQ(status, 3);
  EXPECT_FALSE(RunCommand("no-such-program-here", {}, &out, &status));
}

}  // namespace
}  // namespace platform::print

namespace platform::print {
namespace {

TEST(ReportJobTest, PrintsBandsIntoPagesAndOutputs) {
  const LayoutResource res = testing::ParseTestLayout();
  FunctionBinding binding([](const ControlLayout&) { return std::string("v"); });
  std::unique_ptr<ReportJob> job;
  std::string error;
  // An empty directory gives the job a private page queue. The job owns the queue and the engine
  // it hands out.
  ASSERT_EQ(ReportJob::Create(res.reports[0], binding, "", &job, &error), 0) << error;
  const std::string dir = job->queue().directory();
  ReportEngine& engine = job->engine();
  engine.Open();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(engine.PrintBand(10), kPrintOk);
  ASSERT_EQ(engine.Close(), kPrintOk);
  ASSERT_EQ(job->queue().size(), 2u);
  const std::string pdf = dir + "/out.pdf";
  // The PDF and the PNGs are written inside the queue's own directory, so removing the queue takes
  // them along.
  ASSERT_EQ(job->WritePdf(pdf, &error), kRenderOk) << error;
  EXPECT_EQ(PdfPageCount(ReadAll(pdf)), 2);
  std::vector<std::string> pngs;
  ASSERT_EQ(job->WritePreview(dir, 50, &pngs, &error), kRenderOk) << error;
  EXPECT_EQ(pngs.size(), 2u);
  job.reset();  // the private directory goes, images and all
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace platform::print
