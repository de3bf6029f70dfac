/*
 * Draws the whole demo database from one seeded DemoRandom stream without storing it. The
 * constructor draws the products, then each NextCustomer call draws the next customer with its
 * phones, orders and lines. Every value depends on how many numbers were drawn before it, so the
 * order and count of draws is part of the data: changing either changes every later record.
 * UnitPrice, Quantity and BulkLine are shared helpers, while value scaling and the caps on stored
 * totals are applied in NextCustomer.
 */
#include "app/demo_model.h"

#include <algorithm>
#include <cctype>

#include "platform/values/date.h"

namespace app {
namespace {

const std::array<DemoState, 51> kStates{{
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

// Picks one element with one draw; Below(N) yields 0 to N-1, so the index stays in range.
template <typename T, std::size_t N>
const T& Pick(DemoRandom& rnd, const std::array<T, N>& a) {
  return a[static_cast<std::size_t>(rnd.Below(static_cast<int>(N)))];
}

constexpr long long kMaxLineCents = 999999;     // 9,999.99: ten times it still fits a DECIMAL(7,2)
// Caps each scaled line total and each order total in NextCustomer.
constexpr long long kMaxStoredCents = 9999999;  // 99,999.99: what a DECIMAL(7,2) holds

}  // namespace

const std::array<DemoState, 51>& DemoStates() { return kStates; }

// The scale is clamped, so 0 becomes 1 and 25 becomes 10.
DemoModel::DemoModel(std::uint64_t seed, int value_scale) : rnd_(seed), scale_(std::clamp(value_scale, 1, 10)) {
  products_.resize(kDemoProducts);
  for (int code = 1; code <= kDemoProducts; ++code) {
    // Material x thing: 200 distinct pairs; a few descriptions repeat with
    // another unit of sale.
    DemoProduct& p = products_[static_cast<size_t>(code - 1)];
    // m cycles through the 20 materials, and t moves to the next thing every 20 codes: code 1 is
    // "Steel Bolt", code 21 "Steel Washer", code 200 "Walnut Pipe Fitting".
    const int m = (code - 1) % static_cast<int>(kMaterial.size());
    const int t = (code - 1) / static_cast<int>(kMaterial.size()) % static_cast<int>(kThing.size());
    p.description = std::string(kMaterial[static_cast<size_t>(m)]) + " " + kThing[static_cast<size_t>(t)];
    // Codes 40, 80, 120, 160 and 200 take code 1's description, so "Steel Bolt" occurs six times.
    if (code % 40 == 0) p.description = std::string(kMaterial[0]) + " " + kThing[0];
    // Each product draws its price (two draws) and then its units (one draw).
    p.price = UnitPrice();
    p.units = Pick(rnd_, kUnits);
  }
}

long long DemoModel::UnitPrice() {
  // One draw picks the tier and a second the price within it: tier 70 gives 500 to 1999 cents.
  const int tier = rnd_.Below(100);
  if (tier < 30) return rnd_.Between(19, 99);
  if (tier < 65) return rnd_.Between(100, 499);
  if (tier < 90) return rnd_.Between(500, 1999);
  return rnd_.Between(2000, 5999);
}

// Small parts sell by the tens, dear ones one to three at a time.
int DemoModel::Quantity(long long unit) {
  static constexpr std::array<int, 4> kBulk{10, 20, 25, 50};
  // Below one dollar the quantity is one of the four bulk counts.
  if (unit < 100) return kBulk[static_cast<size_t>(rnd_.Below(4))];
  if (unit < 500) return rnd_.Between(1, 12);
  if (unit < 2000) return rnd_.Between(1, 6);
  return rnd_.Between(1, 3);
}

// An outlier's line: 500 to 2,000 pieces of a part under 5.00, kept under
// 10,000.00.
DemoLine DemoModel::BulkLine() {
  DemoLine l;
  do {
    // Draws products until one costs under 500 cents; each retry consumes more draws.
    l.product = rnd_.Between(1, kDemoProducts);
    l.unit = products_[static_cast<size_t>(l.product - 1)].price;
  } while (l.unit >= 500);
  // The cap leaves 500 cents of room for the hand edit of up to +500 in NextCustomer. At 499 cents
  // the cap is (999999 - 500) / 499 = 2003, so 2000 pieces give 998,000, and an edit brings that
  // to at most 998,500.
  l.quantity = static_cast<int>(std::min<long long>(rnd_.Between(500, 2000), (kMaxLineCents - 500) / l.unit));
  return l;
}

void DemoModel::NextCustomer(DemoCustomer* out) {
  DemoCustomer& cu = *out;
  // Only possible after a first customer: 1 in 100 names repeat the previous one in upper case.
  // Since last_name_ then holds the upper-case copy, a further repeat stays upper case.
  if (!last_name_.empty() && rnd_.Chance(10)) {
    // The previous name again, differing only in case.
    cu.name = last_name_;
    for (char& ch : cu.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  } else if (rnd_.Chance(300)) {
    cu.name = std::string(Pick(rnd_, kLast)) + " " + Pick(rnd_, kCompany);
  } else {
    cu.name = std::string(Pick(rnd_, kFirst)) + " " + Pick(rnd_, kLast);
  }
  last_name_ = cu.name;
  const DemoState& st = Pick(rnd_, kStates);
  // The state is picked even when PR replaces it, so the number of draws per customer does not
  // depend on the outcome.
  cu.state = rnd_.Chance(10) ? "PR" : st.code;  // PR has no State record
  cu.city = Pick(rnd_, kCity);
  cu.address = std::to_string(rnd_.Between(1, 9999)) + " " + Pick(rnd_, kStreet);
  cu.zip = std::to_string(rnd_.Between(1001, 99950));
  cu.contact = std::string(Pick(rnd_, kFirst)) + " " + Pick(rnd_, kLast);
  // Two customers in 1,000 are bulk buyers; the flag adds BulkLine lines to each of their orders.
  cu.outlier = rnd_.Chance(2);

  // Phone types follow position (Home, then Work, then Fax), and numbers run from 2000000000 to
  // 2799999999.
  cu.phones.resize(static_cast<size_t>(rnd_.Between(0, 3)));
  for (size_t p = 0; p < cu.phones.size(); ++p)
    cu.phones[p] = {2000000000LL + static_cast<long long>(rnd_.Below(800000000)), kPhoneType[p]};

  const int first_day = platform::DateFromYmd(2024, 1, 1);
  // The caller may pass the same DemoCustomer each time, so reused orders keep their old lines and
  // totals until cleared below.
  cu.orders.resize(static_cast<size_t>(rnd_.Between(0, 10)));
  for (DemoOrder& o : cu.orders) {
    o.lines.clear();
    o.total = 0;
    int count = rnd_.Between(0, 8);
    // The bulk count is drawn only for outliers, so their orders take one draw more.
    const int bulk = cu.outlier ? rnd_.Between(2, 4) : 0;
    for (int i = 0; i < count + bulk; ++i) {
      DemoLine l;
      // Lines after the first `count` are the outlier's bulk lines.
      if (i >= count) {
        l = BulkLine();
      } else {
        // One line in 200 names the missing product and draws its own price, since that product
        // has no record.
        l.product = rnd_.Chance(5) ? kDemoMissingProduct : rnd_.Between(1, kDemoProducts);
        l.unit = l.product == kDemoMissingProduct ? UnitPrice() : products_[static_cast<size_t>(l.product - 1)].price;
        l.quantity = Quantity(l.unit);
      }
      l.total = l.quantity * l.unit;
      if (rnd_.Chance(20)) l.total += rnd_.Between(-500, 500);  // a stored total that was edited by hand
      // The hand edit is scaled with the rest. For example, 3 at 1500 cents with an edit of +300
      // gives 4800, and at scale 10 the line stores unit 15000 and total 48000.
      l.unit *= scale_;
      l.total = std::min(l.total * scale_, kMaxStoredCents);
      o.total += l.total;
      o.lines.push_back(l);
    }
    // At large value scales an outlier's order can pass 99,999.99 and is cut to it, so the stored
    // total can fall short of its lines' sum.
    o.total = std::min(o.total, kMaxStoredCents);
    // Order days fall within the 730 days starting at first_day.
    o.day = first_day + rnd_.Below(730);
    // About 70% of orders are shipped, and half go by mail.
    o.shipped = rnd_.Chance(700);
    o.mail = rnd_.Chance(500);
  }
}

}  // namespace app
