/*
 * Checks RecordView over an ITEMS table joined to PRODUCT. A sort order is chosen by key name. An
 * optional range fixes the key's leading field to a variable that is read at each Reset. Joins
 * fetch the matching product for each item, and an item with no product is still delivered. Next
 * returns kViewRecord until kViewEnd or kViewError, and an error persists until the next Reset.
 * ReadLimits reports a field's values at the first and last records of the range, and
 * ResetWithLimits does both, with the reads of each way counted against the other.
 */
#include "platform/files/record_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors/error_texts.h"
#include "platform/files/memory_table.h"
#include "platform/values/text.h"

namespace platform {
namespace {

// Orders of customers, each item of an order joined to its product.
class RecordViewTest : public ::testing::Test {
 protected:
  RecordViewTest()
      : items_("ITEMS", RecordLayout{FieldOf("ITEM:ORDERNO", ValueType::kLong),
                                     FieldOf("ITEM:LINENO", ValueType::kShort),
                                     FieldOf("ITEM:PRODCODE", ValueType::kLong)}),
        products_("PRODUCT", RecordLayout{FieldOf("PROD:PRODCODE", ValueType::kLong),
                                          StringField("PROD:DESCRIPTION", 12)}),
        view_(&items_) {
    items_.AddKey("ITEM:BYORDER", {{"ITEM:ORDERNO"}, {"ITEM:LINENO"}});
    items_.AddKey("ITEM:BYLINE", {{"ITEM:LINENO"}});
    products_.AddKey("PROD:BYCODE", {{"PROD:PRODCODE"}});
    for (auto [order, line, prod] :
         {std::tuple{7, 2, 100}, {5, 1, 100}, {7, 1, 999}, {9, 1, 200}, {7, 3, 200}}) {
      items_.Field("ITEM:ORDERNO").SetReal(order);
      items_.Field("ITEM:LINENO").SetReal(line);
      items_.Field("ITEM:PRODCODE").SetReal(prod);
      items_.AddRow();
    }
    for (auto [code, desc] : {std::pair{100, "Bolt"}, {200, "Nut"}}) {
      products_.Field("PROD:PRODCODE").SetReal(code);
      products_.Field("PROD:DESCRIPTION").SetText(desc);
      products_.AddRow();
    }
  }

  // "line:description" of every record of the view.
  std::vector<std::string> ReadAll() {
    std::vector<std::string> rows;
    uint8_t r;
    // Reads until Next stops delivering, and keeps that final code in last_ so tests can tell the
    // end from an error. Clip makes the blank-padded 12-wide description compare as "Bolt".
    while ((r = view_.Next()) == kViewRecord) {
      rows.push_back(items_.Field("ITEM:LINENO").GetText() + ":" +
                     std::string(Clip(products_.Field("PROD:DESCRIPTION").GetText())));
    }
    last_ = r;
    return rows;
  }

  MemoryTable items_;
  MemoryTable products_;
  RecordView view_;
  int32_t order_no_ = 7;
  uint8_t last_ = 0;
};

TEST_F(RecordViewTest, RangeByParentWithOuterJoin) {
  ASSERT_EQ(view_.AddSortOrder("ITEM:BYORDER"), kErrNone);
  // The range holds a reference to order_no_, so changing order_no_ and calling Reset again reads
  // another order without adding the range again.
  ASSERT_EQ(view_.AddRange("ITEM:ORDERNO", VarRef::Long(&order_no_)), kErrNone);
  ASSERT_EQ(
      view_.AddJoin(&products_, "PROD:BYCODE", {{"PROD:PRODCODE", items_.Field("ITEM:PRODCODE")}}),
      kErrNone);

  ASSERT_EQ(view_.Reset(), kErrNone);
  // Line 1's product 999 does not exist: still delivered, description blank.
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{"1:", "2:Bolt", "3:Nut"}));
  EXPECT_EQ(last_, kViewEnd);
  EXPECT_EQ(products_.Field("PROD:PRODCODE").GetReal(), 200);
  EXPECT_EQ(view_.Next(), kViewEnd) << "stays at the end";

