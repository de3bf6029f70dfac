// A key built by BUILDfile over appended records holds exactly the entries
// that ADD keeps up to date one record at a time: the same file contents,
// whatever order the values come in.
#include <gtest/gtest.h>

#include <random>

#include "engine/read/codes.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;

TEST(BuildEquivalence, BuiltKeysEqualKeysKeptByAdd) {
  struct Case {
    const char* name;
    int records;
    bool shuffled;
  };
  for (const Case k : {Case{"ascending", 2500, false}, Case{"shuffled", 2500, true}, Case{"one", 1, false}}) {
    TempDir dir;
    std::vector<std::int32_t> ids(static_cast<std::size_t>(k.records));
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i * 3 + 1);
    if (k.shuffled) std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
    auto fill = [&](const std::string& path, int op) {
      ItemsTable t(path + "\\!ITEMS", false);
      ASSERT_EQ(t.Op(read::kOpCreate), kOk);
      ASSERT_EQ(t.Open(), kOk);
      for (std::int32_t id : ids) {
        // Names repeat, so the duplicates key has runs of equal values.
        t.Set(id, "n" + std::to_string(id % 37));
        ASSERT_EQ(t.Op(op), kOk) << k.name << " " << id;
      }
      if (op == read::kOpAppend) {
        ASSERT_EQ(t.Op(read::kOpBuildFile), kOk) << k.name;
      }
      t.Close();
    };
    const std::string added = dir.File("added.rvk"), built = dir.File("built.rvk");
    fill(added, read::kOpAdd);
    fill(built, read::kOpAppend);
    const EntryMap a = ReadAllEntries(added), b = ReadAllEntries(built);
    EXPECT_EQ(a.size(), b.size()) << k.name;
    EXPECT_TRUE(a == b) << k.name;
    EXPECT_TRUE(TreeProblems(built).empty()) << k.name;
  }
}

}  // namespace
}  // namespace engine::write::testing
