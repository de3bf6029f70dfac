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
  // Every price and total times this (1 to 10): the same database with
  // goods worth that many times as much.
  int value_scale = 1;
  // Called now and then with the work done so far: the customers are
  // walked once per table of theirs (customers, phones, orders, items), so
  // `total` is four times their number.
  std::function<void(int done, int total)> progress;
};

struct DemoCounts {
  int customers = 0, states = 0, products = 0, phones = 0, orders = 0, items = 0;
};

// Writes the six table files through the engine's writer. The same options
// give the same bytes. Returns 0, or non-zero with `error` set.
int WriteDemoData(const DemoOptions& options, DemoCounts* counts, std::string* error);

// As WriteDemoData, but a directory holding a database that this function
// wrote with the same customers and seed (its stamp file says so, with the
// counts) is used as it is: benchmarks share their large databases.
// *reused tells which.
int EnsureDemoData(const DemoOptions& options, DemoCounts* counts, bool* reused, std::string* error);

}  // namespace app
