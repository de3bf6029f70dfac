// The data dictionary: declarations accepted by the engine against files
// built from them, key attributes as stored, defaults, the quantity check
// and the fixed order of set-up and shutdown.
#include <gtest/gtest.h>

#include "app/dictionary.h"
#include "platform/values/text.h"
#include "tests/app/order_fixture.h"

namespace app::testing {
namespace {

// Each table's record size must match both the in-memory layout and the definition stored in its
// file.
TEST(DictionaryTest, RecordSizesAndKeyAttributesAreTheDeclaredOnes) {
  const std::vector<std::pair<TableId, uint32_t>> sizes{{kCustomer, 112}, {kState, 22}, {kProduct, 76},
                                                         {kPhones, 20},    {kOrders, 133}, {kItems, 22}};
  for (auto [id, size] : sizes) {
    EXPECT_EQ(OrderTable(id).layout.RecordSize(), size) << OrderTable(id).label;
    engine::format::TableDefinition def;
    // StoredDefinition returns 0 on success and fills def from the stored table file.
    ASSERT_EQ(StoredDefinition(id, &def), 0) << OrderTable(id).label;
    EXPECT_EQ(def.record_length, size);
  }
  engine::format::TableDefinition customer;
  ASSERT_EQ(StoredDefinition(kCustomer, &customer), 0);
  ASSERT_EQ(customer.keys.size(), 4u);
  EXPECT_EQ(customer.keys[0].attributes, 7);     // CUST:BYNAME
  EXPECT_EQ(customer.keys[1].attributes, 0x16);  // CUST:BYNUMBER
  EXPECT_EQ(OrderTable(kCustomer).layout.Field(5).offset, 86u);   // CUST:ZIP
  EXPECT_EQ(OrderTable(kOrders).layout.Field(11).offset, 129u);  // ORD:ORDERTOTAL
  EXPECT_EQ(OrderTable(kPhones).layout.Field(1).size, 6u);       // PHONES:PHONE
}

TEST(DictionaryTest, OptionalNoCaseNameKeyOverRealFiles) {
  TempDir dir;
  Rows rows;
  for (const char* name : {"beta", "", "ALPHA", "Beta", "alpha"})
    rows.Add(kCustomer, {{"CUST:CUSTNO", std::to_string(rows.tables[kCustomer].size() + 1)}, {"CUST:NAME", name}});
  ASSERT_TRUE(rows.Write(dir.path()));
  platform::ErrorManager errors;
  Dictionary d(dir.path(), &errors);
  d.Init();
  // Opening Customer's relations opens every related table as well, as the loop after the scan
  // checks.
  ASSERT_EQ(d.Relations(kCustomer).Open(), 0);
  platform::TableSource& s = d.Source(kCustomer);
  // The key is looked up with a lower-case name, and with 0 as the prefix the scan covers every
  // entry the key holds.
  ASSERT_EQ(s.SetPrefix(s.FindKey("cust:byname"), 0), 0);
  std::vector<std::string> names;
  while (s.Next() == 0) names.push_back(std::string(platform::Clip(d.Field(kCustomer, "CUST:NAME").GetText())));
  // No entry for the blank name; case ignored, ties in the order added.
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "alpha", "beta", "Beta"}));
  // Every related table was opened with Customer, and closed with it.
  for (int t = 0; t < kTableCount; ++t) EXPECT_TRUE(d.Access(static_cast<TableId>(t)).IsOpen()) << t;
  // Closing Customer's relations closes every table that was opened with it.
  d.Relations(kCustomer).Close();
  for (int t = 0; t < kTableCount; ++t) EXPECT_FALSE(d.Access(static_cast<TableId>(t)).IsOpen()) << t;
}

