// The report benches' demo databases: made once under a root directory and
// reused by later runs.
#pragma once

#include <cstdio>
#include <string>

#include "app/demo_database.h"
#include "bench/support/bench_support.h"

namespace bench {

// The database of `customers` customers from `seed` under `root`; its
// directory goes to *dir. Writing a database leaves a process large (the
// writer's pages), and a forked walk would start with all of it, so the
// database is made in a child.
inline bool PrepareDemoData(const std::string& root, int customers, unsigned long long seed, std::string* dir) {
  *dir = root + "/c" + std::to_string(customers) + "-s" + std::to_string(seed);
  const std::string out = *dir;
  char unused = 0;
  return InChild(
      [&](char*) {
        app::DemoOptions o;
        o.customers = customers;
        o.seed = seed;
        o.out = out;
        app::DemoCounts counts;
        bool reused = false;
        std::string error;
        const Timer t;
        if (app::EnsureDemoData(o, &counts, &reused, &error) != 0) {
          std::fprintf(stderr, "demo data: %s\n", error.c_str());
          return false;
        }
        std::printf("data %s: %d customers, %d phones, %d orders, %d items (%s)", out.c_str(), counts.customers,
                    counts.phones, counts.orders, counts.items, reused ? "reused" : "written");
        if (!reused) {
          const Took took = t.Elapsed();
          std::printf(" in %.2f s wall, %.2f s CPU", took.wall, took.cpu);
        }
        std::printf("\n");
        return true;
      },
      &unused);
}

}  // namespace bench
