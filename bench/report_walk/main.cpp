// bench_report_walk: the order report's walk over demo table files, timed.
//   bench_report_walk [--customers N] [--seed S] [--data DIR]
// Without --data the demo database is generated into a temporary directory
// first. Prints the generation time, the walk time, records and bands.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/demo_database.h"
#include "app/order_report.h"
#include "platform/ui/window_memory.h"

namespace {

class CountingTarget : public platform::ReportTarget {
 public:
  int Open() override { return 0; }
  int PrintBand(int32_t) override { ++bands; return 0; }
  int Finish() override { return 0; }
  void Close() override {}
  int32_t PageCount() const override { return 0; }
  long bands = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  int customers = 10000;
  unsigned long long seed = 1;
  std::string data;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--customers") customers = std::atoi(argv[i + 1]);
    else if (arg == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (arg == "--data") data = argv[i + 1];
  }
  std::string temp;
  if (data.empty()) {
    char templ[] = "/tmp/bench_report_walk_XXXXXX";
    if (::mkdtemp(templ) == nullptr) return 1;
    temp = data = templ;
    app::DemoOptions o;
    o.customers = customers;
    o.seed = seed;
    o.out = data;
    app::DemoCounts counts;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (app::WriteDemoData(o, &counts, &error) != 0) {
      std::fprintf(stderr, "bench_report_walk: %s\n", error.c_str());
      return 1;
    }
    std::printf("generate: %d customers, %d orders, %d items in %.2f s\n", counts.customers, counts.orders,
                counts.items, Seconds(start));
  }
  CountingTarget target;
  platform::MemoryWindow window;
  platform::RecordingPresenter presenter;
  const auto start = std::chrono::steady_clock::now();
  const int32_t response = app::RunOrderReport(data, &target, &window, &presenter);
  std::printf("walk: response %d, %ld bands in %.2f s\n", response, target.bands, Seconds(start));
  for (const auto& m : presenter.shown) std::printf("message: %s: %s\n", m.title.c_str(), m.text.c_str());
  if (!temp.empty()) std::filesystem::remove_all(temp);
  return response == 1 ? 0 : 1;
}
