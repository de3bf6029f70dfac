// bench_report_full: the order report's full run (walk, layout, one page
// metafile per page written to a temporary directory) against the walk alone
// with a null renderer, over the same demo database, in the same run.
//
//   bench_report_full [--customers N] [--large N] [--seed S] [--data-root DIR]
//                     [--keep DIR] [--pdf FILE] [--png DIR]
//
// Both runs over --customers (default 10,000) are timed (wall and CPU, and
// the rendering's own cost per page and per band split into user and kernel
// time: the kernel part is writing the page files); the full run over
// --large is run for its peak resident memory, which should stay where it
// was at --customers: pages go to disk as they are finished. --large is
// 30,000 by default (0 skips it): at 100,000 customers the report has about
// 170,000 pages and the run takes minutes; give --large 100000 for that. Every run is a forked child that reports its time and VmHWM.
// Databases are made under DIR (default /tmp/fnreport-bench-data) and reused.
// --keep keeps the page metafiles of the timed full run; --pdf and --png
// write its pages as a PDF and the first three as PNG previews (not timed).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_database.h"
#include "bench/support/demo_data.h"
#include "app/layout/order_report_layout.h"
#include "app/order_report.h"
#include "app/render_target.h"
#include "platform/print/page_queue.h"
#include "platform/print/page_render.h"
#include "platform/ui/window_memory.h"

namespace {

struct Run {
  int response = 0;
  long long bands = 0;
  int pages = 0;
  double wall = 0, cpu = 0;
  double user = 0, sys = 0;  // the CPU time split: user space and kernel
  long hwm_kb = 0;
  bool extras_ok = true;
};

double Now() { return bench::WallSeconds(); }
using bench::CpuSeconds;
long HwmKb() { return bench::StatusKiB("VmHWM:"); }

// User and kernel CPU seconds of this process so far.
void UserSys(double* user, double* sys) {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  *user = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) * 1e-6;
  *sys = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) * 1e-6;
}

// Counts the bands of the walk alone.
class NullTarget : public platform::ReportTarget {
 public:
  int Open() override { return 0; }
  int PrintBand(int32_t) override { ++bands; return 0; }
  int Finish() override { return 0; }
  void Close() override {}
  int32_t PageCount() const override { return 0; }
  long long bands = 0;
};

// The full run's target: the report's pages through the print engine.
class CountingRender : public app::RenderTarget {
 public:
  using RenderTarget::RenderTarget;
  int PrintBand(int32_t band) override {
    ++bands;
    return RenderTarget::PrintBand(band);
  }
  long long bands = 0;
};

struct Extras {
  std::string keep, pdf, png;
};

// One run in a forked child: `full` with pages, else the walk alone.
bool RunInChild(const std::string& data, bool full, const Extras& extras, Run* out) {
  *out = Run{};
  const bool ok = bench::InChild(
      [&](Run* run) {
        Run& r = *run;
        platform::MemoryWindow window;
        platform::RecordingPresenter presenter;
        app::RunOptions options;
        // The measured part: the report over `target`, and what it left.
        auto Timed = [&](auto& target) {
          double user0 = 0, sys0 = 0, user1 = 0, sys1 = 0;
          UserSys(&user0, &sys0);
          const bench::Timer t;
          r.response = app::RunOrderReport(data, &target, &window, &presenter, options);
          const bench::Took took = t.Elapsed();
          UserSys(&user1, &sys1);
          r.user = user1 - user0;
          r.sys = sys1 - sys0;
          r.wall = took.wall;
          r.cpu = took.cpu;
          r.hwm_kb = HwmKb();
          r.bands = target.bands;
        };
        if (full) {
          platform::print::LayoutResource resource;
          platform::print::LayoutError layout_error;
          if (app::LoadOrderReportLayout(&resource, &layout_error) != 0) {
            std::fprintf(stderr, "layout line %d: %s\n", layout_error.line, layout_error.message.c_str());
            return false;
          }
          CountingRender target(*resource.FindReport(app::kReportName), extras.keep);
          options.bind = [&](const std::vector<platform::VarRef>& v) { target.Bind(v); };
          Timed(target);
          r.pages = target.PageCount();
          if (!target.error().empty()) std::fprintf(stderr, "pages: %s\n", target.error().c_str());
          platform::print::ReportJob* job = target.job();
          std::string why;
          if (job != nullptr && !extras.pdf.empty()) {
            const double t = Now();
            if (job->WritePdf(extras.pdf, &why) != 0) {
              std::fprintf(stderr, "pdf: %s\n", why.c_str());
              r.extras_ok = false;
            } else {
              std::printf("pdf: %d pages in %s in %.2f s\n", r.pages, extras.pdf.c_str(), Now() - t);
            }
          }
          if (job != nullptr && !extras.png.empty()) {
            const platform::print::PageQueue& queue = job->queue();
            std::vector<std::string> first;
            for (size_t i = 0; i < std::min<size_t>(3, queue.size()); ++i) first.push_back(queue.Name(i));
            std::error_code ec;
            std::filesystem::create_directories(extras.png, ec);
            if (platform::print::WritePreviewPngs(first, job->fonts(), extras.png, 96, nullptr, &why) != 0) {
              std::fprintf(stderr, "png: %s\n", why.c_str());
              r.extras_ok = false;
            } else {
              std::printf("png: first %zu pages in %s\n", first.size(), extras.png.c_str());
            }
          }
        } else {
          NullTarget target;
          Timed(target);
        }
        for (const auto& m : presenter.shown)
          std::fprintf(stderr, "message: %s: %s\n", m.title.c_str(), m.text.c_str());
        return true;
      },
      out);
  return ok && out->response == 1;
}

