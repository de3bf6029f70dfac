// The external sort: a tiny memory budget forces several spill runs into a
// temporary file; the merged order equals std::sort's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/write/external_sort.h"

namespace engine::write {
namespace {

std::vector<format::Bytes> SortAll(const std::vector<format::Bytes>& items, std::size_t limit, std::size_t* runs) {
  ExternalSort sort(items.front().size(), limit);
  for (const auto& i : items) EXPECT_TRUE(sort.Put(i.data()));
  EXPECT_TRUE(sort.Finish());
  std::vector<format::Bytes> out;
  while (const std::uint8_t* p = sort.Take()) out.emplace_back(p, p + items.front().size());
  *runs = sort.runs();
  return out;
}

TEST(ExternalSort, SpilledRunsMergeInOrder) {
  struct Case {
    std::size_t item_size, count, limit;
    bool spills;
  };
  // Items larger than a run reader's 500-byte buffer cross buffer edges.
  for (const Case c : {Case{8, 20000, 1000, true}, Case{8, 3000, kSortMemoryLimit, false}, Case{700, 400, 20000, true},
                       Case{12, 1, 10, false}}) {
    std::mt19937 rng(static_cast<unsigned>(c.count));
    std::vector<format::Bytes> items(c.count, format::Bytes(c.item_size));
    for (auto& i : items)
      for (auto& b : i) b = static_cast<std::uint8_t>(rng() % 4);  // many equal items
    std::size_t runs = 0;
    auto sorted = SortAll(items, c.limit, &runs);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(sorted, items) << c.item_size << " x " << c.count;
    if (c.spills) EXPECT_GT(runs, 3u);
    else EXPECT_EQ(runs, 0u);
  }
}

TEST(ExternalSort, SpillStreamMovesToAFileBeyondItsBuffer) {
  SpillStream s("");
  format::Bytes data(kSpillBufferSize * 3 + 17);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
  ASSERT_TRUE(s.Write(data.data(), 100));
  EXPECT_FALSE(s.in_file());
  ASSERT_TRUE(s.Write(data.data() + 100, data.size() - 100));
  ASSERT_TRUE(s.Flush());
  EXPECT_TRUE(s.in_file());
  format::Bytes back(data.size());
  ASSERT_TRUE(s.Read(0, back.data(), back.size()));
  EXPECT_EQ(back, data);
  EXPECT_FALSE(s.Read(1, back.data(), back.size()));
}

}  // namespace
}  // namespace engine::write
