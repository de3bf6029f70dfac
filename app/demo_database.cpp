#include "app/demo_database.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/demo_table_writer.h"
#include "platform/values/date.h"

namespace app {
namespace {

// splitmix64: the same numbers for the same seed on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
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
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& a) { return a[static_cast<std::size_t>(Below(static_cast<int>(N)))]; }

 private:
  std::uint64_t state_;
};

struct State { const char* code; const char* name; };
const std::array<State, 51> kStates{{
    {"AL", "Alabama"}, {"AK", "Alaska"}, {"AZ", "Arizona"}, {"AR", "Arkansas"}, {"CA", "California"},
    {"CO", "Colorado"}, {"CT", "Connecticut"}, {"DE", "Delaware"}, {"DC", "District of Columbia"},
    {"FL", "Florida"}, {"GA", "Georgia"}, {"HI", "Hawaii"}, {"ID", "Idaho"}, {"IL", "Illinois"},
    {"IN", "Indiana"}, {"IA", "Iowa"}, {"KS", "Kansas"}, {"KY", "Kentucky"}, {"LA", "Louisiana"},
    {"ME", "Maine"}, {"MD", "Maryland"}, {"MA", "Massachusetts"}, {"MI", "Michigan"}, {"MN", "Minnesota"},
    {"MS", "Mississippi"}, {"MO", "Missouri"}, {"MT", "Montana"}, {"NE", "Nebraska"}, {"NV", "Nevada"},
    {"NH", "New Hampshire"}, {"NJ", "New Jersey"}, {"NM", "New Mexico"}, {"NY", "New York"},
    {"NC", "North Carolina"}, {"ND", "North Dakota"}, {"OH", "Ohio"}, {"OK", "Oklahoma"}, {"OR", "Oregon"},
    {"PA", "Pennsylvania"}, {"RI", "Rhode Island"}, {"SC", "South Carolina"}, {"SD", "South Dakota"},
    {"TN", "Tennessee"}, {"TX", "Texas"}, {"UT", "Utah"}, {"VT", "Vermont"}, {"VA", "Virginia"},
    {"WA", "Washington"}, {"WV", "West Virginia"}, {"WI", "Wisconsin"}, {"WY", "Wyoming"}}};

const std::array<const char*, 24> kFirst{"James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael",
                                         "Linda", "David", "Elizabeth", "William", "Barbara", "Richard", "Susan",
                                         "Joseph", "Jessica", "Thomas", "Sarah", "Carlos", "Karen", "Wei", "Nancy",
                                         "Ahmed", "Lisa"};
const std::array<const char*, 24> kLast{"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller",
                                        "Davis", "Rodriguez", "Martinez", "Hernandez", "Lopez", "Gonzalez",
                                        "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin",
                                        "Lee", "Perez", "Thompson", "White"};
const std::array<const char*, 12> kCompany{"Hardware", "Supply", "Builders", "Trading", "Works", "Outfitters",
                                           "Mercantile", "& Sons", "Depot", "Industries", "Co.", "Partners"};
const std::array<const char*, 16> kStreet{"Main St", "Oak Ave", "Maple Dr", "Cedar Ln", "Pine St", "Elm St",
                                          "Washington Blvd", "Lake Rd", "Hill St", "Park Ave", "2nd St",
                                          "Church Rd", "Mill Rd", "River Rd", "Sunset Blvd", "Highland Ave"};
const std::array<const char*, 16> kCity{"Springfield", "Riverside", "Fairview", "Franklin", "Greenville",
                                        "Bristol", "Clinton", "Salem", "Madison", "Georgetown", "Arlington",
                                        "Ashland", "Dover", "Oxford", "Jackson", "Burlington"};
const std::array<const char*, 20> kMaterial{"Steel", "Brass", "Copper", "Oak", "Pine", "Nylon", "Rubber",
                                            "Aluminum", "Cast Iron", "Galvanized", "Stainless", "Maple",
                                            "Vinyl", "Ceramic", "Bronze", "Cedar", "Plastic", "Zinc", "Chrome",
                                            "Walnut"};
const std::array<const char*, 10> kThing{"Bolt", "Washer", "Hinge", "Bracket", "Screw", "Nail", "Hook",
                                         "Handle", "Clamp", "Pipe Fitting"};
const std::array<const char*, 8> kUnits{"each", "box of 100", "box of 50", "bag", "pair", "dozen", "case",
                                        "pound"};
const std::array<const char*, 4> kPhoneType{"Home", "Work", "Fax", "Mobile"};

constexpr int kProducts = 200;
constexpr int kMissingProduct = 999;  // items now and then refer to it; no record

std::string Cents(long long c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", (c < 0 ? -c : c) / 100, (c < 0 ? -c : c) % 100);
  return buf;
}

