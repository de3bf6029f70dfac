// The four-level order report's shape over in-memory tables: customers with
// phones and orders, each order's items joined to products and re-ordered by
// description. Checks the bands printed and the item sums rolled up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/memory_table.h"
#include "platform/files/record_view.h"
#include "platform/values/text.h"
#include "report/level_process.h"
#include "report/level_report_manager.h"
#include "tests/report/walk_fixture.h"

namespace report {
namespace {

using platform::FieldOf;
using platform::MemoryTable;
using platform::RecordLayout;
using platform::RecordView;
using platform::StringField;
using platform::ValueType;
using platform::VarRef;

// Band numbers as the report procedure numbers them. They start at 1, so BandLevel can use 0 for
// no start band, and the expected sequence below is a list of these values.
enum Band : int32_t {
  kDetail = 1,
  kPhone,
  kOrderHead,
  kOrder,
  kItemHead,
  kItem,
  kItemFoot,
  kCustomerTotals,
  kOrderFoot,
  kGrandTotals,
  kCustomerFoot,
};

// Prints its bands as the report procedure's levels do: the detail band
// after the base take, the start band after the base start, and so on.
class BandLevel : public LevelProcess {
 public:
  // The report target is not owned. take_band is printed after every record this level takes.
  BandLevel(platform::ReportTarget* report, int32_t take_band)
      : report_(report), take_band_(take_band) {}
  // The base take runs first, so the record buffers hold the taken row when the band prints and
  // the label is read. Its result is passed back unchanged.
  uint8_t TakeRecord() override {
    const uint8_t r = LevelProcess::TakeRecord();
    report_->PrintBand(take_band_);
    // Only levels given a label collect one, here the customer and item levels. Clipping drops the
    // field's padding, so the 10-character name field compares as plain "Adams".
    if (label.IsBound()) labels.emplace_back(platform::Clip(label.GetText()));
    return r;
  }
  void LevelStart() override {
    LevelProcess::LevelStart();
    if (start_band != 0) report_->PrintBand(start_band);
  }
  void LevelEnd() override {
    LevelProcess::LevelEnd();
    for (int32_t band : end_bands) report_->PrintBand(band);
  }
  void NoRecords() override {
    // For the order level these are the same bands as its end bands, so a customer without orders
    // still closes with kCustomerTotals and kOrderFoot.
    LevelProcess::NoRecords();
    for (int32_t band : no_records_bands) report_->PrintBand(band);
  }
  int32_t start_band = 0;
  std::vector<int32_t> end_bands;
  std::vector<int32_t> no_records_bands;
  // Noted at every take.
  VarRef label;
  std::vector<std::string> labels;

