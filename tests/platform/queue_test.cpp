/*
 * Tests Queue, a list of fixed-size records described by a RecordLayout. Values are written into
 * one record buffer through Field references, and Append, Put and InsertOrdered copy that buffer
 * into the list. Get copies an entry back into the buffer, and positions run from 1 to Count.
 * FieldPairs is also tested, copying values between pairs of references in either direction with
 * type conversion.
 */
#include "platform/queue/queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/queue/field_pairs.h"

namespace platform {
namespace {

// A long takes 4 bytes, the string 10 and the decimal of 7 digits 4, so the offsets are 0, 4 and
// 14.
RecordLayout ItemLayout() {
  return RecordLayout{FieldOf("INDEX", ValueType::kLong), StringField("PROD:DESCRIPTION", 10),
                      DecimalField("ITEM:PRICE", 7, 2)};
}

class QueueTest : public ::testing::Test {
 protected:
  Queue q_{ItemLayout()};

  // Fields are reached by index or by name, and the name lookup ignores case. SetText on the
  // decimal parses the text.
  void Add(int index, const char* desc, const char* price) {
    q_.Field(0).SetReal(index);
    q_.Field("prod:description").SetText(desc);
    q_.Field(2).SetText(price);
    ASSERT_EQ(q_.Append(), kQueueOk);
  }
  std::string DescAt(int pos) {
    EXPECT_EQ(q_.Get(pos), kQueueOk);
    return std::string(Clip(q_.Field(1).GetText()));
  }
  // Strips trailing blanks from a fixed-width string. An all-blank string gives npos + 1 = 0,
  // which yields empty text.
  static std::string_view Clip(std::string_view s) {
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(QueueTest, LayoutOffsets) {
  const RecordLayout& l = q_.Layout();
  EXPECT_EQ(l.RecordSize(), 4u + 10u + 4u);
  EXPECT_EQ(l.Field(2).offset, 14u);
  // Find trims blanks and ignores case but needs the whole name, so the bare suffix gives −1.
  EXPECT_EQ(l.Find("  Item:Price "), 2);
  EXPECT_EQ(l.Find("PRICE"), -1);
  // An unknown name yields an unbound reference rather than an error.
  EXPECT_FALSE(q_.Field("nope").IsBound());
}

TEST_F(QueueTest, AppendGetPutDelete) {
  Add(1, "b", "1.00");
  Add(2, "a", "2.00");
  EXPECT_EQ(q_.Count(), 2);
  EXPECT_EQ(DescAt(1), "b");
  q_.Field(1).SetText("c");
  ASSERT_EQ(q_.Put(1), kQueueOk);
  // Clearing the buffer before Get shows that Put stored the change in the entry, not only in the
  // buffer.
  q_.ClearBuffer();
  EXPECT_EQ(DescAt(1), "c");
  EXPECT_EQ(q_.Field(2).GetText(), "1.00");
  // Valid positions are 1 to Count, so both 0 and Count + 1 are rejected.
  EXPECT_EQ(q_.Get(0), kQueueEntryNotFound);
  EXPECT_EQ(q_.Get(3), kQueueEntryNotFound);
  EXPECT_EQ(q_.Put(3), kQueueEntryNotFound);
  ASSERT_EQ(q_.Delete(1), kQueueOk);
  // Deleting entry 1 moves the next entry down into its place.
  EXPECT_EQ(DescAt(1), "a");
  q_.Free();
  EXPECT_EQ(q_.Count(), 0);
  EXPECT_EQ(q_.Delete(1), kQueueEntryNotFound);
}

TEST_F(QueueTest, OrderedInsertAscendingDescendingAndStable) {
  // Keys are separated by commas, and '+' means ascending and '-' descending. Blanks and the case
  // of names are ignored.
  const char* order = " + prod:Description , -ITEM:PRICE";
  struct Row {
    int index;
    const char* desc;
    const char* price;
  };
  for (Row r : {Row{1, "pear", "1.00"}, Row{2, "apple", "1.00"}, Row{3, "pear", "3.00"}, Row{4, "apple", "1.00"},
                Row{5, "fig", "0.50"}}) {
    q_.Field(0).SetReal(r.index);
    q_.Field(1).SetText(r.desc);
    q_.Field(2).SetText(r.price);
    ASSERT_EQ(q_.InsertOrdered(order), kQueueOk);
  }
  std::vector<int> got;
  for (int i = 1; i <= q_.Count(); ++i) {
    q_.Get(i);
    got.push_back(static_cast<int>(q_.Field(0).GetReal()));
  }
  // Equal rows (2 and 4) keep their order of insertion.
  EXPECT_EQ(got, (std::vector<int>{2, 4, 5, 3, 1}));
}

TEST_F(QueueTest, NumbersOrderNumerically) {
  // Decimals sort by value. Compared as text, "10.00" would come before "9.00".
  for (const char* p : {"10.00", "9.00", "100.00", "-1.00"}) Add(0, "x", p);
  ASSERT_EQ(q_.Sort("ITEM:PRICE"), kQueueOk);
  std::vector<std::string> got;
  for (int i = 1; i <= q_.Count(); ++i) {
    q_.Get(i);
    got.push_back(q_.Field(2).GetText());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"-1.00", "9.00", "10.00", "100.00"}));
}

TEST_F(QueueTest, BadOrderTextsAreRefusedAndChangeNothing) {
  Add(1, "a", "1");
  // Order texts that are refused: empty or blank, a trailing comma, a sign with no name, an
  // unknown field, and an empty key between commas.
  for (const char* bad : {"", "  ", "PROD:DESCRIPTION,", "+", "NOSUCH", "INDEX,+NOSUCH", "PROD:DESCRIPTION,,INDEX"}) {
    EXPECT_EQ(q_.InsertOrdered(bad), kQueueBadOrder) << bad;
    EXPECT_EQ(q_.Sort(bad), kQueueBadOrder) << bad;
  }
  EXPECT_EQ(q_.Count(), 1);
}

TEST(QueueBuffer, BoundToCallersBuffer) {
  RecordLayout layout{FieldOf("A", ValueType::kShort), FieldOf("B", ValueType::kLong)};
  uint8_t buffer[6] = {};
  // The caller's array is the record buffer, so Get writes straight into it. The long sits after
  // the 2-byte short, at offset 2.
  Queue q(layout, buffer);
  q.Field("b").SetReal(77);
  q.Append();
  q.Field("b").SetReal(0);
  q.Get(1);
  EXPECT_EQ(VarRef::At(ValueType::kLong, buffer + 2, 0).GetReal(), 77.0);
}

// The buffer is cleared as Clear on each of its fields would clear it: every
// type, a decimal of even digits, and a field of no type (left alone).
TEST(QueueBuffer, ClearBufferClearsEachFieldAsClearDoes) {
  FieldDef untyped;
  untyped.name = "SPARE";
  untyped.size = 3;
  const RecordLayout layout{FieldOf("B", ValueType::kByte),     FieldOf("S", ValueType::kShort),
                            FieldOf("US", ValueType::kUshort),  FieldOf("L", ValueType::kLong),
                            FieldOf("UL", ValueType::kUlong),   FieldOf("R", ValueType::kReal),
                            StringField("T", 7),                DecimalField("D", 7, 2),
                            DecimalField("E", 4, 0),            untyped};
  for (const bool with_untyped : {false, true}) {
    RecordLayout used;
    // Builds the layout once without the untyped trailing field and once with it.
    for (int i = 0; i < layout.FieldCount() - (with_untyped ? 0 : 1); ++i) used.Add(layout.Field(i));
    std::vector<uint8_t> expected(used.RecordSize(), 0xAB);
    // The expected bytes come from running each field's own Clear over a copy filled with 0xAB.
    for (int i = 0; i < used.FieldCount(); ++i) used.RefAt(expected.data(), i).Clear();
    Queue q(used);
    std::memset(q.Buffer(), 0xAB, used.RecordSize());
    q.ClearBuffer();
    EXPECT_EQ(std::vector<uint8_t>(q.Buffer(), q.Buffer() + used.RecordSize()), expected) << with_untyped;
    // A string clears to blanks, and a decimal clears to zero shown with its two places.
    EXPECT_EQ(q.Field("T").GetText(), "       ");
    EXPECT_EQ(q.Field("D").GetText(), "0.00");
  }
}

TEST(FieldPairsTest, CopiesBothWaysConvertingTypes) {
  int32_t cache_qty = 0;
  int16_t record_qty = 12;
  char cache_desc[4];
  char record_desc[8];
  VarRef::String(record_desc, 8).SetText("Bolt");
  FieldPairs pairs;
  pairs.Init();
  pairs.AddPair(VarRef::Long(&cache_qty), VarRef::Short(&record_qty));
  pairs.AddPair(VarRef::String(cache_desc, 4), VarRef::String(record_desc, 8));
  // Record to cache: the short widens to a long, and "Bolt" fits the 4-byte string exactly.
  pairs.AssignRightToLeft();
  EXPECT_EQ(cache_qty, 12);
  EXPECT_EQ(std::string(cache_desc, 4), "Bolt");
  // Equal compares every pair after conversion, so changing one side breaks equality.
  EXPECT_TRUE(pairs.Equal());
  cache_qty = 3;
  EXPECT_FALSE(pairs.Equal());
  pairs.AssignLeftToRight();
  EXPECT_EQ(record_qty, 3);
  pairs.Kill();
  EXPECT_TRUE(pairs.LIST.empty());
}

}  // namespace
}  // namespace platform
