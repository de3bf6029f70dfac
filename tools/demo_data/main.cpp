// fnreport-demo-data: writes the six tables of the order database with
// realistic data, the same for the same seed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/demo_database.h"

namespace {

// Help text; "%%" prints a literal percent sign through fprintf.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: fnreport-demo-data --customers N --seed S --out DIR [--value-scale K] [--quiet]\n"
               "\n"
               "Writes the order database (Customer, STATE, PRODUCT, PHONES, ORDERS and ITEMS,\n"
               "one .RVK table file each) into DIR: the 50 states and DC, 200 products and N\n"
               "customers. The same seed gives the same files.\n"
               "\n"
               "What the data looks like (a hardware supplier's customers over two years):\n"
               "  unit prices    30%% 0.19-0.99, 35%% 1.00-4.99, 25%% 5.00-19.99, 10%% 20.00-59.99\n"
               "  quantities     10, 20, 25 or 50 of a part under 1.00; 1-12 under 5.00;\n"
               "                 1-6 under 20.00; 1-3 above\n"
               "  per customer   0-3 phones, 0-10 orders, 0-8 items an order (each uniform)\n"
               "  sizes          an item about 30.00 on average (at most about 180.00), an\n"
               "                 order about 120.00, a customer's orders about 600.00: every\n"
               "                 figure of a customer fits the report, whatever N is\n"
               "  outliers       2 customers in 1,000 buy in bulk: 2-4 more items an order of\n"
               "                 500-2,000 parts under 5.00 (each item under 10,000.00); their\n"
               "                 order totals and averages overflow the report's columns and\n"
               "                 show as \"#\" on purpose\n"
               "  hard cases     customers without orders and orders without items; 1 customer\n"
               "                 in 100 in PR, a state with no record; 1 item in 200 of product\n"
               "                 999, which has no record; 1 item in 50 with a stored total\n"
               "                 edited by up to 5.00 either way (not quantity x price); 1 name\n"
               "                 in 100 repeating the one before in upper case\n"
               "\n"
               "--value-scale K (1 to 10, default 1) multiplies every price and total by K: the\n"
               "same database with goods worth K times as much.\n"
               "\n"
               "Every record is added through the engine's writer (ADD, all keys maintained,\n"
               "customer, order and line numbers given by auto-numbering), in transactions of\n"
               "a few thousand records; existing files of those names are replaced.\n");
}

// Accepts only a whole decimal number in [lo, hi]: an empty text, trailing characters such as
// "12x" or a value outside the range return false and leave out unchanged.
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
    // A flag that needs a value but is the last argument skips its branch and is reported as
    // incomplete by the final one.
    const bool has_value = i + 1 < argc;
    long long v = 0;
    // Help goes to stdout with exit 0; every usage error exits 2 and a failed write exits 1.
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--customers" && has_value) {
      // A flag given twice keeps its last value.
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
    } else if (arg == "--value-scale" && has_value) {
      if (!ParseNumber(argv[++i], 1, 10, &v)) {
        std::fprintf(stderr, "fnreport-demo-data: --value-scale wants a number from 1 to 10\n");
        return 2;
      }
      options.value_scale = static_cast<int>(v);
    } else if (arg == "--out" && has_value) {
      options.out = argv[++i];
      have_out = true;
    } else {
      std::fprintf(stderr, "fnreport-demo-data: unknown or incomplete argument '%s'\n\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }
  // An --out given as an empty string counts as missing.
  if (!have_out || options.out.empty()) {
    std::fprintf(stderr, "fnreport-demo-data: --out DIR is required\n\n");
    Usage(stderr);
    return 2;
  }
  // Progress is shown only for runs of 5000 customers or more, and never with --quiet.
  if (!quiet && options.customers >= 5000) {
    options.progress = [](int done, int total) {
      // The carriage return rewrites one line; 100LL keeps the product in 64 bits, e.g. done 2500
      // of total 5000 prints " 50% written", and a newline ends the line when done reaches total.
      std::fprintf(stderr, "\r%3d%% written", static_cast<int>(100LL * done / total));
      if (done == total) std::fprintf(stderr, "\n");
    };
  }
  // The timing covers the write alone, not argument parsing.
  const auto start = std::chrono::steady_clock::now();
  app::DemoCounts counts;
  std::string error;
  // On a non-zero result the text the writer left in error is printed and the exit code is 1.
  if (app::WriteDemoData(options, &counts, &error) != 0) {
    std::fprintf(stderr, "fnreport-demo-data: %s\n", error.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The summary of counts and seconds goes to stdout and is left out with --quiet.
  if (!quiet)
    std::printf("%s: %d customers, %d states, %d products, %d phones, %d orders, %d items (%.1f s)\n",
                options.out.c_str(), counts.customers, counts.states, counts.products, counts.phones, counts.orders,
                counts.items, seconds);
  return 0;
}
