// The external sort: a tiny memory budget forces several spill runs into a
// temporary file; the merged order equals std::sort's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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

// A spill that cannot be written is not an end of the items: the sort
// keeps the system's error and gives nothing more.
TEST(ExternalSort, ASpillThatFailsIsReportedNotTakenAsTheEnd) {
  ExternalSort sort(8, 100, "/nonexistent-folder-of-the-sort");
  format::Bytes item(8, 1);
  bool ok = true;
  for (int i = 0; i < 5000; ++i) ok = sort.Put(item.data()) && ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(sort.error(), ENOENT);
  EXPECT_FALSE(sort.Finish());
  EXPECT_EQ(sort.Take(), nullptr);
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

// Items are compared through their first 16 bytes as numbers and runs may
// be left unsorted when they arrive in order or sorted by groups of their
// first two bytes: every item size around those word edges and every input
// shape must still give the byte order of std::sort, in memory and spilled.
TEST(ExternalSort, EveryItemSizeAndInputShapeGivesByteOrder) {
  enum Shape { kRandom, kAscending, kDescending, kGroupedAscending };
  for (const std::size_t size : {5u, 8u, 9u, 14u, 15u, 16u, 17u, 23u}) {
    for (const Shape shape : {kRandom, kAscending, kDescending, kGroupedAscending}) {
      std::mt19937 rng(static_cast<unsigned>(size * 10 + shape));
      const std::size_t count = 1200;
      std::vector<format::Bytes> items(count, format::Bytes(size));
      for (std::size_t i = 0; i < count; ++i) {
        format::Bytes& item = items[i];
        // Full byte range, so that bytes above 0x7f must sort high.
        for (auto& b : item) b = static_cast<std::uint8_t>(rng());
        const std::uint32_t rank = shape == kDescending ? static_cast<std::uint32_t>(count - i) : static_cast<std::uint32_t>(i);
        switch (shape) {
          case kRandom:
            break;
          case kAscending:
          case kDescending:
            // The rank in the item's last bytes and equal bytes before it, so
            // that the order is decided past the first word (spilled, the
            // ascending runs do not overlap).
            std::fill(item.begin(), item.end(), 0x9c);
            for (std::size_t b = 0; b < 4 && b < size; ++b) item[size - 1 - b] = static_cast<std::uint8_t>(rank >> (8 * b));
            break;
          case kGroupedAscending:
            // Few leading values, ascending within each (a key led by a
            // field of few values over records added in order).
            item[0] = static_cast<std::uint8_t>(0xf0 + rng() % 3);
            item[1] = static_cast<std::uint8_t>(rng() % 2 ? 0x01 : 0xfe);
            for (std::size_t b = 0; b < 4 && b + 2 < size; ++b) item[size - 1 - b] = static_cast<std::uint8_t>(rank >> (8 * b));
            break;
        }
      }
      for (const std::size_t limit : {kSortMemoryLimit, 40 * size}) {
        std::size_t runs = 0;
        const auto sorted = SortAll(items, limit, &runs);
        auto expected = items;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << "size " << size << " shape " << shape << " limit " << limit;
        EXPECT_EQ(runs > 0, limit != kSortMemoryLimit);
      }
    }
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
