// What the demo database holds, drawn from seeded random numbers without
// writing anything: the products, then one customer after another with its
// phones, orders and order lines. The writer walks it once per table; tests
// walk it to check the figures the report will print.
//
// Distributions (money in cents, before the value scale):
// - products: 200; unit price in four tiers: 30% 0.19-0.99, 35% 1.00-4.99,
//   25% 5.00-19.99, 10% 20.00-59.99 (uniform within a tier);
// - customers: 0-3 phones; 0-10 orders (uniform); 0-8 lines an order
//   (uniform);
// - a line's quantity by its unit price: 10, 20, 25 or 50 below 1.00; 1-12
//   below 5.00; 1-6 below 20.00; 1-3 above (so a line is about 30.00 on
//   average and at most about 180.00; an order about 120.00, a customer's
//   orders about 600.00 together, under 10,000.00 for all but the outliers);
// - outliers: 2 customers in 1,000 buy in bulk: each of their orders gets 2-4
//   more lines of 500-2,000 pieces of a product under 5.00, each line under
//   10,000.00; their totals and averages pass 9,999.99;
// - hard cases: a line in 200 refers to product 999, which has no record; a
//   line in 50 has a stored total edited by up to 5.00 either way; a customer
//   in 100 lives in PR, which has no state record; a name in 100 repeats the
//   one before in upper case.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr int kDemoProducts = 200;
inline constexpr int kDemoMissingProduct = 999;  // items now and then refer to it; no record

struct DemoProduct {
  std::string description, units;
  long long price = 0;  // cents
};

struct DemoLine {
  int product = 0, quantity = 0;
  long long unit = 0, total = 0;  // cents; total may differ from quantity x unit
};

struct DemoOrder {
  int day = 0;  // order date as a day number
  bool shipped = false, mail = false;
  long long total = 0;  // cents, the lines' sum clamped to what the field holds
  std::vector<DemoLine> lines;
};

struct DemoPhone {
  long long number = 0;
  const char* type = "";
};

struct DemoCustomer {
  std::string name, address, city, state, zip, contact;
  bool outlier = false;
  std::vector<DemoPhone> phones;
  std::vector<DemoOrder> orders;
};

// splitmix64: the same numbers for the same seed on every platform.
class DemoRandom {
 public:
  explicit DemoRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // True with probability per_mille / 1000.
  bool Chance(int per_mille) { return Below(1000) < per_mille; }

 private:
  std::uint64_t state_;
};

struct DemoState {
  const char* code;
  const char* name;
};
// The 50 states and DC.
const std::array<DemoState, 51>& DemoStates();

class DemoModel {
 public:
  // value_scale multiplies every price and total (1 to 10): the same
  // database with goods worth that many times as much.
  DemoModel(std::uint64_t seed, int value_scale);

  // Code c at [c - 1]; prices before the value scale.
  const std::vector<DemoProduct>& products() const { return products_; }
  int scale() const { return scale_; }
  // The next customer; its prices and totals are scaled.
  void NextCustomer(DemoCustomer* out);

 private:
  long long UnitPrice();
  int Quantity(long long unit);
  DemoLine BulkLine();

  DemoRandom rnd_;
  int scale_;
  std::vector<DemoProduct> products_;
  std::string last_name_;
};

}  // namespace app
