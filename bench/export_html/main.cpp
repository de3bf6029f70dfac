// Exports a long report of synthetic page metafiles as HTML and compares it
// with reading the same pages alone (the reader with a generator that writes
// nothing), measured in the same run. Also compares the second half of the
// export with the first: the shared style rules grow over the document, and
// their lookups must not slow the later pages down.
//
// Then the same pages, printed to a PDF by our cairo writer (untimed), go
// through pdftohtml in its complex mode ("-c": one HTML file per page with
// absolutely positioned texts, plus a frameset and a page index, the output
// closest to ours), with and without its background images, each timed as a
// child process (wall, and the child's CPU from wait4). The ratios compare
// the two conversions of the same report: our export's time over
// pdftohtml's (at most 1.0 means ours is no slower).
//
//   bench_export_html [--pages N] [--keep DIR]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/html_generator.h"
#include "output/metafile_parser.h"
#include "output/page_exporter.h"
#include "platform/print/font_catalog.h"
#include "platform/print/page_render.h"
#include "platform/print/wmf_writer.h"
#include "bench/export_html/child_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// User plus system time of this process so far.
double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// pdftohtml's page files of the complex mode: <stem>-<page>.html.
int CountPageFiles(const std::filesystem::path& dir, const std::string& stem) {
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + "-", 0) == 0 && entry.path().extension() == ".html") ++found;
  }
  return found;
}

// Our export against pdftohtml on the PDF of the same pages. Returns 1 when
// the comparison could not be made although the tool is there.
int CompareWithPdftohtml(const std::vector<std::string>& queue, const std::filesystem::path& dir,
                         double export_s, double export_cpu_s) {
  const int pages = static_cast<int>(queue.size());
  if (!bench::ProgramInPath("pdftohtml")) {
    std::printf("pdftohtml: not installed (Debian package poppler-utils); comparison skipped\n");
    return 0;
  }
  const std::string pdf = (dir / "report.pdf").string();
  platform::print::FontCatalog fonts;
  std::string error;
  auto start = Clock::now();
  if (platform::print::WritePdf(queue, fonts, pdf, &error) != platform::print::kRenderOk) {
    std::fprintf(stderr, "cannot print the pages to %s: %s\n", pdf.c_str(), error.c_str());
    return 1;
  }
  std::printf("PDF of the pages (cairo, untimed for the comparison): %.3f s, %jd bytes\n",
              Seconds(start), static_cast<intmax_t>(std::filesystem::file_size(pdf)));

  std::printf("our HTML export (every text, rule and box as a positioned element):\n");
  std::printf("  wall %.3f s (%.0f pages/s), CPU %.3f s (%.0f pages/s)\n", export_s,
              pages / export_s, export_cpu_s, pages / export_cpu_s);

  // -c: one HTML file per page with absolutely positioned texts, a frameset
  // and an index; the rules and boxes are drawn into a background PNG per
  // page. -i drops those images: texts only, less work than ours, so the
  // stricter comparison.
  struct Variant {
    std::vector<std::string> options;
    const char* what;
  };
  const Variant variants[] = {
      {{"-c", "-q"}, "positioned texts, rules as a background image per page"},
      {{"-c", "-i", "-q"}, "positioned texts only, rules and images dropped"}};
  int variant_number = 0;
  for (const Variant& v : variants) {
    const std::filesystem::path out = dir / ("pdftohtml" + std::to_string(++variant_number));
    std::filesystem::create_directories(out);
    std::vector<std::string> args = {"pdftohtml"};
    args.insert(args.end(), v.options.begin(), v.options.end());
    args.push_back(pdf);
    args.push_back((out / "report").string());
    std::string command;
    for (const std::string& a : v.options) command += a + " ";
    const std::string log = (out.string() + ".log");
    const bench::ChildRun run = bench::RunChild(args, log);
    if (!run.started || run.exit_status != 0) {
      std::fprintf(stderr, "pdftohtml %sfailed (exit status %d), see %s\n", command.c_str(),
                   run.exit_status, log.c_str());
      return 1;
    }
    const int written = CountPageFiles(out, "report");
    if (written != pages) {
      std::fprintf(stderr, "pdftohtml %swrote %d page files for %d pages\n", command.c_str(), written,
                   pages);
      return 1;
    }
    std::printf("pdftohtml %s(%s):\n", command.c_str(), v.what);
    std::printf("  wall %.3f s (%.0f pages/s), child CPU %.3f s (user %.3f, system %.3f; %.0f pages/s)\n",
                run.wall_s, pages / run.wall_s, run.cpu_s(), run.user_s, run.system_s,
                pages / run.cpu_s());
    std::printf("  ratio ours / pdftohtml: wall %.3f, CPU %.3f (target <= 1.0)\n",
                export_s / run.wall_s, export_cpu_s / run.cpu_s());
  }
  return 0;
}

