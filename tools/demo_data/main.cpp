// fnreport-demo-data: writes the six tables of the order database with
// realistic data, the same for the same seed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/demo_database.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: fnreport-demo-data --customers N --seed S --out DIR [--quiet]\n"
               "\n"
               "Writes the order database (Customer, STATE, PRODUCT, PHONES, ORDERS and ITEMS,\n"
               "one .RVK table file each) into DIR: the 50 states and DC, 200 products,\n"
               "N customers with 0 to 3 phones and 0 to 10 orders of 0 to 8 items each.\n"
               "A small share of the data holds the cases a report must survive: customers\n"
               "without orders, orders without items, a state (PR) and a product (999) with\n"
               "no record, stored item totals that differ from quantity x price, and names\n"
               "differing only in case. The same seed gives the same files.\n"
               "\n"
               "Every record is added through the engine's writer (ADD, all keys maintained,\n"
               "customer, order and line numbers given by auto-numbering), in transactions of\n"
               "a few thousand records; existing files of those names are replaced.\n");
}

bool ParseNumber(const char* text, long long lo, long long hi, long long* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  app::DemoOptions options;
  bool quiet = false, have_out = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    long long v = 0;
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--customers" && has_value) {
      if (!ParseNumber(argv[++i], 0, 2000000, &v)) {
        std::fprintf(stderr, "fnreport-demo-data: --customers wants a number from 0 to 2000000\n");
        return 2;
      }
      options.customers = static_cast<int>(v);
    } else if (arg == "--seed" && has_value) {
      if (!ParseNumber(argv[++i], 0, 0x7FFFFFFFFFFFFFFFLL, &v)) {
        std::fprintf(stderr, "fnreport-demo-data: --seed wants a non-negative number\n");
        return 2;
      }
      options.seed = static_cast<std::uint64_t>(v);
    } else if (arg == "--out" && has_value) {
      options.out = argv[++i];
      have_out = true;
    } else {
      std::fprintf(stderr, "fnreport-demo-data: unknown or incomplete argument '%s'\n\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (!have_out || options.out.empty()) {
    std::fprintf(stderr, "fnreport-demo-data: --out DIR is required\n\n");
    Usage(stderr);
    return 2;
  }
  if (!quiet && options.customers >= 5000) {
    options.progress = [](int done, int total) {
      std::fprintf(stderr, "\r%3d%% written", static_cast<int>(100LL * done / total));
      if (done == total) std::fprintf(stderr, "\n");
    };
  }
  const auto start = std::chrono::steady_clock::now();
  app::DemoCounts counts;
  std::string error;
  if (app::WriteDemoData(options, &counts, &error) != 0) {
    std::fprintf(stderr, "fnreport-demo-data: %s\n", error.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!quiet)
    std::printf("%s: %d customers, %d states, %d products, %d phones, %d orders, %d items (%.1f s)\n",
                options.out.c_str(), counts.customers, counts.states, counts.products, counts.phones, counts.orders,
                counts.items, seconds);
  return 0;
}
