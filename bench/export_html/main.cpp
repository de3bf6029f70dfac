// Exports a long report of synthetic page metafiles as HTML and compares it
// with reading the same pages alone (the reader with a generator that writes
// nothing), measured in the same run. Also compares the second half of the
// export with the first: the shared style rules grow over the document, and
// their lookups must not slow the later pages down.
//
//   bench_export_html [--pages N] [--keep DIR]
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
#include "platform/print/wmf_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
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
  if (reader.Run(false) != 0) return 1;
  double read_s = Seconds(start);

  // The export, first half and second half of the pages timed apart.
  BenchGenerator html(nullptr);
  html.SetTargetFile((dir / "report.htm").string());
  if (html.AskTarget(false) != 0) return 1;
  output::MetafileParser parser;
  start = Clock::now();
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

  std::printf("pages: %d, objects per page: %ld\n", pages, null.objects / pages);
  std::printf("read only:  %.3f s  (%.0f pages/s)\n", read_s, pages / read_s);
  std::printf("HTML export: %.3f s  (%.0f pages/s)\n", export_s, pages / export_s);
  std::printf("ratio export / read: %.2f\n", export_s / read_s);
  std::printf("position rules: %zu; second half / first half: %.2f\n",
              html.Styles().positions().size(), half_s[1] / half_s[0]);
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