// A page like the order report's: 50 detail rows of five texts and a rule.
std::vector<uint8_t> MakePage(int page) {
  platform::WmfWriter w(platform::WmfRect{0, 0, 8500, 11000}, 1000);
  platform::WmfFont font;
  font.height = -125;
  w.CreateFont(font);
  w.CreatePen(0, 5, 0x000000);
  w.CreateBrush(0, 0xFFFFFF);
  w.SetBkMode(1);
  for (int row = 0; row < 50; ++row) {
    int16_t y = static_cast<int16_t>(500 + row * 200);
    for (int col = 0; col < 5; ++col) {
      int16_t x = static_cast<int16_t>(300 + col * 1600);
      w.BeginObject("STRING");
      std::string text = "Item " + std::to_string(page * 1000 + row * 10 + col);
      // the last column drifts a little from page to page: new position rules keep coming
      int16_t shift = static_cast<int16_t>(col == 4 ? (page % 97) : 0);
      w.ExtTextOut(static_cast<int16_t>(x + shift), y, text, platform::kEtoClipped,
                   platform::WmfRect{x, y, static_cast<int16_t>(x + 1500), static_cast<int16_t>(y + 180)});
      w.EndObject("STRING");
    }
    w.BeginObject("LINE");
    w.MoveTo(300, static_cast<int16_t>(y + 190));
    w.LineTo(8200, static_cast<int16_t>(y + 190));
    w.EndObject("LINE");
  }
  return w.Finish();
}

class NullGenerator : public output::IREPORTGENERATOR {
 public:
  void Prepare() override {}
  uint8_t BeginDocument(int32_t) override { return 0; }
  uint8_t EndDocument() override { return 0; }
  uint8_t BeginPage(std::string_view, int16_t, int16_t, int16_t, int16_t) override { return 0; }
  uint8_t EndPage() override { return 0; }
  uint8_t AskTarget(bool) override { return 0; }
  std::string GetKindName() override { return "NULL"; }
  std::string GetDisplayName() override { return "Null"; }
  std::string GetIconName() override { return ""; }
  void EmitArc(std::string_view, const output::ARCFORMAT&) override {}
  void MarkSection(bool, std::string_view) override {}
  void EmitCheck(std::string_view, std::string_view, const output::CHECKFORMAT&) override {}
  void EmitChord(std::string_view, const output::ARCFORMAT&) override {}
  void EmitEllipse(std::string_view, const output::ELLIPSEFORMAT&) override {}
  void EmitImage(std::string_view, std::string_view, const output::IMAGEFORMAT&) override {}
  void EmitLine(std::string_view, const output::LINEFORMAT&) override { ++objects; }
  void EmitGroup(std::string_view, std::string_view, const output::GROUPFORMAT&) override {}
  void EmitPie(std::string_view, const std::vector<output::SLICEFORMAT>&,
               const output::POS&) override {}
  void EmitPolygon(std::string_view, const std::vector<output::POINTREC>&,
                   const output::STYLE&) override {}
  void EmitRadio(std::string_view, std::string_view, const output::RADIOFORMAT&) override {}
  void EmitBox(std::string_view, const output::RECTFORMAT&) override {}
  void EmitString(std::string_view, std::string_view, const output::STRINGFORMAT&) override {
    ++objects;
  }
  void EmitText(std::string_view, const std::vector<output::TEXTLINE>&) override {}
  void SetFileList(output::OutputFileList*) override {}
  bool ListsFiles() override { return false; }
  long objects = 0;
};

