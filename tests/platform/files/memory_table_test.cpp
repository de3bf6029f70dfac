/*
 * Tests the in-memory table, whose rows are filled through a field buffer and read through keys
 * made of components, each of which may be descending or ignore case. A cursor is positioned with
 * SetPrefix or SetPrefixEnd on a key and a count of fixed leading components taken from the
 * buffer, then moved with Next or Previous. Get fetches by a full key. FailAfter injects read
 * errors. The fixture builds the same two keys and five rows for every test.
 */
#include "platform/files/memory_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors/error_texts.h"
#include "platform/values/text.h"

namespace platform {
namespace {

class MemoryTableTest : public ::testing::Test {
 protected:
  MemoryTableTest()
      : table_("PEOPLE",
               RecordLayout{FieldOf("P:GROUP", ValueType::kLong), StringField("P:NAME", 8),
                            FieldOf("P:AGE", ValueType::kShort)}) {
    // Each component names a field, then optionally a descending flag and an ignore-case flag;
    // field names are matched without regard to case.
    by_group_name_ = table_.AddKey("P:BYGROUPNAME", {{"P:GROUP"}, {"p:name", false, true}});
    by_age_desc_ = table_.AddKey("P:BYAGE", {{"P:AGE", true}});
    Add(2, "bob", 30);
    Add(1, "Carl", 50);
    Add(2, "alice", 20);
    Add(1, "anna", 40);
    Add(2, "Bert", 30);
  }

  // AddRow copies the current field buffer in, so record order is the order of Add calls.
  void Add(int32_t group, const char* name, int16_t age) {
    table_.Field("P:GROUP").SetReal(group);
    table_.Field("P:NAME").SetText(name);
    table_.Field("P:AGE").SetReal(age);
    table_.AddRow();
  }

  std::string Name() { return std::string(Clip(table_.Field("P:NAME").GetText())); }

  // Every record from the cursor on, forwards or backwards.
  std::vector<std::string> Read(bool forwards = true) {
    std::vector<std::string> names;
    while ((forwards ? table_.Next() : table_.Previous()) == kErrNone) names.push_back(Name());
    return names;
  }