  // 6 falls between orders 5 and 7, and 9 tests a range that ends at the last record of the file.
  order_no_ = 6;  // no items
  ASSERT_EQ(view_.Reset(), kErrNone);
  EXPECT_TRUE(ReadAll().empty());
  order_no_ = 9;  // the last order of the file
  ASSERT_EQ(view_.Reset(), kErrNone);
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{"1:Nut"}));
}

TEST_F(RecordViewTest, LimitsAreTheRangesFirstAndLastValues) {
  view_.AddSortOrder("ITEM:BYORDER");
  view_.AddRange("ITEM:ORDERNO", VarRef::Long(&order_no_));
  HeldValue first, last;
  ASSERT_EQ(view_.ReadLimits(items_.Field("ITEM:PRODCODE"), &first, &last), kErrNone);
  EXPECT_EQ(first.Ref().GetReal(), 999);
  EXPECT_EQ(last.Ref().GetReal(), 200);
  EXPECT_EQ(first.Ref().type, ValueType::kLong);

  order_no_ = 6;
  ASSERT_EQ(view_.ReadLimits(items_.Field("ITEM:PRODCODE"), &first, &last), kErrNone);
  EXPECT_EQ(first.Ref().GetReal(), 0);
  EXPECT_EQ(last.Ref().GetReal(), 0);
}

TEST_F(RecordViewTest, RangeMustLeadTheSortKey) {
  // BYLINE leads with LINENO, so a range on ORDERNO is refused at Reset with
  // kErrInvalidIndexString, and Next then reports kViewError. Unknown key or field names are
  // refused as they are added.
  view_.AddSortOrder("ITEM:BYLINE");
  view_.AddRange("ITEM:ORDERNO", VarRef::Long(&order_no_));
  EXPECT_EQ(view_.Reset(), kErrInvalidIndexString);
  EXPECT_EQ(view_.Next(), kViewError);
  EXPECT_EQ(view_.LastError(), kErrInvalidIndexString);
  EXPECT_EQ(view_.AddSortOrder("ITEM:NOSUCH"), kErrInvalidIndexString);
  EXPECT_EQ(view_.AddRange("ITEM:NOSUCH", VarRef::Long(&order_no_)), kErrInvalidIndexString);
  EXPECT_EQ(view_.AddJoin(&products_, "PROD:NOKEY", {}), kErrInvalidIndexString);
}

TEST_F(RecordViewTest, ReadErrorsAreKept) {
  view_.AddSortOrder("ITEM:BYORDER");
  view_.AddJoin(&products_, "PROD:BYCODE", {{"PROD:PRODCODE", items_.Field("ITEM:PRODCODE")}});
  ASSERT_EQ(view_.Reset(), kErrNone);
  ASSERT_EQ(view_.Next(), kViewRecord);
  // The first Next succeeded, so this failure hits the join for the second item, and every later
  // Next keeps returning kViewError. A Reset with failing off clears LastError, and with no range
  // all five items are read.
  products_.FailAfter(0, kErrInvalidDataFile);  // the join's fetch fails
  EXPECT_EQ(view_.Next(), kViewError);
  EXPECT_EQ(view_.LastError(), kErrInvalidDataFile);
  EXPECT_EQ(view_.Next(), kViewError);
  products_.FailAfter(-1, 0);
  ASSERT_EQ(view_.Reset(), kErrNone);
  EXPECT_EQ(view_.LastError(), kErrNone);
  EXPECT_EQ(ReadAll().size(), 5u);  // no range: the whole file
}

