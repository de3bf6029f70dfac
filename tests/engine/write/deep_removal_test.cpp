// Removal from deep trees through the operation entry: EMPTY of an
// ITEMS-shaped table (LONG unique key, 12-character duplicate text key) of
// thousands of records, and single DELETEs spread over a deep file. Every
// page emptied on the way frees a slot, which moves the last page of its
// block, possibly one on the path the removal is still working on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "engine/entry/entry.h"
#include "engine/read/file_check.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;

std::string NameOf(std::mt19937& rng) {
  static const char* words[] = {"apple", "pear", "plum", "fig", "kiwi", "lime", "mango", "peach"};
  return std::string(words[rng() % 8]) + std::to_string(rng() % 1000);
}

// Adds `count` records in shuffled id order, committed in stream batches
// (as an import does). The rows by record number.
std::map<std::uint32_t, Row> Fill(ItemsTable& t, int count, std::mt19937& rng) {
  std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), rng);
  std::map<std::uint32_t, Row> rows;
  EXPECT_EQ(t.Op(read::kOpStream), kOk);
  for (const std::int32_t id : ids) {
    const std::string name = NameOf(rng);
    t.Set(id, name);
    EXPECT_EQ(t.Op(read::kOpAdd), kOk) << "id " << id;
    rows[t.Pointer()] = Row{t.Pointer(), id, name};
  }
  EXPECT_EQ(t.Op(read::kOpFlush), kOk);
  return rows;
}

void ExpectSound(const std::string& path) {
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems.front());
  const auto problems = TreeProblems(path);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

struct EmptyCase {
  int records;
  std::uint32_t seed;  // the insertion order decides which pages end up last in their blocks
};
void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.records << " records, seed " << c.seed; }

// 40,000 records take long under the sanitizers: the reliability runs only.
std::vector<EmptyCase> EmptyCases() {
  std::vector<EmptyCase> cases{{2000, 1}, {10000, 2}, {10000, 6}};
  if (Scale() > 1) cases.insert(cases.end(), {{40000, 1}, {40000, 3}});
  return cases;
}

class DeepEmpty : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(DeepEmpty, EmptiesAnItemsShapedTable) {
  TempDir dir;
  const std::string path = dir.File("items.rvk");
  ItemsTable t(path + "\\!ITEMS", false);
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  std::mt19937 rng(GetParam().seed);
  Fill(t, GetParam().records, rng);
  const int levels = ShapeOf(path).levels;
  ASSERT_EQ(t.Op(read::kOpEmpty), kOk) << "file error " << t.file.errors.file_error_code << " at " << levels
                                       << " levels";
  EXPECT_EQ(entry::Operation(read::kOpRecordsFile, t.file), 0);
  // The emptied table takes records again.
  t.Set(7, "again");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  const std::uint32_t again = t.Pointer();
  t.Close();
  ExpectSound(path);
  EXPECT_EQ(ReadInOrder(path + "\\!ITEMS", 1, false), (std::vector<Row>{Row{again, 7, "again"}}));
}

INSTANTIATE_TEST_SUITE_P(Records, DeepEmpty, ::testing::ValuesIn(EmptyCases()), [](const auto& info) {
  return std::to_string(info.param.records) + "_seed" + std::to_string(info.param.seed);
});

// DELETE of every record of a three-level file, in random order, one
// operation each; halfway the rest still reads in both key orders.
TEST(DeepDelete, EveryRecordOfADeepFile) {
  TempDir dir;
  const std::string path = dir.File("items.rvk");
  const std::string name = path + "\\!ITEMS";
  ItemsTable t(name, false);
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  std::mt19937 rng(11);
  std::map<std::uint32_t, Row> rows = Fill(t, 10000, rng);
  ASSERT_GE(ShapeOf(path).levels, 3);
  std::vector<std::uint32_t> order;
  for (const auto& [r, row] : rows) order.push_back(r);
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(t.Op(read::kOpGetFilePtr, order[i]), kOk);
    ASSERT_EQ(t.Op(read::kOpDelete), kOk) << "record " << order[i] << " after " << i << " deletes, file error "
                                          << t.file.errors.file_error_code;
    rows.erase(order[i]);
    if (i == order.size() / 2) {
      std::vector<Row> by_id;
      for (const auto& [r, row] : rows) by_id.push_back(row);
      std::sort(by_id.begin(), by_id.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
      EXPECT_EQ(ReadInOrder(name, 0, false), by_id);
      std::reverse(by_id.begin(), by_id.end());
      EXPECT_EQ(ReadInOrder(name, 0, true), by_id);
      ExpectSound(path);
    }
  }
  EXPECT_EQ(entry::Operation(read::kOpRecordsFile, t.file), 0);
  t.Close();
  ExpectSound(path);
}

}  // namespace
}  // namespace engine::write::testing
