// The demo order database: six tables of realistic, seeded data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace app {

struct DemoOptions {
  int customers = 100;
  std::uint64_t seed = 1;
  std::string out;  // data directory (created when missing)
  // Called now and then with the customers done so far.
  std::function<void(int done, int total)> progress;
};

struct DemoCounts {
  int customers = 0, states = 0, products = 0, phones = 0, orders = 0, items = 0;
};

// Writes the six table files. Returns 0, or non-zero with `error` set.
int WriteDemoData(const DemoOptions& options, DemoCounts* counts, std::string* error);

}  // namespace app