int Fail(std::string* error, const DemoTableWriter& table, const std::string& what, int code) {
  *error = table.FileName() + ": " + what;
  if (code != 0) *error += " (error " + std::to_string(code) + ")";
  if (!table.errors().file_error_message.empty()) *error += ": " + table.errors().file_error_message;
  return 1;
}

// One pass over the generated data that adds the records of table `only`
// through `w`. Every pass draws the same random numbers in the same order, so
// all passes see the same database; a pass for one table holds one
// transaction at a time. Record numbering: customer c gets number c and its
// order o number o (checked in their own passes), so later passes link to
// them without reading them back.
int Generate(const DemoOptions& options, TableId only, DemoTableWriter& w, int pass, int passes,
             std::string* error) {
  Random rnd(options.seed);
  if (only == kState) {
    for (const State& s : kStates) {
      w.Set("ST:STATECODE", s.code);
      w.Set("ST:STATENAME", s.name);
      if (int r = w.Add()) return Fail(error, w, "state refused", r);
      w.Clear();
    }
    return 0;
  }
  std::vector<long long> price(kProducts + 1);
  for (int code = 1; code <= kProducts; ++code) {
    // Material x thing: 200 distinct pairs; a few descriptions repeat with
    // another unit of sale.
    const int m = (code - 1) % static_cast<int>(kMaterial.size());
    const int t = (code - 1) / static_cast<int>(kMaterial.size()) % static_cast<int>(kThing.size());
    std::string description = std::string(kMaterial[m]) + " " + kThing[t];
    if (code % 40 == 0) description = std::string(kMaterial[0]) + " " + kThing[0];
    price[static_cast<size_t>(code)] = rnd.Between(25, 50000);
    const char* units = kUnits[static_cast<size_t>(rnd.Below(static_cast<int>(kUnits.size())))];
    if (only != kProduct) continue;
    w.Set("PROD:DESCRIPTION", description);
    w.Set("PROD:PRICE", Cents(price[static_cast<size_t>(code)]));
    w.Set("PROD:UNITS", units);
    if (int r = w.Add()) return Fail(error, w, "product refused", r);
    if (w.Field("PROD:PRODCODE").GetReal() != code) return Fail(error, w, "product numbered out of turn", 0);
    w.Clear();
  }
  if (only == kProduct) return 0;

  struct Line {
    int product, quantity;
    long long unit, total;
  };
  std::vector<Line> lines;
  const int first_day = platform::DateFromYmd(2024, 1, 1);
  std::string last_name;
  for (int c = 1; c <= options.customers; ++c) {
    std::string name;
    if (!last_name.empty() && rnd.Chance(10)) {
      // The previous name again, differing only in case.
      name = last_name;
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    } else if (rnd.Chance(300)) {
      name = std::string(rnd.Pick(kLast)) + " " + rnd.Pick(kCompany);
    } else {
      name = std::string(rnd.Pick(kFirst)) + " " + rnd.Pick(kLast);
    }
    last_name = name;
    const State& st = kStates[static_cast<size_t>(rnd.Below(static_cast<int>(kStates.size())))];
    const std::string state = rnd.Chance(10) ? "PR" : st.code;  // PR has no State record
    const std::string city = rnd.Pick(kCity);
    const std::string address = std::to_string(rnd.Between(1, 9999)) + " " + rnd.Pick(kStreet);
    const std::string zip = std::to_string(rnd.Between(1001, 99950));
    const std::string contact = std::string(rnd.Pick(kFirst)) + " " + rnd.Pick(kLast);
    const std::string custno = std::to_string(c);
    if (only == kCustomer) {
      w.Set("CUST:NAME", name);
      w.Set("CUST:ADDRESS", address);
      w.Set("CUST:CITY", city);
      w.Set("CUST:STATE", state);
      w.Set("CUST:ZIP", zip);
      w.Set("CUST:CONTACT", contact);
      w.Set("CUST:NAMEPRIMO", name.substr(0, 3));
      if (int r = w.Add()) return Fail(error, w, "customer refused", r);
      if (w.Field("CUST:CUSTNO").GetReal() != c) return Fail(error, w, "customer numbered out of turn", 0);
      w.Clear();
    }

    const int phone_count = rnd.Between(0, 3);
    for (int p = 0; p < phone_count; ++p) {
      const long long phone = 2000000000LL + static_cast<long long>(rnd.Below(800000000));
      if (only != kPhones) continue;
      w.Set("PHONES:CUSTNO", custno);
      w.Set("PHONES:PHONE", std::to_string(phone));
      w.Set("PHONES:PHONETYPE", kPhoneType[static_cast<size_t>(p)]);
      if (int r = w.Add()) return Fail(error, w, "phone refused", r);
      w.Clear();
    }
    const int order_count = rnd.Between(0, 10);
    for (int o = 1; o <= order_count; ++o) {
      // The lines first: the order carries their total.
      lines.clear();
      long long order_total = 0;
      for (int line = rnd.Between(0, 8); line > 0; --line) {
        Line l;
        l.product = rnd.Chance(5) ? kMissingProduct : rnd.Between(1, kProducts);
        l.quantity = rnd.Between(1, 20);
        l.unit = l.product == kMissingProduct ? rnd.Between(100, 5000) : price[static_cast<size_t>(l.product)];
        l.total = l.quantity * l.unit;
        if (rnd.Chance(20)) l.total += rnd.Between(-500, 500);  // a stored total that was edited by hand
        if (l.total > 9999999) l.total = 9999999;
        order_total += l.total;
        lines.push_back(l);
      }
      const int day = first_day + rnd.Below(730);
      const bool shipped = rnd.Chance(700);
      const bool mail = rnd.Chance(500);
      if (only == kOrders) {
        w.Set("ORD:CUSTNO", custno);
        w.Set("ORD:ORDERDATE", std::to_string(day));
        w.Set("ORD:REFERENCE", contact);
        w.Set("ORD:SHIPTO", name);
        w.Set("ORD:SHIPADDRESS", address);
        w.Set("ORD:SHIPCITY", city);
        w.Set("ORD:SHIPSTATE", state);
        w.Set("ORD:SHIPZIP", zip);
        w.Set("ORD:SHIPPED", shipped ? "1" : "0");
        w.Set("ORD:CARRIER", mail ? "M" : "U");
        w.Set("ORD:ORDERTOTAL", Cents(std::min(order_total, 9999999LL)));
        if (int r = w.Add()) return Fail(error, w, "order refused", r);
        if (w.Field("ORD:ORDERNO").GetReal() != o) return Fail(error, w, "order numbered out of turn", 0);
        w.Clear();
      } else if (only == kItems) {
        const std::string orderno = std::to_string(o);
        for (const Line& l : lines) {
          w.Set("ITEM:CUSTNO", custno);
          w.Set("ITEM:ORDERNO", orderno);
          w.Set("ITEM:PRODCODE", std::to_string(l.product));
          w.Set("ITEM:QUANTITY", std::to_string(l.quantity));
          w.Set("ITEM:PRICE", Cents(l.unit));
          w.Set("ITEM:TOTAL", Cents(l.total));
          if (int r = w.Add()) return Fail(error, w, "item refused", r);
          w.Clear();
        }
      }
    }
    if (options.progress && (c % 1000 == 0 || c == options.customers))
      options.progress(pass * options.customers + c, passes * options.customers);
  }
  return 0;
}

}  // namespace

