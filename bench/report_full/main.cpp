// Prints a long order report through the report engine: every page is
// measured, laid out and streamed to a page metafile, then all pages go to
// one PDF. Reports pages per second and the peak memory, which stays flat
// however many customers are printed.
//
//   bench_report_full [--customers N] [--keep DIR] [--pdf FILE] [--png DIR] [--seed S] [--dump]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "app/layout/order_report_layout.h"
#include "platform/print/page_queue.h"
#include "platform/print/page_render.h"
#include "platform/print/report_engine.h"
#include "platform/values/picture.h"

using namespace platform::print;

namespace {

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  int customers = 2000;
  bool dump = false;
  unsigned seed = 1;
  std::string keep, pdf, png;
  for (int i = 1; i < argc; ++i) {
    auto value = [&](const char* flag) -> const char* {
      if (std::strcmp(argv[i], flag) != 0 || i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    if (std::strcmp(argv[i], "--dump") == 0) {
      dump = true;
    } else if (const char* v = value("--customers")) {
      customers = std::atoi(v);
    } else if (const char* v = value("--keep")) {
      keep = v;
    } else if (const char* v = value("--pdf")) {
      pdf = v;
    } else if (const char* v = value("--png")) {
      png = v;
    } else if (const char* v = value("--seed")) {
      seed = static_cast<unsigned>(std::atoi(v));
    } else {
      std::fprintf(stderr, "usage: %s [--customers N] [--keep DIR] [--pdf FILE] [--png DIR] [--seed S]\n", argv[0]);
      return 2;
    }
  }

  LayoutResource res;
  LayoutError err;
  if (app::LoadOrderReportLayout(&res, &err) != 0) {
    std::fprintf(stderr, "layout line %d: %s\n", err.line, err.message.c_str());
    return 1;
  }
  const ReportLayout& layout = *res.FindReport(app::kReportName);
  std::unique_ptr<PageQueue> queue;
  std::string why;
  if (PageQueue::Create(keep, &queue, &why) != 0) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }

  std::mt19937 rng(seed);
  int serial = 0;
  FunctionBinding binding([&](const ControlLayout& c) -> std::string {
    char buf[64];
    if (c.use == "CUST:NAME") return "Customer " + std::to_string(serial);
    if (c.use == "CUST:ADDRESS") return std::to_string(100 + serial % 900) + " Main Street";
    if (c.use == "CUST:CITY") return "Springfield";
    if (c.use == "ST:STATECODE") return "IL";
    if (c.use == "PHONES:PHONE") return "(555) 123-4567";
    if (c.use == "PHONES:PHONETYPE") return "Office";
    if (c.use == "ORD:ORDERDATE") return "03/14/26";
    if (c.use == "PROD:DESCRIPTION") return "Widget, stainless, type " + std::to_string(rng() % 90);
    if (c.use == "PROD:UNITS") return "each";
    // Numbers and dates through their display pictures, sized to fit.
    std::string text;
    if (c.picture == "d1") {
      int32_t day = 80000 + static_cast<int32_t>(rng() % 3000);
      platform::FormatPicture(platform::VarRef::Long(&day), c.picture, text);
    } else {
      double v = c.picture.find('.') != std::string::npos ? (rng() % 100000) / 100.0 : rng() % 100;
      platform::FormatPicture(platform::VarRef::Real(&v), c.picture, text);
    }
    (void)buf;
    return text;
  });
  FontCatalog fonts;
  MetafilePageSink sink(*queue);
  // --dump lists the bands of every page as it is written.
  struct DumpSink : PageSink {
    DumpSink(PageSink& inner, bool on) : inner_(inner), on_(on) {}
    int WritePage(const PageModel& page) override {
      if (on_) {
        std::printf("page %d:", page.number);
        for (int b : page.detail_bands) std::printf(" %d", b);
        std::printf("\n");
      }
      return inner_.WritePage(page);
    }
    PageSink& inner_;
    bool on_;
  } dump_sink(sink, dump);
  ReportEngine engine(layout, fonts, binding, dump_sink);
  engine.SetPrintMode(kPrintModeSections);

  const auto start = std::chrono::steady_clock::now();
  engine.Open();
  engine.SetPageNumbering("?REPORTPAGENUMBER");
  long bands = 0;
  long rss_after_first_pages = 0;
  auto print = [&](int band) {
    ++bands;
    if (engine.PrintBand(band) != kPrintOk) {
      std::fprintf(stderr, "page write failed: %s\n", sink.last_error().c_str());
      std::exit(1);
    }
  };
  for (serial = 1; serial <= customers; ++serial) {
    print(4);
    for (int p = static_cast<int>(rng() % 3); p > 0; --p) print(41);
    const int orders = static_cast<int>(rng() % 4);
    if (orders > 0) print(53);
    for (int o = 0; o < orders; ++o) {
      print(48);
      const int items = static_cast<int>(rng() % 8);
      if (items > 0) {
        print(80);
        for (int i = 0; i < items; ++i) print(70);
        print(89);
      }
    }
    print(-2);
    print(57);
    if (engine.PageCount() >= 20 && rss_after_first_pages == 0) rss_after_first_pages = PeakRssKb();
  }
  print(-1);
  print(22);
  if (engine.Close() != kPrintOk) {
    std::fprintf(stderr, "page write failed: %s\n", sink.last_error().c_str());
    return 1;
  }
  const double layout_s = Seconds(start);
  std::printf("report: %d customers, %ld bands, %zu pages in %.2f s (%.0f pages/s)\n", customers, bands,
              queue->size(), layout_s, queue->size() / layout_s);
  std::printf("peak RSS after 20 pages %ld KiB, at the end %ld KiB\n", rss_after_first_pages, PeakRssKb());

  if (!pdf.empty()) {
    const auto t = std::chrono::steady_clock::now();
    if (WritePdf(queue->names(), fonts, pdf, &why) != kRenderOk) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    std::printf("pdf: %zu pages in %.2f s, peak RSS %ld KiB\n", queue->size(), Seconds(t), PeakRssKb());
  }
  if (!png.empty()) {
    std::vector<std::string> first(queue->names().begin(), queue->names().begin() + std::min<size_t>(3, queue->size()));
    if (WritePreviewPngs(first, fonts, png, 96, nullptr, &why) != kRenderOk) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    std::printf("png: first %zu pages in %s\n", first.size(), png.c_str());
  }
  return 0;
}