TEST(DictionaryTest, QuantityCheck) {
  platform::ErrorManager errors;
  platform::RecordingPresenter presenter;
  errors.SetPresenter(&presenter);
  Dictionary d("", &errors);
  d.Init();
  // 0 and -5 fall below the range and fail, while 1, 32767 and the upper bound 999990 pass.
  const std::vector<std::pair<int, bool>> cases{{0, false}, {1, true}, {999990, true}, {-5, false}, {32767, true}};
  for (auto [quantity, passes] : cases) {
    // The messages are cleared for each case so that a failure must produce exactly one message of
    // its own.
    presenter.shown.clear();
    d.Field(kItems, "ITEM:QUANTITY").SetReal(quantity);
    // Field 5 is the quantity; a pass comes back as Severity::kNotify.
    EXPECT_EQ(d.Access(kItems).ValidateField(5) == platform::Severity::kNotify, passes) << quantity;
    if (!passes) {
      ASSERT_EQ(presenter.shown.size(), 1u);
      EXPECT_EQ(presenter.shown[0].text, "Quantity Ordered must be in the range 1 .. 999990.");
    }
  }
  d.Field(kItems, "ITEM:QUANTITY").SetReal(0);
  // Field 4 has no quantity check, so it passes even while the quantity is 0.
  EXPECT_EQ(d.Access(kItems).ValidateField(4), platform::Severity::kNotify) << "other fields pass";
}

TEST(DictionaryTest, DefaultsOfNewOrdersAndItems) {
  platform::ErrorManager errors;
  Dictionary d("", &errors);
  d.Init();
  d.Field(kCustomer, "CUST:CUSTNO").SetReal(42);
  d.Field(kCustomer, "CUST:CONTACT").SetText("Jo Contact");
  d.Field(kCustomer, "CUST:NAME").SetText("Acme");
  d.Field(kCustomer, "CUST:ZIP").SetText("02134");
  d.Field(kCustomer, "CUST:STATE").SetText("MA");
  // Priming an order copies from the current Customer record: the number, the contact padded to 24
  // characters (10 plus 14 spaces), and ZIP "02134" as the number 2134. It also sets carrier M,
  // the ship state and a positive order date.
  d.Access(kOrders).PrimeRecord();
  EXPECT_EQ(d.Field(kOrders, "ORD:CUSTNO").GetReal(), 42);
  EXPECT_EQ(d.Field(kOrders, "ORD:REFERENCE").GetText(), "Jo Contact" + std::string(14, ' '));
  EXPECT_EQ(d.Field(kOrders, "ORD:CARRIER").GetText(), "M");
  EXPECT_EQ(d.Field(kOrders, "ORD:SHIPZIP").GetReal(), 2134);
  EXPECT_EQ(d.Field(kOrders, "ORD:SHIPSTATE").GetText(), "MA");
  EXPECT_GT(d.Field(kOrders, "ORD:ORDERDATE").GetReal(), 0);
  d.Field(kProduct, "PROD:PRICE").SetText("12.34");
  // Priming an item takes the customer number from Customer and the price text from Product.
  d.Access(kItems).PrimeRecord();
  EXPECT_EQ(d.Field(kItems, "ITEM:CUSTNO").GetReal(), 42);
  EXPECT_EQ(d.Field(kItems, "ITEM:PRICE").GetText(), "12.34");
}

TEST(DictionaryTest, ObjectsAreCreatedAndShutDownInTheFixedOrder) {
  platform::ErrorManager errors;
  Dictionary d("", &errors);
  d.Init();
  // Trace lists access and relations for each table from Items to Customer, then init for each,
  // then kill for each, all in that same order.
  d.Shutdown();
  std::vector<std::string> expected;
  const char* order[] = {"Items", "Orders", "Phones", "Product", "State", "Customer"};
  for (const char* t : order) expected.insert(expected.end(), {std::string("access ") + t, std::string("relations ") + t});
  for (const char* t : order) expected.push_back(std::string("init ") + t);
  for (const char* t : order) expected.push_back(std::string("kill ") + t);
  EXPECT_EQ(d.Trace(), expected);
}

}  // namespace
}  // namespace app::testing