  MemoryTable table_;
  int by_group_name_ = -1;
  int by_age_desc_ = -1;
};

TEST_F(MemoryTableTest, ReadsInKeyOrderWithDirectionCaseAndTies) {
  ASSERT_EQ(table_.FindKey("p:bygroupname"), by_group_name_);
  EXPECT_EQ(table_.FindKey("P:NOSUCH"), -1);
  EXPECT_EQ(table_.AddKey("BAD", {{"P:NOSUCH"}}), -1);

  ASSERT_EQ(table_.SetPrefix(by_group_name_, 0), kErrNone);
  // Group 1 comes before group 2, and names compare ignoring case, so anna precedes Carl and
  // alice, Bert and bob follow in that order.
  EXPECT_EQ(Read(), (std::vector<std::string>{"anna", "Carl", "alice", "Bert", "bob"}));
  ASSERT_EQ(table_.SetPrefixEnd(by_group_name_, 0), kErrNone);
  EXPECT_EQ(Read(false), (std::vector<std::string>{"bob", "Bert", "alice", "Carl", "anna"}));
  // Descending ages; the two of 30 in record order.
  ASSERT_EQ(table_.SetPrefix(by_age_desc_, 0), kErrNone);
  // bob and Bert both have age 30 and keep record order, bob having been added first.
  EXPECT_EQ(Read(), (std::vector<std::string>{"Carl", "anna", "bob", "Bert", "alice"}));
  ASSERT_EQ(table_.SetPrefix(kRecordOrder, 0), kErrNone);
  EXPECT_EQ(Read(), (std::vector<std::string>{"bob", "Carl", "alice", "anna", "Bert"}));
}

TEST_F(MemoryTableTest, PrefixPositionsAndGet) {
  table_.Field("P:GROUP").SetReal(2);
  // One fixed component takes group 2 from the buffer, so the first record is the lowest name in
  // that group.
  ASSERT_EQ(table_.SetPrefix(by_group_name_, 1), kErrNone);
  EXPECT_EQ(table_.Next(), kErrNone);
  EXPECT_EQ(Name(), "alice");
  table_.Field("P:GROUP").SetReal(1);
  // From the end of group 1, Previous yields its last name.
  ASSERT_EQ(table_.SetPrefixEnd(by_group_name_, 1), kErrNone);
  EXPECT_EQ(table_.Previous(), kErrNone);
  EXPECT_EQ(Name(), "Carl");
  // Record order has no components to fix, and key 7 does not exist; both are refused.
  EXPECT_EQ(table_.SetPrefix(kRecordOrder, 1), kErrInvalidIndexString);
  EXPECT_EQ(table_.SetPrefix(7, 0), kErrInvalidIndexString);

  table_.Field("P:GROUP").SetReal(2);
  table_.Field("P:NAME").SetText("BOB");  // the name component ignores case
  // A full key lookup matches BOB to bob because that component ignores case.
  ASSERT_EQ(table_.Get(by_group_name_), kErrNone);
  EXPECT_EQ(table_.Field("P:AGE").GetReal(), 30);
  table_.Field("P:GROUP").SetReal(3);
  EXPECT_EQ(table_.Get(by_group_name_), kErrRecordNotFound);
}

TEST_F(MemoryTableTest, InjectedFaultFailsEveryLaterRead) {
  table_.SetPrefix(kRecordOrder, 0);
  // Two reads succeed, then every read fails, Get included, until FailAfter(-1, 0) removes the
  // fault and the cursor carries on.
  table_.FailAfter(2, kErrFileSystemError);
  EXPECT_EQ(table_.Next(), kErrNone);
  EXPECT_EQ(table_.Next(), kErrNone);
  EXPECT_EQ(table_.Next(), kErrFileSystemError);
  EXPECT_EQ(table_.Get(by_group_name_), kErrFileSystemError);
  table_.FailAfter(-1, 0);
  EXPECT_EQ(table_.Next(), kErrNone);
}

TEST_F(MemoryTableTest, RowsAddedAfterPositioningAreSortedInByTheNextPositioning) {
  table_.SetPrefix(by_age_desc_, 0);
  ASSERT_EQ(table_.Next(), kErrNone);
  Add(9, "zed", 99);
  std::vector<std::string> rest = Read();
  // After one of the five rows is read, the four left come from the order fixed at positioning, so
  // zed is not among them.
  EXPECT_EQ(rest.size(), 4u) << "the running order is kept";
  table_.SetPrefix(by_age_desc_, 0);
  ASSERT_EQ(table_.Next(), kErrNone);
  // Positioning again sorts zed in, and at age 99 it comes first.
  EXPECT_EQ(Name(), "zed");
}

// A component that ignores case orders and matches as an engine key of the
// platform's collation does: accented letters fold to their upper-case form
// (Windows-1252 "\xE9" to "\xC9") and sort right after the plain letter.
TEST_F(MemoryTableTest, AccentedNamesIgnoringCaseFollowTheCollation) {
  for (const char* name : {"zed", "\xE9mile", "Emile", "abc", "\xC6r\xF8", "\xC9MILE", "\xE6R\xD8", "Zoe"})
    Add(3, name, 1);
  table_.Field("P:GROUP").SetReal(3);
  ASSERT_EQ(table_.SetPrefix(by_group_name_, 1), kErrNone);
  std::vector<std::string> names;
  while (table_.Next() == kErrNone && table_.Field("P:GROUP").GetReal() == 3) names.push_back(Name());
  // Plain letters come before their accented forms, so Emile precedes the two accented spellings,
  // which tie and keep record order; the two spellings of the Ae name also tie in record order.
  EXPECT_EQ(names, (std::vector<std::string>{"abc", "\xC6r\xF8", "\xE6R\xD8", "Emile", "\xE9mile", "\xC9MILE",
                                             "zed", "Zoe"}));
  char a[8], b[8];
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"\xE9mile", "\xC9MILE", true}, {"\xC6r\xF8", "\xE6R\xD8  ", true}, {"\xE9mile", "Emile", false}};
  for (const auto& c : cases) {
    VarRef::String(a, sizeof a).SetText(c.a);
    VarRef::String(b, sizeof b).SetText(c.b);
    // Compares component 1 of the key, the case-ignoring name, using the key's own rules.
    EXPECT_EQ(table_.SameComponent(by_group_name_, 1, VarRef::String(a, sizeof a), VarRef::String(b, sizeof b)),
              c.same)
        << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace platform
