// The state flags word as the operation check uses it: the transaction bit
// keeps CLOSE out (56) until the transaction ends, also when it ends
// through another table; LOCKfile makes a fully shared table exclusive
// enough for EMPTY and BUILDfile until UNLOCK; a table destroyed inside a
// transaction leaves it without harm to the COMMIT.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/read/codes.h"
#include "engine/write/transaction.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write {
namespace {

using namespace testing;

std::vector<std::int32_t> Ids(const std::string& name) {
  std::vector<std::int32_t> ids;
  for (const Row& r : ReadInOrder(name, 0, false)) ids.push_back(r.id);
  return ids;
}

class StateFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string* name : {&a_, &b_}) {
      ItemsTable t(*name, false);
      ASSERT_EQ(t.Op(read::kOpCreate), 0);
    }
  }
  void TearDown() override { Rollback(); }

  TempDir dir_;
  std::string a_ = dir_.File("a.rvk") + "\\!ITEMS";
  std::string b_ = dir_.File("b.rvk") + "\\!ITEMS";
};

TEST_F(StateFlags, CloseInsideATransactionIsRefusedAndTheCommitKeepsTheChange) {
  ItemsTable t(a_, false);
  ASSERT_EQ(t.Open(read::kAccessReadWrite | read::kDenyNone), 0);
  ASSERT_EQ(t.Op(read::kOpLogout), 0);
  EXPECT_NE(t.file.state_flags & read::kStateTransaction, 0u);
  t.Set(7, "seven");
  ASSERT_EQ(t.Op(read::kOpAdd), 0);
  EXPECT_EQ(t.Op(read::kOpClose), read::kErrInTransaction);
  EXPECT_NE(t.file.state_flags & read::kStateOpen, 0u);
  EXPECT_EQ(t.Op(read::kOpCommit), 0);
  EXPECT_EQ(t.file.state_flags & read::kStateTransaction, 0u);
  EXPECT_EQ(t.Op(read::kOpClose), 0);
  EXPECT_EQ(Ids(a_), std::vector<std::int32_t>{7});
}

TEST_F(StateFlags, ATransactionEndedThroughAnotherTableLetsEveryTableClose) {
  ItemsTable a(a_, false), b(b_, false);
  ASSERT_EQ(a.Open(read::kAccessReadWrite | read::kDenyNone), 0);
  ASSERT_EQ(b.Open(read::kAccessReadWrite | read::kDenyNone), 0);
  ASSERT_EQ(a.Op(read::kOpLogout), 0);
  ASSERT_EQ(b.Op(read::kOpLogout), 0);
  a.Set(1, "one");
  b.Set(2, "two");
  ASSERT_EQ(a.Op(read::kOpAdd), 0);
  ASSERT_EQ(b.Op(read::kOpAdd), 0);
  EXPECT_EQ(b.Op(read::kOpClose), read::kErrInTransaction);
  ASSERT_EQ(a.Op(read::kOpCommit), 0);
  EXPECT_EQ(b.Op(read::kOpClose), 0);
  EXPECT_EQ(a.Op(read::kOpClose), 0);
  EXPECT_EQ(Ids(a_), std::vector<std::int32_t>{1});
  EXPECT_EQ(Ids(b_), std::vector<std::int32_t>{2});
}

// The last table of a file destroyed inside a transaction takes the file
// out of it (its changes are dropped); the commit of the rest goes on.
TEST_F(StateFlags, ATableDestroyedInsideATransactionLeavesItSafely) {
  ItemsTable a(a_, false);
  ASSERT_EQ(a.Open(read::kAccessReadWrite | read::kDenyNone), 0);
  ASSERT_EQ(a.Op(read::kOpLogout), 0);
  a.Set(1, "one");
  ASSERT_EQ(a.Op(read::kOpAdd), 0);
  {
    ItemsTable b(b_, false);
    ASSERT_EQ(b.Open(read::kAccessReadWrite | read::kDenyNone), 0);
    ASSERT_EQ(b.Op(read::kOpLogout), 0);
    b.Set(2, "two");
    ASSERT_EQ(b.Op(read::kOpAdd), 0);
    ASSERT_EQ(b.Op(read::kOpDestroy), 0);
  }
  EXPECT_EQ(EnrolledFiles(), 1u);
  EXPECT_EQ(a.Op(read::kOpCommit), 0);
  a.Close();
  EXPECT_EQ(Ids(a_), std::vector<std::int32_t>{1});
  EXPECT_EQ(Ids(b_), std::vector<std::int32_t>{});
}

// EMPTY and BUILDfile need exclusive use: a deny-write open, or LOCKfile on
// a shared one until UNLOCK.
TEST_F(StateFlags, LockFileMakesASharedTableExclusiveUntilUnlock) {
  ItemsTable t(a_, false);
  ASSERT_EQ(t.Open(read::kAccessReadWrite | read::kDenyNone), 0);
  for (std::int32_t id : {1, 2, 3}) {
    t.Set(id, "n" + std::to_string(id));
    ASSERT_EQ(t.Op(read::kOpAdd), 0);
  }
  EXPECT_EQ(t.Op(read::kOpBuildFile), read::kErrExclusive);
  EXPECT_EQ(t.Op(read::kOpEmpty), read::kErrExclusive);
  ASSERT_EQ(t.Op(read::kOpLockFile), 0);
  EXPECT_EQ(t.file.state_flags & (read::kStateLocked | read::kStateExclusive),
            read::kStateLocked | read::kStateExclusive);
  EXPECT_EQ(t.Op(read::kOpBuildFile), 0);
  EXPECT_EQ(t.Op(read::kOpEmpty), 0);
  EXPECT_EQ(Ids(a_), std::vector<std::int32_t>{});
  ASSERT_EQ(t.Op(read::kOpUnlock), 0);
  EXPECT_EQ(t.file.state_flags & (read::kStateLocked | read::kStateExclusive), 0u);
  EXPECT_EQ(t.Op(read::kOpEmpty), read::kErrExclusive);
  t.Close();
  // A deny-write open stays exclusive after an UNLOCK.
  ASSERT_EQ(t.Open(read::kAccessReadWrite | read::kDenyWrite), 0);
  ASSERT_EQ(t.Op(read::kOpLockFile), 0);
  ASSERT_EQ(t.Op(read::kOpUnlock), 0);
  EXPECT_EQ(t.Op(read::kOpEmpty), 0);
}

}  // namespace
}  // namespace engine::write
