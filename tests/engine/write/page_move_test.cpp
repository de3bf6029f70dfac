// Pages moved at commit without being cached keep their stored bytes
// instead of being decoded and coded again. The same random writes run on
// two copies of a file, one with that copying off: after every commit both
// files hold the same bytes (plain and enciphered), the entries of the
// model, and a sound tree.
#include <gtest/gtest.h>

#include <random>

#include "engine/format/entry_kinds.h"
#include "engine/write/commit.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using format::Entry;

class PageMoves : public ::testing::TestWithParam<std::string> {};

TEST_P(PageMoves, CopiedPagesMatchRecodedPages) {
  const std::string password = GetParam();
  TempDir dir;
  const std::string copied = dir.File("copied.rvk");
  const std::string recoded = dir.File("recoded.rvk");
  // Records with runs of random lengths compress differently, so pages of
  // many unit sizes sit in many blocks and a page that changes size pushes the pages
  // of the blocks above it (most of them not cached in a fresh session).
  const TableFile seed = BuildTextTable(150, 600, 5, password);
  WriteFile(copied, seed.image);
  WriteFile(recoded, seed.image);
  EntryMap model = ReadAllEntries(copied, password);
  std::vector<std::uint32_t> live = seed.records;
  std::uint32_t next_record = 100000;
  std::mt19937 random(17);
  const Bytes counter_key = format::CounterKey(seed.table, format::kKindData);
  std::uint64_t pages_copied = 0;

  for (int round = 0; round < 10 * Scale(); ++round) {
    // One round's changes, the same for both files.
    std::vector<Entry> adds;
    std::vector<Bytes> removes;
    const int ops = 10 + static_cast<int>(random() % 60);
    for (int i = 0; i < ops; ++i) {
      if (live.size() < 100 || random() % 100 < 55) {
        Entry e;
        ASSERT_TRUE(format::Ok(format::MakeDataEntry(seed.table, next_record, MakeImage(150, random()), &e)));
        live.push_back(next_record++);
        model[Bytes(e.key().begin(), e.key().end())] = e;
        adds.push_back(std::move(e));
      } else {
        const std::size_t at = random() % live.size();
        removes.push_back(format::DataKey(seed.table, live[at]));
        model.erase(removes.back());
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    const Entry counter =
        format::MakeCounterEntry(seed.table, format::kKindData, static_cast<std::uint32_t>(live.size()), 0);
    model[counter_key] = counter;
    for (const std::string& path : {copied, recoded}) {
      // A fresh session per round: the cache starts empty.
      Session s(path, true, read::ShareClass::kExclusive, password);
      FileWriteState& state = WriteStateOf(s.ctx());
      state.copy_moved_pages = path == copied;
      ASSERT_EQ(s.Write([&](read::FileContext& c) {
        for (const Entry& e : adds) Insert(c, e);
        for (const Bytes& k : removes) Remove(c, k);
        Remove(c, counter_key);
        Insert(c, counter);
      }), 0) << "round " << round;
      if (path == copied) pages_copied += state.pages_copied;
      else EXPECT_EQ(state.pages_copied, 0u);
    }
    ASSERT_EQ(ReadFile(copied), ReadFile(recoded)) << "round " << round;
    ASSERT_EQ(ReadAllEntries(copied, password), model) << "round " << round;
    if (password.empty()) {
      const auto problems = TreeProblems(copied);
      ASSERT_TRUE(problems.empty()) << "round " << round << ": " << problems.front();
    }
  }
  EXPECT_GT(pages_copied, 0u) << "no page was moved uncached: the workload misses the copying";
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, PageMoves, ::testing::Values(std::string(), std::string("Sesame")),
                         [](const auto& info) { return info.param.empty() ? "Plain" : "Enciphered"; });

}  // namespace
}  // namespace engine::write
