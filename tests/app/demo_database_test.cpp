// The demo database: the same files for the same seed, sizes within their
// bounds, the hard cases present, and a report that runs over it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "app/demo_database.h"
#include "app/order_report.h"
#include "engine/read/table_reader.h"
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

TEST(DemoDatabaseTest, HoldsTheHardCases) {
  TempDir dir;
  Make(dir.path(), 400, 3);
  engine::read::TableReader customers, orders, items;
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
