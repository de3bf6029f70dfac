// The order report over real table files: the bands in order and every
// total's figures, checked against figures worked out here from the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/order_report.h"
#include "platform/ui/window_memory.h"
#include "platform/values/text.h"
#include "tests/app/order_fixture.h"

namespace app::testing {
namespace {

// ---- the hand-made database ----

struct Item { int line; int product; int quantity; long long price; long long total; };  // cents
struct Order { int number; std::vector<Item> items; };
struct Customer { int number; std::string name; std::string state; int phones; std::vector<Order> orders; };
struct Product { int code; std::string description; std::string units; };

const std::vector<Product> kProducts{{1, "Bolt", "box"}, {2, "Washer", "bag"}, {3, "Bolt", "each"}, {4, "Nut", "box"}};

// Rows added in this order; "adams" and "ADAMS" differ only in case (equal
// in the name key, so they come in the order added).
const std::vector<Customer> kCustomers{
    {1, "adams", "NY", 2,
     {{1, {{1, 2, 3, 125, 375}, {2, 1, 2, 250, 500}, {3, 3, 10, 10, 150}}},  // line 3: stored total differs
      {2, {}}}},                                                             // an order without items
    {2, "ADAMS", "ZZ", 0, {{1, {{1, 9, 1, 400, 400}, {2, 4, 2, 300, 600}}}}},  // no State ZZ, no Product 9
    {3, "Baker", "NY", 1, {}},                                                 // no orders
    {4, "Carter", "CA", 0, {{7, {{1, 4, 1, -200, -200}, {2, 2, 0, 125, 0}}}}},  // negative, zero extended
};

// Formats a cent count as dollars with exactly two decimals, putting the sign in front of the
// absolute value: -200 gives "-2.00", 125 gives "1.25", 5 gives "0.05".
std::string Money(long long cents) {
  std::string s = std::to_string(std::llabs(cents) / 100) + "." + std::to_string(std::llabs(cents) % 100 / 10) +
                  std::to_string(std::llabs(cents) % 10);
  return cents < 0 ? "-" + s : s;
}

// Writes the customers in kCustomers order, each followed by its phones and then each order
// followed by its items. With with_customers false only the State and Product tables get rows,
// which is the no-records case.
Rows Database(bool with_customers = true) {
  Rows r;
  // Only NY and CA get State rows, so customer 2's "ZZ" finds no State record.
  r.Add(kState, {{"ST:STATECODE", "NY"}, {"ST:STATENAME", "New York"}});
  r.Add(kState, {{"ST:STATECODE", "CA"}, {"ST:STATENAME", "California"}});
  for (const Product& p : kProducts)
    r.Add(kProduct, {{"PROD:PRODCODE", std::to_string(p.code)}, {"PROD:DESCRIPTION", p.description},
                     {"PROD:UNITS", p.units}, {"PROD:PRICE", "1.00"}});
  // Returns before any Customer, Phones, Orders or Items row is added.
  if (!with_customers) return r;
  for (const Customer& c : kCustomers) {
    const std::string no = std::to_string(c.number);
    r.Add(kCustomer, {{"CUST:CUSTNO", no}, {"CUST:NAME", c.name}, {"CUST:STATE", c.state}, {"CUST:ZIP", "12345"}});
    // Writes c.phones rows numbered upward from 2125550100; the first is "home" and the rest
    // "work".
    for (int i = 0; i < c.phones; ++i)
      r.Add(kPhones, {{"PHONES:CUSTNO", no}, {"PHONES:PHONE", std::to_string(2125550100 + i)},
                      {"PHONES:PHONETYPE", i == 0 ? "home" : "work"}});
    for (const Order& o : c.orders) {
      r.Add(kOrders, {{"ORD:CUSTNO", no}, {"ORD:ORDERNO", std::to_string(o.number)}, {"ORD:ORDERDATE", "80000"}});
      for (const Item& it : o.items)
        r.Add(kItems, {{"ITEM:CUSTNO", no}, {"ITEM:ORDERNO", std::to_string(o.number)},
                       {"ITEM:LINENO", std::to_string(it.line)}, {"ITEM:PRODCODE", std::to_string(it.product)},
                       {"ITEM:QUANTITY", std::to_string(it.quantity)}, {"ITEM:PRICE", Money(it.price)},
                       {"ITEM:TOTAL", Money(it.total)}});
    }
  }
  return r;
}

// ---- the expected report, worked out from the rows ----

long long RoundDiv(long long n, long long d) {
  // Divides and rounds half away from zero; a zero divisor yields 0, which is how an empty average
  // comes out. RoundDiv(975, 3): (1950 + 3) / 6 = 325. RoundDiv(-5, 2): (10 + 2) / 4 = 3, negated
  // to -3.
  if (d == 0) return 0;
  const long long q = (std::llabs(n) * 2 + std::llabs(d)) / (2 * std::llabs(d));
  return (n < 0) != (d < 0) ? -q : q;
}

// bands and figures stay parallel because Band appends to both. figures[i] lists only the figures
// checked on band i, so an empty map checks none. item_descriptions has one "description/units"
// entry per item band, in print order.
struct Expected {
  std::vector<int32_t> bands;
  std::vector<std::map<std::string, double>> figures;  // per band: the figures it must show
  std::vector<std::string> item_descriptions;
  void Band(int32_t b, std::map<std::string, double> f = {}) {
    bands.push_back(b);
    figures.push_back(std::move(f));
  }
};

// Returns nullptr for a code with no product, such as 9 on customer 2's first item.
const Product* FindProduct(int code) {
  for (const Product& p : kProducts)
    if (p.code == code) return &p;
  return nullptr;
}

// Replays the report's walk over kCustomers to list every band with its figures. For each customer
// it adds a detail band, one band per phone and an order header when there are orders. Each order
// gets an order band, and an item header, item bands and item footer only when it has items. Each
// customer then gets a totals heading and a kBandOrderFooter band holding the customer figures.
// After all customers come a grand totals heading and a kBandCustomerFooter band.
Expected Expect() {
  Expected e;
  std::vector<Customer> customers = kCustomers;
  // The sort is stable and compares upper-cased names, so "adams" and "ADAMS" tie and keep their
  // added order.
  std::stable_sort(customers.begin(), customers.end(), [](const Customer& a, const Customer& b) {
    return platform::UpperCase(a.name) < platform::UpperCase(b.name);
  });
  long long overall_total = 0, overall_largest = 0;
  long long overall_items = 0, overall_orders = 0, ordering = 0;
  for (const Customer& c : customers) {
    e.Band(kBandDetail);
    for (int i = 0; i < c.phones; ++i) e.Band(kBandPhone);
    // volume sums stored totals. positive_sum and positive_count take only orders whose sum is
    // above zero, for AVGORDERAMT.
    long long volume = 0, largest_customer = 0, items_total = 0, positive_sum = 0, positive_count = 0;
    if (!c.orders.empty()) e.Band(kBandOrderHeader);
    for (const Order& o : c.orders) {
      e.Band(kBandOrder);
      // For customer 1, order 1: the extensions are 375, 500 and 100, and the stored totals sum to
      // 1025. largest is 500, and the average is RoundDiv(975, 3) = 325, so AVERAGEITEM is 3.25.
      // Since largest starts at 0, a negative extension never wins. Carter's order (-200 and 0)
      // gives largest 0 and an average of 0.
      long long sum = 0, largest = 0, average_sum = 0, average_count = 0;
      std::vector<std::pair<std::string, std::string>> keys;
      for (const Item& it : o.items) {
        const long long ext = it.quantity * it.price;
        sum += it.total;
        largest = std::max(largest, ext);
        if (ext > 0) average_sum += ext, ++average_count;
        const Product* p = FindProduct(it.product);
        // A missing product gives an empty description and empty units, which sort before any
        // named product.
        keys.emplace_back(p ? p->description : "", p ? p->units : "");
      }
      // An order without items, such as customer 1's order 2, still gets its order band but no
      // item header or footer.
      if (!o.items.empty()) {
        e.Band(kBandItemHeader);
        std::vector<size_t> order(o.items.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        for (size_t i : order) {
          const Item& it = o.items[i];
          // EXTENDEDPRICE is quantity times price, while ITEMSUM in the footer adds the stored
          // totals.
          e.Band(kBandItem, {{"EXTENDEDPRICE", it.quantity * it.price / 100.0}, {"ITEM:QUANTITY", it.quantity}});
          e.item_descriptions.push_back(keys[i].first + "/" + keys[i].second);
        }
        e.Band(kBandItemFooter, {{"ITEMCOUNT", double(o.items.size())}, {"ITEMSUM", sum / 100.0},
                                 {"LARGESTLINEITEM", largest / 100.0},
                                 {"AVERAGEITEM", RoundDiv(average_sum, average_count) / 100.0}});
      }
      volume += sum;
      largest_customer = std::max(largest_customer, largest);
      items_total += static_cast<long long>(o.items.size());
      if (sum > 0) positive_sum += sum, ++positive_count;
    }
    // Empty orders count here, so customer 1 has 2 orders and 3 items. That gives ITEMSPERORDER
    // 1.5 and AVGITEMAMT RoundDiv(1025, 3) = 342, shown as 3.42.
    const long long orders = static_cast<long long>(c.orders.size());
    std::map<std::string, double> footer{
        {"ORDERCOUNT", double(orders)}, {"ORDERVOLUME", volume / 100.0},
        {"ITEMSPERORDER", orders ? double(items_total) / orders : 0.0},
        {"LARGESTCUSTOMERLINEITEM", largest_customer / 100.0},
        {"AVGORDERAMT", RoundDiv(positive_sum, positive_count) / 100.0},
        {"TOTALCUSTOMERITEMS", double(items_total)}, {"AVGITEMAMT", RoundDiv(volume, items_total) / 100.0}};
    e.Band(kBandCustomerTotalsHeading);
    e.Band(kBandOrderFooter, footer);
    overall_total += volume;
    overall_largest = std::max(overall_largest, largest_customer);
    overall_items += items_total;
    overall_orders += orders;
    // A customer counts as ordering if it has any order, even an empty one. Baker does not count,
    // so there are 3 ordering customers, and AVGORDERSPERCUSTOMER divides by 3 rather than 4.
    if (orders > 0) ++ordering;
  }
  e.Band(kBandGrandTotalsHeading);
  // Over all the rows: total 1825 cents, 7 items and 4 orders, with a largest line of 600.
  // OVERALLAVGORDERAMT is RoundDiv(1825, 4) = 456 and OVERALLAVGITEMAMOUNT is RoundDiv(1825, 7) =
  // 261.
  e.Band(kBandCustomerFooter,
         {{"CUSTOMERCOUNT", double(customers.size())}, {"TOTALCOUNTORDERINGCUSTOMERS", double(ordering)},
          {"OVERALLITEMCOUNT", double(overall_items)}, {"LARGESTOVERALLITEM", overall_largest / 100.0},
          {"OVERALLORDERCOUNT", double(overall_orders)}, {"OVERALLORDERTOTAL", overall_total / 100.0},
          {"AVGORDERSPERCUSTOMER", ordering ? double(overall_orders) / ordering : 0.0},
          {"OVERALLAVGITEMAMOUNT", RoundDiv(overall_total, overall_items) / 100.0},
          {"OVERALLAVGORDERAMT", RoundDiv(overall_total, overall_orders) / 100.0},
          {"OVERALLITEMSPERORDER", overall_orders ? double(overall_items) / overall_orders : 0.0}});
  return e;
}

// ---- running the procedure ----

struct ReportRun {
  // The Dictionary member already holds the directory when the body runs. The body writes the
  // table files first and only then calls Init. A failed write throws, so no run starts without
  // files.
  explicit ReportRun(const Rows& rows) {
    if (!rows.Write(dir.path())) throw std::runtime_error("fixture");
    errors.SetPresenter(&presenter);
    dictionary.Init();
    // Adds the four progress controls the procedure updates. The batch test later reads the
    // percent and user-message texts back.
    window.AddControl(kProgressThermometer, platform::ControlType::kProgress);
    window.AddControl(kProgressPercentText, platform::ControlType::kString);
    window.AddControl(kProgressUserString, platform::ControlType::kString);
    window.AddControl(kProgressCancel, platform::ControlType::kButton);
  }
  int32_t Go() { return procedure.Run(&target); }

  // Members are built in this order: dictionary needs dir and errors, procedure needs the five
  // before it, and target needs procedure.
  TempDir dir;
  platform::ErrorManager errors;
  platform::RecordingPresenter presenter;
  Dictionary dictionary{dir.path(), &errors};
  platform::MemoryWindow window;
  platform::FakeClock clock;
  platform::EventLoop loop{&clock};
  OrderReport procedure{&dictionary, &errors, &window, &loop, &clock};
  RecordingTarget target{&procedure};
};

// One record per batch refreshes the window (and its fetches) between every
// two records; a hundred runs the walk in one batch.
class OrderReportBatchTest : public ::testing::TestWithParam<int32_t> {};

// Compares the printed band sequence exactly, then each expected figure within 1e-9. Printed
// figures not in the expected map go unchecked. A missing one makes at() throw, which fails the
// test.
TEST_P(OrderReportBatchTest, PrintsEveryBandWithTheFiguresOfEveryTotal) {
  ReportRun run(Database());
  run.procedure.Driver().RECORDSPERCYCLE = GetParam();
  ASSERT_EQ(run.Go(), platform::kRequestCompleted);
  // The streamed text is evaluated only when the assertion fails, that is, when shown has at least
  // one entry.
  ASSERT_TRUE(run.presenter.shown.empty()) << run.presenter.shown[0].text;
  const Expected e = Expect();
  // This is an ASSERT, so the loop below indexes only as many printed bands as there are expected
  // bands.
  ASSERT_EQ(run.target.Numbers(), e.bands);
  std::vector<std::string> descriptions;
  for (size_t i = 0; i < e.bands.size(); ++i) {
    const PrintedBand& got = run.target.bands[i];
    for (const auto& [name, value] : e.figures[i])
      EXPECT_NEAR(got.numbers.at(name), value, 1e-9) << name << " at band #" << i << " (" << got.band << ")";
    if (got.band == kBandItem) descriptions.push_back(got.texts.at("PROD:DESCRIPTION") + "/" + got.texts.at("PROD:UNITS"));
  }
  EXPECT_EQ(descriptions, e.item_descriptions);
  EXPECT_TRUE(run.target.finished);
  EXPECT_EQ(run.window.Text(kProgressUserString), "The User Message");
  EXPECT_EQ(run.window.Text(kProgressPercentText), "100% Complete");
}

// Runs the whole check once with one record per batch and once with a hundred.
INSTANTIATE_TEST_SUITE_P(Batches, OrderReportBatchTest, ::testing::Values(1, 100));

TEST(OrderReportTest, OuterJoinsDeliverCustomersAndItemsWithoutTheirRecords) {
  ReportRun run(Database());
  ASSERT_EQ(run.Go(), platform::kRequestCompleted);
  std::vector<std::string> states;
  for (const PrintedBand& b : run.target.bands)
    if (b.band == kBandDetail) states.push_back(b.texts.at("CUST:NAME") + ":" + b.texts.at("ST:STATECODE"));
  // The state code of a customer without a State record still shows.
  EXPECT_EQ(states, (std::vector<std::string>{"adams:NY", "ADAMS:ZZ", "Baker:NY", "Carter:CA"}));
}

// Sums over many records outgrow the seven digits of the stored prices:
// they must stay exact (a clamped 99,999.99 would be a wrong grand total).
TEST(OrderReportTest, MoneyFiguresPastSevenDigitsStayExact) {
  // Every amount is 99,999.99, the largest stored price. Three lines of 1000 units push every sum
  // past it.
  Rows r;
  r.Add(kProduct, {{"PROD:PRODCODE", "1"}, {"PROD:DESCRIPTION", "Crane"}, {"PROD:UNITS", "each"}, {"PROD:PRICE", "99999.99"}});
  r.Add(kCustomer, {{"CUST:CUSTNO", "1"}, {"CUST:NAME", "Big"}, {"CUST:STATE", "NY"}, {"CUST:ZIP", "12345"}});
  r.Add(kOrders, {{"ORD:CUSTNO", "1"}, {"ORD:ORDERNO", "1"}, {"ORD:ORDERDATE", "80000"}});
  for (int line = 1; line <= 3; ++line)
    r.Add(kItems, {{"ITEM:CUSTNO", "1"}, {"ITEM:ORDERNO", "1"}, {"ITEM:LINENO", std::to_string(line)},
                   {"ITEM:PRODCODE", "1"}, {"ITEM:QUANTITY", "1000"}, {"ITEM:PRICE", "99999.99"},
                   {"ITEM:TOTAL", "99999.99"}});
  ReportRun run(r);
  ASSERT_EQ(run.Go(), platform::kRequestCompleted);
  const PrintedBand* item = nullptr;
  const PrintedBand* item_footer = nullptr;
  const PrintedBand* grand = nullptr;
  for (const PrintedBand& b : run.target.bands) {
    if (b.band == kBandItem) item = &b;
    if (b.band == kBandItemFooter) item_footer = &b;
    if (b.band == kBandCustomerFooter) grand = &b;
  }
  ASSERT_TRUE(item && item_footer && grand);
  // 1000 × 99,999.99 = 99,999,990.00. ITEMSUM adds the three stored totals: 3 × 99,999.99 =
  // 299,999.97. The item average is 299,999.97 / 3 = 99,999.99.
  EXPECT_DOUBLE_EQ(item->numbers.at("EXTENDEDPRICE"), 99999990.00);  // 1000 x 99,999.99
  EXPECT_DOUBLE_EQ(item_footer->numbers.at("ITEMSUM"), 299999.97);
  EXPECT_DOUBLE_EQ(grand->numbers.at("OVERALLORDERTOTAL"), 299999.97);
  EXPECT_DOUBLE_EQ(grand->numbers.at("LARGESTOVERALLITEM"), 99999990.00);
  EXPECT_DOUBLE_EQ(grand->numbers.at("OVERALLAVGITEMAMOUNT"), 99999.99);
}

TEST(OrderReportTest, CancelDuringTheWalkEndsItAsCancelled) {
  ReportRun run(Database());
  run.procedure.Driver().RECORDSPERCYCLE = 1;
  // Posts an accepted event on the cancel button after the fifth printed band. With one record per
  // batch, the walk is cancelled before it reaches the grand totals.
  run.target.after_band = [&](size_t printed) {
    if (printed == 5) run.loop.PostAccepted(kProgressCancel);
  };
  EXPECT_EQ(run.Go(), platform::kRequestCancelled);
  const std::vector<int32_t> bands = run.target.Numbers();
  EXPECT_LT(bands.size(), Expect().bands.size());
  EXPECT_EQ(std::count(bands.begin(), bands.end(), kBandCustomerFooter), 0);
  EXPECT_FALSE(run.target.finished);
}

TEST(OrderReportTest, NoCustomerEndsWithNoRecords) {
  // Without customers the run ends cancelled and shows one "No Records" message. The target is
  // never opened.
  ReportRun run(Database(false));
  EXPECT_EQ(run.Go(), platform::kRequestCancelled);
  EXPECT_TRUE(run.target.bands.empty());
  EXPECT_FALSE(run.target.opened);
  ASSERT_EQ(run.presenter.shown.size(), 1u);
  EXPECT_EQ(run.presenter.shown[0].title, "No Records");
  EXPECT_EQ(run.presenter.shown[0].text, "There are no records available to process.");
  EXPECT_EQ(run.presenter.shown[0].procedure, "Main");
}

TEST(OrderReportTest, MissingTableFileIsReportedAndCancels) {
  // An empty directory holds no table files. The error must name Customer, and no band is printed.
  TempDir dir;
  platform::RecordingPresenter presenter;
  RecordingTarget target(nullptr);
  platform::MemoryWindow window;
  EXPECT_EQ(RunOrderReport(dir.path(), &target, &window, &presenter), platform::kRequestCancelled);
  ASSERT_FALSE(presenter.shown.empty());
  EXPECT_EQ(presenter.shown[0].title, "File Error");
  EXPECT_NE(presenter.shown[0].text.find("Customer"), std::string::npos) << presenter.shown[0].text;
  EXPECT_TRUE(target.bands.empty());
}

TEST(OrderReportTest, DamagedTableFileIsReportedAndCancels) {
  TempDir dir;
  ASSERT_TRUE(Database().Write(dir.path()));
  {
    // Opening with "r+b" overwrites the first 512 bytes in place without truncating the file. The
    // run must then report the Items table and cancel before printing any band.
    std::FILE* f = std::fopen((dir.path() + "/ITEMS.RVK").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const std::string junk(512, '\x5A');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  platform::RecordingPresenter presenter;
  RecordingTarget target(nullptr);
  platform::MemoryWindow window;
  EXPECT_EQ(RunOrderReport(dir.path(), &target, &window, &presenter), platform::kRequestCancelled);
  ASSERT_FALSE(presenter.shown.empty());
  EXPECT_EQ(presenter.shown[0].title, "File Error");
  EXPECT_NE(presenter.shown[0].text.find("Items"), std::string::npos) << presenter.shown[0].text;
  EXPECT_TRUE(target.bands.empty());
}

}  // namespace
}  // namespace app::testing