int WriteDemoData(const DemoOptions& options, DemoCounts* counts, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  if (ec) {
    *error = "cannot create " + options.out + ": " + ec.message();
    return 1;
  }
  // Parents before children; the customer loop runs once per big table.
  constexpr TableId kOrder[] = {kState, kProduct, kCustomer, kPhones, kOrders, kItems};
  int* const count[] = {&counts->states, &counts->products, &counts->customers,
                        &counts->phones, &counts->orders, &counts->items};
  int pass = 0;
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    DemoTableWriter w(kOrder[i], options.out);
    if (int r = w.Create()) return Fail(error, w, "cannot create", r);
    if (int r = Generate(options, kOrder[i], w, pass, 4, error)) return r;
    if (int r = w.Finish()) return Fail(error, w, "cannot write", r);
    *count[i] = w.RecordCount();
    if (kOrder[i] != kState && kOrder[i] != kProduct) ++pass;
  }
  return 0;
}

namespace {

std::string StampPath(const DemoOptions& options) { return options.out + "/fnreport-demo.stamp"; }

std::string StampText(const DemoOptions& options, const DemoCounts& c) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "customers %d seed %llu: %d %d %d %d %d %d\n", options.customers,
                static_cast<unsigned long long>(options.seed), c.customers, c.states, c.products, c.phones,
                c.orders, c.items);
  return buf;
}

}  // namespace

int EnsureDemoData(const DemoOptions& options, DemoCounts* counts, bool* reused, std::string* error) {
  *reused = false;
  if (std::FILE* f = std::fopen(StampPath(options).c_str(), "r")) {
    char line[200] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    DemoCounts c;
    unsigned long long seed = 0;
    int customers = 0;
    if (read && std::sscanf(line, "customers %d seed %llu: %d %d %d %d %d %d", &customers, &seed, &c.customers,
                            &c.states, &c.products, &c.phones, &c.orders, &c.items) == 8 &&
        StampText(options, c) == line) {
      *counts = c;
      *reused = true;
      return 0;
    }
  }
  // The stamp goes first and comes back only when every table is written.
  std::remove(StampPath(options).c_str());
  if (const int r = WriteDemoData(options, counts, error)) return r;
  std::FILE* f = std::fopen(StampPath(options).c_str(), "w");
  if (f != nullptr) {
    std::fputs(StampText(options, *counts).c_str(), f);
    std::fclose(f);
  }
  return 0;
}

}  // namespace app