using bench::PrepareDemoData;

}  // namespace

int main(int argc, char** argv) {
  int customers = 10000, large = 30000;
  unsigned long long seed = 1;
  std::string root = "/tmp/fnreport-bench-data";
  Extras extras;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--customers" && value) customers = std::atoi(argv[++i]);
    else if (arg == "--large" && value) large = std::atoi(argv[++i]);
    else if (arg == "--seed" && value) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--data-root" && value) root = argv[++i];
    else if (arg == "--keep" && value) extras.keep = argv[++i];
    else if (arg == "--pdf" && value) extras.pdf = argv[++i];
    else if (arg == "--png" && value) extras.png = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: %s [--customers N] [--large N] [--seed S] [--data-root DIR] [--keep DIR] [--pdf FILE] "
                   "[--png DIR]\n",
                   argv[0]);
      return 2;
    }
  }
  if (customers < 1 || large < 0) {
    std::fprintf(stderr, "bench_report_full: --customers wants a positive number, --large one or 0\n");
    return 2;
  }
  std::string dir, large_dir;
  if (!PrepareDemoData(root, customers, seed, &dir)) return 1;
  if (large > 0 && !PrepareDemoData(root, large, seed, &large_dir)) return 1;

  Run walk, full;
  if (!RunInChild(dir, false, {}, &walk) || !RunInChild(dir, true, extras, &full) || !full.extras_ok) {
    std::fprintf(stderr, "bench_report_full: a run over %s did not complete\n", dir.c_str());
    return 1;
  }
  std::printf("walk alone %7d customers: %lld bands in %.2f s wall, %.2f s CPU, peak RSS %ld KiB\n", customers,
              walk.bands, walk.wall, walk.cpu, walk.hwm_kb);
  std::printf("full run   %7d customers: %lld bands, %d pages in %.2f s wall, %.2f s CPU: %.0f pages/s (CPU), "
              "peak RSS %ld KiB\n",
              customers, full.bands, full.pages, full.wall, full.cpu, full.pages / full.cpu, full.hwm_kb);
  std::printf("full run / walk alone: %.2fx CPU, %.2fx wall (target: within 2x)\n", full.cpu / walk.cpu,
              full.wall / walk.wall);
  // The rendering's own cost: what the full run spends beyond the walk.
  const double render_cpu = full.cpu - walk.cpu, render_wall = full.wall - walk.wall;
  if (full.pages > 0 && full.bands > 0) {
    std::printf("rendering alone: %.2f s CPU (%.0f us per page, %.2f us per band), %.2f s wall\n", render_cpu,
                1e6 * render_cpu / full.pages, 1e6 * render_cpu / static_cast<double>(full.bands), render_wall);
    // Writing the page files is kernel time, and it varies with what else
    // the machine writes; the user part is the renderer's own code.
    std::printf("rendering alone per page: %.0f us user, %.0f us kernel (walk alone: %.2f s user, %.2f s kernel)\n",
                1e6 * (full.user - walk.user) / full.pages, 1e6 * (full.sys - walk.sys) / full.pages, walk.user,
                walk.sys);
  }
  if (full.bands != walk.bands) std::printf("band counts DIFFER: %lld / %lld\n", full.bands, walk.bands);
  if (large > 0) {
    Run big;
    if (!RunInChild(large_dir, true, {}, &big)) {
      std::fprintf(stderr, "bench_report_full: the run over %s did not complete\n", large_dir.c_str());
      return 1;
    }
    std::printf("full run   %7d customers: %d pages in %.2f s wall, %.2f s CPU: %.0f pages/s (CPU), "
                "peak RSS %ld KiB\n",
                large, big.pages, big.wall, big.cpu, big.pages / big.cpu, big.hwm_kb);
    std::printf("full run peak RSS: %ld KiB at %d customers, %ld KiB at %d (%+.1f%%, target: within 10%%)\n",
                full.hwm_kb, customers, big.hwm_kb, large, 100.0 * (big.hwm_kb - full.hwm_kb) / full.hwm_kb);
  }
  return full.bands == walk.bands ? 0 : 1;
}