 private:
  platform::ReportTarget* report_;
  int32_t take_band_;
};

// Writes the texts into fields 0, 1, 2 and so on, then adds the row, so each list must follow the
// order of the table's layout.
void Add(MemoryTable& table, std::initializer_list<const char*> values) {
  int i = 0;
  for (const char* v : values) table.Field(i++).SetText(v);
  table.AddRow();
}

TEST(NestedReportTest, PrintsTheOrderReportsBandsInOrder) {
  walk::Walk w;
  MemoryTable customers("Customer", RecordLayout{FieldOf("CUST:CUSTNO", ValueType::kLong),
                                                 StringField("CUST:NAME", 10)});
  MemoryTable phones("Phones", RecordLayout{FieldOf("PHONES:CUSTNO", ValueType::kLong),
                                            StringField("PHONES:PHONE", 10)});
  MemoryTable orders("Orders", RecordLayout{FieldOf("ORD:CUSTNO", ValueType::kLong),
                                            FieldOf("ORD:ORDERNO", ValueType::kLong)});
  MemoryTable items("Items", RecordLayout{FieldOf("ITEM:CUSTNO", ValueType::kLong),
                                          FieldOf("ITEM:ORDERNO", ValueType::kLong),
                                          FieldOf("ITEM:LINENO", ValueType::kShort),
                                          FieldOf("ITEM:PRODCODE", ValueType::kLong),
                                          FieldOf("ITEM:TOTAL", ValueType::kLong)});
  MemoryTable products("Product", RecordLayout{FieldOf("PROD:PRODCODE", ValueType::kLong),
                                               StringField("PROD:DESCRIPTION", 10)});
  // Customers are walked by name: rows added as 2, 1, 3 come out as Adams, Mid, zeta, as the
  // customer labels below expect.
  customers.AddKey("CUST:BYNAME", {{"CUST:NAME", false, true}});
  phones.AddKey("PHONES:BYCUSTNO", {{"PHONES:CUSTNO"}});
  orders.AddKey("ORD:BYCUSTOMER", {{"ORD:CUSTNO"}, {"ORD:ORDERNO"}});
  items.AddKey("ITEM:ASENTERED", {{"ITEM:CUSTNO"}, {"ITEM:ORDERNO"}, {"ITEM:LINENO"}});
  products.AddKey("PROD:BYCODE", {{"PROD:PRODCODE"}});
  Add(customers, {"2", "zeta"});
  Add(customers, {"1", "Adams"});
  Add(customers, {"3", "Mid"});  // no phones, no orders
  Add(phones, {"1", "555-1"});
  Add(phones, {"1", "555-2"});
  Add(orders, {"1", "10"});
  Add(orders, {"2", "20"});  // customer 2's order has no items
  Add(items, {"1", "10", "1", "7", "30"});
  Add(items, {"1", "10", "2", "8", "12"});
  Add(items, {"1", "10", "3", "9", "5"});    // no such product: still printed
  Add(items, {"2", "10", "1", "7", "999"});  // another customer's order 10
  Add(products, {"7", "Washer"});
  Add(products, {"8", "Bolt"});

  RecordView customer_view(&customers), phone_view(&phones), order_view(&orders), item_view(&items);
  customer_view.AddSortOrder("CUST:BYNAME");
  phone_view.AddSortOrder("PHONES:BYCUSTNO");
  // Phones and orders are ranged on the current customer's number, so each child walk sees only
  // the rows of the customer just taken. Mid, customer 3, gets neither.
  phone_view.AddRange("PHONES:CUSTNO", customers.Field("CUST:CUSTNO"));
  order_view.AddSortOrder("ORD:BYCUSTOMER");
  order_view.AddRange("ORD:CUSTNO", customers.Field("CUST:CUSTNO"));
  item_view.AddSortOrder("ITEM:ASENTERED");
  // Both ranges are needed because order numbers repeat across customers. With the order number
  // alone, customer 2's order-10 item would join Adams' items, and overall would be 30 + 12 + 5 +
  // 999 = 1046, not 47.
  item_view.AddRange("ITEM:ORDERNO", orders.Field("ORD:ORDERNO"));
  item_view.AddRange("ITEM:CUSTNO", orders.Field("ORD:CUSTNO"));
  // Each item's PROD fields come from the product with the item's code. Code 9 has none, so its
  // item comes first in description order with an empty label.
  item_view.AddJoin(&products, "PROD:BYCODE", {{"PROD:PRODCODE", items.Field("ITEM:PRODCODE")}});

  BandLevel customer(&w.report, kDetail), phone(&w.report, kPhone), order(&w.report, kOrder),
      item(&w.report, kItem);
  customer.end_bands = {kGrandTotals, kCustomerFoot};
  order.start_band = kOrderHead;
  // The order level prints the same two bands whether it ends after its orders or finds none,
  // which is why Mid and zeta both close with kCustomerTotals, kOrderFoot.
  order.end_bands = order.no_records_bands = {kCustomerTotals, kOrderFoot};
  item.start_band = kItemHead;
  item.end_bands = {kItemFoot};
  customer.Init(&customer_view, 2, 1, customers.Field("CUST:NAME"), nullptr);
  phone.Init(&phone_view, 0, 0, phones.Field("PHONES:PHONE"), nullptr);
  order.Init(&order_view, 0, 0, orders.Field("ORD:ORDERNO"), nullptr);
  item.Init(&item_view, 0, 0, items.Field("ITEM:LINENO"), nullptr);
  customer.AddChild(&phone);
  customer.AddChild(&order);
  order.AddChild(&item);

  // The cache queue keeps the item fields to restore when an item is delivered, and the sort queue
  // keeps an index and the description key. Items then arrive as empty (code 9), Bolt, Washer, not
  // in line order.
  platform::Queue cache(
      RecordLayout{FieldOf("ITEM:TOTAL", ValueType::kLong), StringField("PROD:DESCRIPTION", 10)});
  platform::Queue sort(
      RecordLayout{FieldOf("INDEX", ValueType::kLong), StringField("PROD:DESCRIPTION", 10)});
  item.CreateSortedSet("+PROD:Description", &cache, &sort);
  // Upper flag 0: descriptions are compared as written, not upper-cased.
  item.SORTEDSET->AddOrderPair(sort.Field("PROD:DESCRIPTION"), products.Field("PROD:DESCRIPTION"),
                               0);
  // The total is cached so that, when a sorted row is delivered, Item Sum reads that item's own
  // total rather than the last row read.
  item.SORTEDSET->AddPair(cache.Field("ITEM:TOTAL"), items.Field("ITEM:TOTAL"));
  item.SORTEDSET->AddPair(cache.Field("PROD:DESCRIPTION"), products.Field("PROD:DESCRIPTION"));

  // These are three chained sums. item_sum adds each item's total, order_volume adds item_sum per
  // order, and overall adds order_volume. Adams gives 30 + 12 + 5 = 47, and zeta's itemless order
  // adds 0.
  int32_t item_sum = 0, order_volume = 0, overall = 0;
  item.TOTALMGR->AddTotal("Item Sum", TotalKind::kSum, VarRef::Long(&item_sum),
                          items.Field("ITEM:TOTAL"));
  order.ROLLUPMGR->AddTotal("Order Volume", TotalKind::kSum, VarRef::Long(&order_volume),
                            VarRef::Long(&item_sum));
  customer.ROLLUPMGR->AddTotal("Overall", TotalKind::kSum, VarRef::Long(&overall),
                               VarRef::Long(&order_volume));
  item.label = products.Field("PROD:DESCRIPTION");
  customer.label = customers.Field("CUST:NAME");

  w.driver.root = &customer;
  w.driver.report = &w.report;
  EXPECT_EQ(w.driver.Run(), platform::kRequestCompleted);

  std::vector<int32_t> expected;
  for (const std::vector<int32_t>& part : std::vector<std::vector<int32_t>>{
           {kDetail, kPhone, kPhone, kOrderHead, kOrder},               // Adams
           {kItemHead, kItem, kItem, kItem, kItemFoot},                 // order 10's items
           {kCustomerTotals, kOrderFoot},                               // end of Adams' orders
           {kDetail, kCustomerTotals, kOrderFoot},                      // Mid: no orders
           {kDetail, kOrderHead, kOrder, kCustomerTotals, kOrderFoot},  // zeta: order without items
           {kGrandTotals, kCustomerFoot}}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(w.report.bands, expected);
  EXPECT_EQ(customer.labels, (std::vector<std::string>{"Adams", "Mid", "zeta"}));
  EXPECT_EQ(item.labels, (std::vector<std::string>{"", "Bolt", "Washer"}));
  EXPECT_EQ(overall, 47) << "customer 1's items only, rolled up through the order";
  EXPECT_TRUE(w.report.finished);
}

}  // namespace
}  // namespace report
