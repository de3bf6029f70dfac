// The demo database: the same files for the same seed, sizes within their
// bounds, sound files with every key maintained and the numbers given by
// auto-numbering, the hard cases present, and a report that runs over it.
// The table writer's numbering is checked on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/demo_database.h"
#include "app/demo_model.h"
#include "app/demo_table_writer.h"
#include "app/order_report.h"
#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "platform/ui/window_memory.h"
#include "tests/app/order_fixture.h"

namespace app::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DemoCounts Make(const std::string& dir, int customers, uint64_t seed) {
  DemoOptions o;
  o.customers = customers;
  o.seed = seed;
  o.out = dir;
  DemoCounts counts;
  std::string error;
  EXPECT_EQ(WriteDemoData(o, &counts, &error), 0) << error;
  return counts;
}

TEST(DemoDatabaseTest, SameSeedSameFilesAndSizesInBounds) {
  TempDir a, b, c;
  const DemoCounts ca = Make(a.path(), 300, 7);
  Make(b.path(), 300, 7);
  Make(c.path(), 300, 8);
  for (TableId id : kCreationOrder) {
    const std::string name = "/" + OrderTable(id).physical_name + ".RVK";
    EXPECT_EQ(Slurp(a.path() + name), Slurp(b.path() + name)) << name;
  }
  EXPECT_NE(Slurp(a.path() + "/ITEMS.RVK"), Slurp(c.path() + "/ITEMS.RVK"));
  EXPECT_EQ(ca.customers, 300);
  EXPECT_EQ(ca.states, 51);
  EXPECT_EQ(ca.products, 200);
  EXPECT_LE(ca.phones, 3 * 300);
  EXPECT_LE(ca.orders, 10 * 300);
  EXPECT_LE(ca.items, 8 * ca.orders);
  EXPECT_GT(ca.items, ca.orders);  // about four per order
}