class QuietErrors : public output::ErrorService {
 public:
  void SetFile(std::string_view) override {}
  void SetField(std::string_view) override {}
  void SetErrorText(std::string_view) override {}
  int Throw(int) override { return 3; }
};

class BenchGenerator : public output::HtmlGenerator {
 public:
  using HtmlGenerator::HtmlGenerator;

 protected:
  void SetUp() override { SetDocumentName("Export benchmark"); }
};

}  // namespace

int main(int argc, char** argv) {
  int pages = 1000;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      pages = std::max(2, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--pages N] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }
  namespace fs = std::filesystem;
  fs::path dir = keep.empty() ? fs::temp_directory_path() / ("fennel_bench_export_html_" + std::to_string(::getpid())) : fs::path(keep);
  fs::remove_all(dir);
  fs::create_directories(dir / "pages");
  std::vector<std::string> queue;
  for (int p = 1; p <= pages; ++p) {
    std::vector<uint8_t> bytes = MakePage(p);
    std::string name = (dir / "pages" / ("page" + std::to_string(p) + ".wmf")).string();
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    std::fclose(f);
    queue.push_back(name);
  }

  // Reference: reading the pages alone.
  QuietErrors errors;
  NullGenerator null;
  output::PageExporter reader;
  reader.Init(&queue, &null, &errors);
  auto start = Clock::now();
  const double read_cpu_start = CpuSeconds();
  if (reader.Run(false) != 0) return 1;
  double read_s = Seconds(start);
  const double read_cpu_s = CpuSeconds() - read_cpu_start;

  // The export, first half and second half of the pages timed apart.
  BenchGenerator html(nullptr);
  html.SetTargetFile((dir / "report.htm").string());
  if (html.AskTarget(false) != 0) return 1;
  output::MetafileParser parser;
  start = Clock::now();
  const double cpu_start = CpuSeconds();
  html.BeginDocument(pages);
  double half_s[2] = {0, 0};
  auto half_start = Clock::now();
  for (int p = 0; p < pages; ++p) {
    if (p == pages / 2) {
      half_s[0] = Seconds(half_start);
      half_start = Clock::now();
    }
    parser.StartPage(queue[static_cast<size_t>(p)], &html, &errors);
    if (parser.OpenFile() != 0 || parser.ReadHeader() != 0) return 1;
    html.BeginPage(queue[static_cast<size_t>(p)], 0, 0, 8500, 11000);
    if (parser.ParseRecords() != 0 || html.EndPage() != 0) return 1;
    parser.CloseFile();
    parser.ClearTables();
  }
  half_s[1] = Seconds(half_start);
  html.EndDocument();
  double export_s = Seconds(start);
  const double export_cpu_s = CpuSeconds() - cpu_start;

  std::printf("pages: %d, objects per page: %ld\n", pages, null.objects / pages);
  std::printf("read only:  %.3f s  (%.0f pages/s), CPU %.3f s\n", read_s, pages / read_s, read_cpu_s);
  std::printf("HTML export: %.3f s  (%.0f pages/s)\n", export_s, pages / export_s);
  std::printf("ratio export / read: %.2f\n", export_s / read_s);
  std::printf("position rules: %zu; second half / first half: %.2f\n",
              html.Styles().positions().size(), half_s[1] / half_s[0]);
  const int compared = CompareWithPdftohtml(queue, dir, export_s, export_cpu_s);
  if (keep.empty()) fs::remove_all(dir);
  return compared;
}
