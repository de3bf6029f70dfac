#include "app/demo_database.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/table_files.h"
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

int Fail(std::string* error, const std::string& what, int code) {
  *error = what + " (code " + std::to_string(code) + ")";
  return 1;
}

}  // namespace

int WriteDemoData(const DemoOptions& options, DemoCounts* counts, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  if (ec) {
    *error = "cannot create " + options.out + ": " + ec.message();
    return 1;
  }
  Random rnd(options.seed);
  TableFileBuilder customers(kCustomer), states(kState), products(kProduct),
      phones(kPhones), orders(kOrders), items(kItems);
  for (TableFileBuilder* b : {&customers, &states, &products, &phones, &orders, &items})
    if (b->Status() != 0) return Fail(error, "table definition refused", b->Status());

  for (const State& s : kStates) {
    states.Set("ST:STATECODE", s.code);
    states.Set("ST:STATENAME", s.name);
    states.Add();
  }
  std::vector<long long> price(kProducts + 1);
  for (int code = 1; code <= kProducts; ++code) {
    // Material x thing: 200 distinct pairs; a few descriptions repeat with
    // another unit of sale.
    const int m = (code - 1) % static_cast<int>(kMaterial.size());
    const int t = (code - 1) / static_cast<int>(kMaterial.size()) % static_cast<int>(kThing.size());
    std::string description = std::string(kMaterial[m]) + " " + kThing[t];
    if (code % 40 == 0) description = std::string(kMaterial[0]) + " " + kThing[0];
    price[code] = rnd.Between(25, 50000);
    products.Set("PROD:PRODCODE", std::to_string(code));
    products.Set("PROD:DESCRIPTION", description);
    products.Set("PROD:PRICE", Cents(price[code]));
    products.Set("PROD:UNITS", kUnits[static_cast<size_t>(rnd.Below(static_cast<int>(kUnits.size())))]);
    products.Add();
  }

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
    customers.Set("CUST:CUSTNO", std::to_string(c));
    customers.Set("CUST:NAME", name);
    customers.Set("CUST:ADDRESS", address);
    customers.Set("CUST:CITY", city);
    customers.Set("CUST:STATE", state);
    customers.Set("CUST:ZIP", zip);
    customers.Set("CUST:CONTACT", contact);
    customers.Set("CUST:NAMEPRIMO", name.substr(0, 3));
    if (int r = customers.Add()) return Fail(error, "customer refused", r);

    const int phone_count = rnd.Between(0, 3);
    for (int p = 0; p < phone_count; ++p) {
      phones.Set("PHONES:CUSTNO", std::to_string(c));
      phones.Set("PHONES:PHONE", std::to_string(2000000000LL + static_cast<long long>(rnd.Below(800000000))));
      phones.Set("PHONES:PHONETYPE", kPhoneType[static_cast<size_t>(p)]);
      phones.Add();
    }
    const int order_count = rnd.Between(0, 10);
    for (int o = 1; o <= order_count; ++o) {
      const int item_count = rnd.Between(0, 8);
      long long order_total = 0;
      for (int line = 1; line <= item_count; ++line) {
        const int product = rnd.Chance(5) ? kMissingProduct : rnd.Between(1, kProducts);
        const int quantity = rnd.Between(1, 20);
        const long long unit = product == kMissingProduct ? rnd.Between(100, 5000) : price[product];
        long long total = quantity * unit;
        if (rnd.Chance(20)) total += rnd.Between(-500, 500);  // a stored total that was edited by hand
        if (total > 9999999) total = 9999999;
        order_total += total;
        items.Set("ITEM:CUSTNO", std::to_string(c));
        items.Set("ITEM:ORDERNO", std::to_string(o));
        items.Set("ITEM:LINENO", std::to_string(line));
        items.Set("ITEM:PRODCODE", std::to_string(product));
        items.Set("ITEM:QUANTITY", std::to_string(quantity));
        items.Set("ITEM:PRICE", Cents(unit));
        items.Set("ITEM:TOTAL", Cents(total));
        if (int r = items.Add()) return Fail(error, "item refused", r);
      }
      orders.Set("ORD:CUSTNO", std::to_string(c));
      orders.Set("ORD:ORDERNO", std::to_string(o));
      orders.Set("ORD:ORDERDATE", std::to_string(first_day + rnd.Below(730)));
      orders.Set("ORD:REFERENCE", contact);
      orders.Set("ORD:SHIPTO", name);
      orders.Set("ORD:SHIPADDRESS", address);
      orders.Set("ORD:SHIPCITY", city);
      orders.Set("ORD:SHIPSTATE", state);
      orders.Set("ORD:SHIPZIP", zip);
      orders.Set("ORD:SHIPPED", rnd.Chance(700) ? "1" : "0");
      orders.Set("ORD:CARRIER", rnd.Chance(500) ? "M" : "U");
      orders.Set("ORD:ORDERTOTAL", Cents(std::min(order_total, 9999999LL)));
      if (int r = orders.Add()) return Fail(error, "order refused", r);
    }
    if (options.progress && (c % 1000 == 0 || c == options.customers)) options.progress(c, options.customers);
  }

  counts->customers = customers.RecordCount();
  counts->states = states.RecordCount();
  counts->products = products.RecordCount();
  counts->phones = phones.RecordCount();
  counts->orders = orders.RecordCount();
  counts->items = items.RecordCount();
  for (TableFileBuilder* b : {&customers, &states, &products, &phones, &orders, &items}) {
    if (int r = b->WriteInto(options.out)) {
      *error = "cannot write the tables into " + options.out + (r < 0 ? "" : " (code " + std::to_string(r) + ")");
      return 1;
    }
  }
  return 0;
}

}  // namespace app