// The generator replaces a table file, but nothing else of that name: a
// folder there fails the run with the engine's text and number and stays.
TEST(DemoDatabaseTest, WhatIsNoTableFileIsRefusedNotRemoved) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/Customer.RVK");
  DemoOptions o;
  o.customers = 3;
  o.out = dir.path();
  DemoCounts counts;
  std::string error;
  EXPECT_NE(WriteDemoData(o, &counts, &error), 0);
  EXPECT_NE(error.find("Customer: cannot create: Access Denied (5)"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/Customer.RVK"));
}

TEST(DemoDatabaseTest, FilesAreSoundWithEveryKeyMaintained) {
  TempDir dir;
  const DemoCounts counts = Make(dir.path(), 150, 5);
  const std::map<TableId, int> expected{{kCustomer, counts.customers}, {kState, counts.states},
                                        {kProduct, counts.products},   {kPhones, counts.phones},
                                        {kOrders, counts.orders},      {kItems, counts.items}};
  for (const auto& [id, records] : expected) {
    const std::string path = dir.path() + "/" + OrderTable(id).physical_name + ".RVK";
    engine::read::CheckReport report;
    ASSERT_EQ(engine::entry::CheckFile(path, "", &report), 0) << path;
    EXPECT_TRUE(report.ok()) << path << ": " << (report.problems.empty() ? "" : report.problems.front());
    ASSERT_EQ(report.tables.size(), 1u) << path;
    const engine::read::TableFigures& t = report.tables.front();
    EXPECT_EQ(t.records, static_cast<uint32_t>(records)) << path;
    // No key field of the demo data is blank, so every optional key holds
    // one entry per record.
    ASSERT_EQ(t.key_entries.size(), OrderTable(id).keys.size()) << path;
    for (size_t k = 0; k < t.key_entries.size(); ++k)
      EXPECT_EQ(t.key_entries[k], static_cast<uint32_t>(records)) << path << " key " << OrderTable(id).keys[k].name;
  }
}

TEST(DemoDatabaseTest, NumbersComeFromAutoNumbering) {
  TempDir dir;
  const DemoCounts counts = Make(dir.path(), 80, 9);
  engine::entry::TableReader customers, orders, items;
  ASSERT_EQ(customers.Open(dir.path() + "/Customer"), 0);
  customers.SetOrder(customers.FindKey("CUST:BYNUMBER"));
  long expected_custno = 0;
  for (int e = customers.First(); e == 0; e = customers.Next())
    EXPECT_EQ(std::stol(customers.Field("CUST:CUSTNO").text), ++expected_custno);
  EXPECT_EQ(expected_custno, counts.customers);

  // Order numbers run 1, 2, ... per customer, line numbers 1, 2, ... per
  // order, without gaps, in the primary keys' order.
  ASSERT_EQ(orders.Open(dir.path() + "/ORDERS"), 0);
  orders.SetOrder(orders.FindKey("ORD:BYCUSTOMER"));
  long cust = -1, next = 1;
  int seen = 0;
  for (int e = orders.First(); e == 0; e = orders.Next(), ++seen) {
    const long c = std::stol(orders.Field("ORD:CUSTNO").text);
    if (c != cust) cust = c, next = 1;
    EXPECT_EQ(std::stol(orders.Field("ORD:ORDERNO").text), next++) << "customer " << c;
  }
  EXPECT_EQ(seen, counts.orders);
  ASSERT_EQ(items.Open(dir.path() + "/ITEMS"), 0);
  items.SetOrder(items.FindKey("ITEM:ASENTERED"));
  std::pair<long, long> order{-1, -1};
  seen = 0;
  for (int e = items.First(); e == 0; e = items.Next(), ++seen) {
    const std::pair<long, long> o{std::stol(items.Field("ITEM:CUSTNO").text),
                                  std::stol(items.Field("ITEM:ORDERNO").text)};
    if (o != order) order = o, next = 1;
    EXPECT_EQ(std::stol(items.Field("ITEM:LINENO").text), next++);
  }
  EXPECT_EQ(seen, counts.items);
}

// Numbering runs within the group formed by the components before the
// auto-numbered one, across transaction boundaries; a number set by the
// caller is kept and the next one follows it; a duplicate is refused.
TEST(DemoTableWriterTest, NumbersWithinTheGroup) {
  TempDir dir;
  struct Step {
    int custno;
    int given;     // ORD:ORDERNO set by the caller; 0 = numbered
    int expected;  // number stored, or 0 when the ADD is refused
    int error;
  };
  const Step steps[] = {
      {1, 0, 1, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {3, 0, 1, 0}, {2, 0, 2, 0},
      {1, 0, 3, 0}, {3, 7, 7, 0}, {3, 0, 8, 0}, {1, 2, 0, engine::read::kErrDuplicateKey},
      {1, 0, 4, 0}, {9, 0, 1, 0},
  };
  {
    DemoTableWriter orders(kOrders, dir.path());
    ASSERT_EQ(orders.Create(/*batch=*/3), 0);
    for (const Step& s : steps) {
      orders.Clear();
      orders.Set("ORD:CUSTNO", std::to_string(s.custno));
      if (s.given != 0) orders.Set("ORD:ORDERNO", std::to_string(s.given));
      EXPECT_EQ(orders.Add(), s.error) << "customer " << s.custno;
      if (s.error == 0) {
        EXPECT_EQ(orders.Field("ORD:ORDERNO").GetReal(), s.expected) << "customer " << s.custno;
      }
    }
    EXPECT_EQ(orders.RecordCount(), 10);
    ASSERT_EQ(orders.Finish(), 0);
  }
  // What was stored, in key order.
  engine::entry::TableReader reader;
  ASSERT_EQ(reader.Open(dir.path() + "/ORDERS"), 0);
  reader.SetOrder(reader.FindKey("ORD:BYCUSTOMER"));
  std::vector<std::pair<long, long>> stored;
  for (int e = reader.First(); e == 0; e = reader.Next())
    stored.emplace_back(std::stol(reader.Field("ORD:CUSTNO").text), std::stol(reader.Field("ORD:ORDERNO").text));
  const std::vector<std::pair<long, long>> want{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1},
                                                {2, 2}, {3, 1}, {3, 7}, {3, 8}, {9, 1}};
  EXPECT_EQ(stored, want);
}

// A table without a group numbers from the last record of the whole key.
TEST(DemoTableWriterTest, NumbersATableWithoutGroup) {
  TempDir dir;
  DemoTableWriter customers(kCustomer, dir.path());
  ASSERT_EQ(customers.Create(), 0);
  for (const char* name : {"b", "a", "c"}) {
    customers.Clear();
    customers.Set("CUST:NAME", name);
    ASSERT_EQ(customers.Add(), 0);
  }
  EXPECT_EQ(customers.Field("CUST:CUSTNO").GetReal(), 3);
  customers.Clear();
  customers.Set("CUST:CUSTNO", "40");
  ASSERT_EQ(customers.Add(), 0);
  customers.Clear();
  ASSERT_EQ(customers.Add(), 0);
  EXPECT_EQ(customers.Field("CUST:CUSTNO").GetReal(), 41);
  EXPECT_EQ(customers.Finish(), 0);
}

// A customer's figures as the report prints them (cents): the sum of the
// orders' stored totals, their average over orders with a positive sum, the
// largest quantity x price, and the sum over the items.
struct CustomerFigures {
  long long volume = 0, average_order = 0, largest_item = 0, average_item = 0;
};

CustomerFigures FiguresOf(const DemoCustomer& cu) {
  CustomerFigures f;
  long long positive_sum = 0;
  int positive = 0, items = 0;
  for (const DemoOrder& o : cu.orders) {
    long long sum = 0;
    for (const DemoLine& l : o.lines) {
      sum += l.total;
      f.largest_item = std::max(f.largest_item, l.quantity * l.unit);
      ++items;
    }
    f.volume += sum;
    if (sum > 0) positive_sum += sum, ++positive;
  }
  f.average_order = positive == 0 ? 0 : positive_sum / positive;
  f.average_item = items == 0 ? 0 : f.volume / items;
  return f;
}

// Every figure of an ordinary customer fits the report's "n7.2" columns
// (9,999.99 at most), whatever the database's size: the customers are drawn
// alike. The bulk buyers are the few that overflow, on purpose. Quantities
// fit "n4", and ten times every price and total still fits the tables'
// DECIMAL(7,2) fields.
TEST(DemoModelTest, CustomerFiguresFitTheReport) {
  constexpr long long kColumn = 999999;  // 9,999.99
  for (uint64_t seed : {1u, 2u, 3u}) {
    DemoModel model(seed, 1);
    DemoCustomer cu;
    int outliers = 0, overflowing = 0, ordinary_overflowing = 0;
    for (int c = 1; c <= 20000; ++c) {
      model.NextCustomer(&cu);
      const CustomerFigures f = FiguresOf(cu);
      const bool overflows = std::max({f.volume, f.average_order, f.largest_item, f.average_item}) > kColumn ||
                             std::min({f.volume, f.average_order, f.average_item}) < -99999;
      outliers += cu.outlier;
      overflowing += overflows;
      ordinary_overflowing += overflows && !cu.outlier;
      EXPECT_LE(f.largest_item, kColumn) << "seed " << seed << " customer " << c;
      for (const DemoOrder& o : cu.orders) {
        EXPECT_LE(o.lines.size(), cu.outlier ? 12u : 8u);
        for (const DemoLine& l : o.lines) {
          EXPECT_GT(l.quantity, 0);
          EXPECT_LE(l.quantity, 9999);
          EXPECT_LE(l.unit * 10, 9999999);
          EXPECT_LE(std::abs(l.total) * 10, 9999999);
        }
      }
    }
    EXPECT_EQ(ordinary_overflowing, 0) << "seed " << seed;
    // About 2 in 1,000 (40 of 20,000), nearly all of them overflowing (not
    // one without orders, nor every one with a single small order).
    EXPECT_GT(outliers, 20) << "seed " << seed;
    EXPECT_LT(outliers, 70) << "seed " << seed;
    EXPECT_GE(overflowing * 4, outliers * 3) << "seed " << seed;
  }
}

// The grand figures of 100,000 customers, with goods worth ten times as
// much, fit the grand pictures: six digits of counts, "999999999.99" of
// value. The scaled database is the plain one times ten.
TEST(DemoModelTest, GrandFiguresOfAHundredThousandCustomersFit) {
  DemoModel plain(1, 1), scaled(1, 10);
  DemoCustomer a, b;
  long long value = 0, scaled_value = 0, orders = 0;
  for (int c = 1; c <= 100000; ++c) {
    plain.NextCustomer(&a);
    scaled.NextCustomer(&b);
    ASSERT_EQ(a.orders.size(), b.orders.size());
    for (size_t o = 0; o < a.orders.size(); ++o) {
      ASSERT_EQ(a.orders[o].lines.size(), b.orders[o].lines.size());
      for (size_t l = 0; l < a.orders[o].lines.size(); ++l) {
        ASSERT_EQ(a.orders[o].lines[l].total * 10, b.orders[o].lines[l].total);
        ASSERT_EQ(a.orders[o].lines[l].unit * 10, b.orders[o].lines[l].unit);
      }
    }
    value += FiguresOf(a).volume;
    scaled_value += FiguresOf(b).volume;
    orders += static_cast<long long>(a.orders.size());
  }
  EXPECT_EQ(scaled_value, value * 10);
  EXPECT_LT(orders, 1000000);
  EXPECT_GT(value, 1000000000LL) << "more than 10,000,000.00: the grand value needs its width";
  EXPECT_LT(scaled_value, 99999999999LL) << "999,999,999.99 is the widest grand value shown";
}

TEST(DemoDatabaseTest, HoldsTheHardCases) {
  TempDir dir;
  Make(dir.path(), 400, 3);
  engine::entry::TableReader customers, orders, items;
  ASSERT_EQ(customers.Open(dir.path() + "/Customer"), 0);
  ASSERT_EQ(orders.Open(dir.path() + "/ORDERS"), 0);
  ASSERT_EQ(items.Open(dir.path() + "/ITEMS"), 0);
  std::set<std::string> names_upper;
  std::set<std::string> names;
  bool unknown_state = false;
  std::set<long> ordering;
  for (int e = customers.First(); e == 0; e = customers.Next()) {
    const std::string name = customers.Field("CUST:NAME").text;
    names.insert(name);
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    names_upper.insert(upper);
    unknown_state |= customers.Field("CUST:STATE").text == "PR";
  }
  EXPECT_LT(names_upper.size(), names.size()) << "names differing only in case";
  EXPECT_TRUE(unknown_state);
  std::set<std::pair<long, long>> orders_with_items;
  bool missing_product = false, stored_total_differs = false;
  for (int e = items.First(); e == 0; e = items.Next()) {
    orders_with_items.insert({std::stol(items.Field("ITEM:CUSTNO").text), std::stol(items.Field("ITEM:ORDERNO").text)});
    missing_product |= items.Field("ITEM:PRODCODE").text == "999";
    const double q = std::stod(items.Field("ITEM:QUANTITY").text), p = std::stod(items.Field("ITEM:PRICE").text);
    stored_total_differs |= std::abs(q * p - std::stod(items.Field("ITEM:TOTAL").text)) > 0.001;
  }
  EXPECT_TRUE(missing_product);
  EXPECT_TRUE(stored_total_differs);
  int orders_without_items = 0;
  for (int e = orders.First(); e == 0; e = orders.Next()) {
    const long cust = std::stol(orders.Field("ORD:CUSTNO").text);
    ordering.insert(cust);
    orders_without_items += orders_with_items.count({cust, std::stol(orders.Field("ORD:ORDERNO").text)}) == 0;
  }
  EXPECT_GT(orders_without_items, 0);
  EXPECT_LT(ordering.size(), 400u) << "customers without orders";
}

TEST(DemoDatabaseTest, TheReportRunsOverIt) {
  TempDir dir;
  Make(dir.path(), 60, 11);
  platform::RecordingPresenter presenter;
  platform::MemoryWindow window;
  class Counting : public platform::ReportTarget {
   public:
    int Open() override { return 0; }
    int PrintBand(int32_t band) override { ++count[band]; return 0; }
    int Finish() override { return 0; }
    void Close() override {}
    int32_t PageCount() const override { return 1; }
    std::map<int32_t, int> count;
  } target;
  ASSERT_EQ(RunOrderReport(dir.path(), &target, &window, &presenter), platform::kRequestCompleted);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_EQ(target.count[kBandDetail], 60);
  EXPECT_EQ(target.count[kBandOrderFooter], 60);
  EXPECT_EQ(target.count[kBandCustomerFooter], 1);
  EXPECT_EQ(target.count[kBandItemHeader], target.count[kBandItemFooter]);
}

}  // namespace
}  // namespace app::testing