// The limits and the start of the range in one pass deliver what ReadLimits
// then Reset deliver (records, joins, limits, and the buffers left at the
// end). A range within the read-ahead is read once, forward: no read of its
// first and last records for the limits; a longer one reads its first
// record once.
TEST_F(RecordViewTest, ResetWithLimitsMatchesReadLimitsThenReset) {
  view_.AddSortOrder("ITEM:BYORDER");
  view_.AddRange("ITEM:ORDERNO", VarRef::Long(&order_no_));
  view_.AddJoin(&products_, "PROD:BYCODE", {{"PROD:PRODCODE", items_.Field("ITEM:PRODCODE")}});
  const VarRef field = items_.Field("ITEM:PRODCODE");
  struct Pass {
    std::vector<std::string> rows;
    std::string first, last;
    std::vector<uint8_t> items, products;
    int reads;
  };
  // Each pass counts the reads it causes on both tables and copies both record buffers at the end.
  // This lets the two ways be compared on records, limits, buffer contents left behind and cost.
  auto pass = [&](bool combined) {
    Pass p;
    HeldValue first, last;
    const int reads = items_.Reads() + products_.Reads();
    if (combined) {
      EXPECT_EQ(view_.ResetWithLimits(field, &first, &last), kErrNone);
    } else {
      EXPECT_EQ(view_.ReadLimits(field, &first, &last), kErrNone);
      EXPECT_EQ(view_.Reset(), kErrNone);
    }
    p.first = first.Ref().GetText();
    p.last = last.Ref().GetText();
    p.rows = ReadAll();
    EXPECT_EQ(last_, kViewEnd);
    p.items.assign(items_.Buffer(), items_.Buffer() + items_.Layout().RecordSize());
    p.products.assign(products_.Buffer(), products_.Buffer() + products_.Layout().RecordSize());
    p.reads = items_.Reads() + products_.Reads() - reads;
    return p;
  };
  struct Case {
    int32_t order;
    size_t rows;
  };
  // Several records, none (between orders, and past the last), one at the
  // start and one at the end of the file.
  for (const int read_ahead : {16, 3, 2, 0}) {
    view_.SetReadAhead(read_ahead);
    for (const Case& c : {Case{7, 3}, Case{6, 0}, Case{10, 0}, Case{5, 1}, Case{9, 1}}) {
      order_no_ = c.order;
      const Pass two = pass(false);
      const Pass one = pass(true);
      const std::string at = "order " + std::to_string(c.order) + ", read-ahead " + std::to_string(read_ahead);
      EXPECT_EQ(one.rows, two.rows) << at;
      EXPECT_EQ(one.rows.size(), c.rows) << at;
      EXPECT_EQ(one.first, two.first) << at;
      EXPECT_EQ(one.last, two.last) << at;
      EXPECT_EQ(one.items, two.items) << at;
      EXPECT_EQ(one.products, two.products) << at;
      // Worked numbers: an empty range saves exactly one read. Order 7 (3 rows) with read-ahead 16
      // fits, so it saves the 2 records and 2 joins. Order 7 with read-ahead 2 does not fit, so
      // one pass costs -2 + 4 + 1 = 3 reads more. Order 5 with read-ahead 0 costs -2 + 0 + 1 = 1
      // read fewer.
      if (c.rows == 0) {
        EXPECT_EQ(one.reads, two.reads - 1) << at << ": one read finds the range empty";
      } else if (c.rows <= static_cast<size_t>(read_ahead)) {
        EXPECT_EQ(one.reads, two.reads - 4) << at << ": first and last records and their joins";
      } else {
        EXPECT_EQ(one.reads, two.reads - 2 + 2 * read_ahead + 1) << at << ": the read-ahead, then backwards";
      }
    }
  }

  // A failing read is the limits' error, as from ReadLimits.
  order_no_ = 7;
  // With the first items read failing, ResetWithLimits returns that error, and the view stays
  // failed for Next.
  items_.FailAfter(0, kErrInvalidDataFile);
  HeldValue first, last;
  EXPECT_EQ(view_.ResetWithLimits(field, &first, &last), kErrInvalidDataFile);
  EXPECT_EQ(view_.Next(), kViewError);
}

}  // namespace
}  // namespace platform
