// The page cache's eviction bounds and cursors that outlive their pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/format/block_map.h"
#include "engine/format/page.h"
#include "engine/read/page_cache.h"
#include "engine/read/table_reader.h"
#include "engine/read/table_state.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;

TEST(PageCache, KeepsBetweenTwentyAndOneHundredCleanPages) {
  PageCache cache;
  for (PageNumber n = 0; n < 19; ++n) {
    cache.Evict();
    cache.Touch(cache.Lookup(n));
  }
  cache.Evict();
  EXPECT_EQ(cache.clean_count(), 19u) << "below 20 nothing is evicted";
  for (PageNumber n = 19; n < 400; ++n) {
    cache.Evict();
    CachedPage* p = cache.Lookup(n);
    cache.MarkLoaded(p);
    cache.Touch(p);
    EXPECT_LE(cache.clean_count(), 100u);
  }
  EXPECT_GE(cache.clean_count(), 20u);
  // Dirty pages are never evicted and do not count as clean.
  CachedPage* dirty = cache.Lookup(-1);
  cache.MarkDirty(dirty);
  for (PageNumber n = 400; n < 600; ++n) {
    cache.Evict();
    cache.Touch(cache.Lookup(n));
  }
  EXPECT_EQ(cache.Find(-1), dirty);
  EXPECT_EQ(cache.dirty_count(), 1u);
}

TEST(PageCache, PagesInConstantUseStayWhileOneUsePagesGo) {
  // As in tree searches: a root used for every access, leaves used once.
  PageCache cache;
  auto use = [&cache](PageNumber n) {
    cache.Evict();
    CachedPage* p = cache.Lookup(n);
    const bool loaded_now = !p->loaded;
    if (loaded_now) cache.MarkLoaded(p);
    cache.Touch(p);
    return loaded_now;
  };
  use(0);
  int root_reloads = 0;
  for (PageNumber leaf = 1; leaf < 500; ++leaf) {
    root_reloads += use(0) ? 1 : 0;
    use(leaf);
  }
  EXPECT_EQ(root_reloads, 0);
  EXPECT_GE(cache.clean_count(), 20u);
  EXPECT_LE(cache.clean_count(), 100u);
  EXPECT_EQ(cache.Find(1), nullptr) << "the oldest one-use page is gone";
}

// Lookups answer the page of exactly that number through drops, renumbering
// and clearing, also for numbers that share a lookup slot (n, n + 128, new
// pages' negative numbers).
TEST(PageCache, FindAnswersThePageOfThatNumberAfterDropsAndRenumbering) {
  PageCache cache;
  const PageNumber numbers[] = {5, 5 + 128, 5 + 256, -123, 77};
  for (PageNumber n : numbers) EXPECT_EQ(cache.Lookup(n)->number, n);
  for (PageNumber n : numbers) {
    ASSERT_NE(cache.Find(n), nullptr);
    EXPECT_EQ(cache.Find(n)->number, n);
  }
  cache.Drop(cache.Find(5 + 128));
  EXPECT_EQ(cache.Find(5 + 128), nullptr);
  EXPECT_EQ(cache.Find(5)->number, 5);
  EXPECT_EQ(cache.Find(5 + 256)->number, 5 + 256);
  CachedPage* fresh = cache.Lookup(-123);
  cache.MarkDirty(fresh);
  cache.Renumber(fresh, 5 + 128);  // a new page placed in the file at commit
  EXPECT_EQ(cache.Find(-123), nullptr);
  EXPECT_EQ(cache.Find(5 + 128), fresh);
  cache.Drop(cache.Find(5));
  EXPECT_EQ(cache.Find(5), nullptr);
  EXPECT_EQ(cache.Find(5 + 128), fresh);
  cache.Clear();
  for (PageNumber n : numbers) EXPECT_EQ(cache.Find(n), nullptr);
  EXPECT_EQ(cache.Lookup(77)->number, 77);
}

// A page looked up after others were dropped (clean and dirty, loaded,
// used, with a fence) starts as a new page would, whatever object it is.
TEST(PageCache, APageLookedUpAfterDropsStartsNew) {
  PageCache cache;
  std::uint64_t generations = 0;
  for (PageNumber n = 1; n <= 12; ++n) {
    CachedPage* p = cache.Lookup(n);
    cache.MarkLoaded(p);
    cache.Touch(p);
    p->level = 2;
    p->size_estimate = 900;
    p->packed = true;
    p->block.slots.resize(3);
    p->block.block.assign(40, 0xAB);
    p->entries.resize(2);
    p->fence_known = true;
    p->fence = {1, 2, 3};
    if (n % 3 == 0) cache.MarkDirty(p);
    generations = std::max(generations, p->generation);
  }
  for (PageNumber n = 1; n <= 12; ++n) cache.Drop(cache.Find(n));
  EXPECT_EQ(cache.clean_count(), 0u);
  EXPECT_EQ(cache.dirty_count(), 0u);
  for (PageNumber n = 100; n < 112; ++n) {
    SCOPED_TRACE(n);
    CachedPage* p = cache.Lookup(n);
    EXPECT_EQ(p->number, n);
    EXPECT_FALSE(p->loaded);
    EXPECT_FALSE(p->dirty);
    EXPECT_FALSE(p->packed);
    EXPECT_FALSE(p->fence_known);
    EXPECT_TRUE(p->fence.empty());
    EXPECT_TRUE(p->entries.empty());
    EXPECT_EQ(p->block.size(), 0u);
    EXPECT_TRUE(p->block.block.empty());
    EXPECT_EQ(p->level, 0);
    EXPECT_EQ(p->size_estimate, 13u);
    EXPECT_EQ(p->uses, 0u);
    EXPECT_GT(p->generation, generations);
    EXPECT_EQ(cache.Find(n), p);
  }
  EXPECT_EQ(cache.clean_count(), 12u);
  // Every page is on the clean ring once: evicting down to the bound works.
  for (PageNumber n = 200; n < 400; ++n) {
    cache.Evict();
    cache.Touch(cache.Lookup(n));
  }
  EXPECT_LE(cache.clean_count(), 100u);
  for (PageNumber n = 100; n < 112; ++n) EXPECT_EQ(cache.Find(n), nullptr) << "long unused: evicted";
}

TEST(Cursor, ScansStayCompleteWhileOtherReadsEvictTheirPages) {
  TempDir dir;
  format::BulkOptions options;
  options.fill_target = 300;
  const CustomerFile f = MakeCustomerFile(dir, "big.rvk", 1500, options);
  TableReader scan(ReadHalfAlone()), other(ReadHalfAlone());
  ASSERT_EQ(scan.Open(f.path + "\\!CUSTOMER"), 0);
  ASSERT_EQ(other.Open(f.path + "\\!CUSTOMER"), 0);
  ASSERT_EQ(scan.file().state->file, other.file().state->file);
  std::mt19937 random(7);
  for (int order : {-1, 0, 1}) {
    scan.SetOrder(order);
    int count = 0;
    std::string previous;
    for (int e = scan.First(); e == 0; e = scan.Next()) {
      ++count;
      if (order == 1) {
        const std::string name = scan.Field("CUS:NAME").text;
        EXPECT_LE(previous, name);
        previous = name;
      }
      // Random reads elsewhere in the file push the scan's page out.
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(other.GetByPointer(f.record_numbers[random() % f.record_numbers.size()]), 0);
    }
    EXPECT_EQ(scan.error(), 33);
    EXPECT_EQ(count, 1500) << order;
  }
  EXPECT_LE(scan.file().state->file->cache().clean_count(), 100u);
}


// Searches keep pages packed in one block; AccessPage (the writer's and the
// file check's way in) hands out the same entries as a plain decode, and
// searches go on working across pages of both forms.
TEST(Cursor, PackedPagesUnpackToTheDecodedEntries) {
  TempDir dir;
  format::BulkOptions options;
  options.fill_target = 300;
  const CustomerFile f = MakeCustomerFile(dir, "packed.rvk", 600, options);
  const format::Bytes image = ReadFile(f.path);
  TableReader scan(ReadHalfAlone());
  ASSERT_EQ(scan.Open(f.path + "\\!CUSTOMER"), 0);
  scan.SetOrder(0);
  ASSERT_EQ(scan.First(), 0);
  FileContext& c = *scan.file().state->file;
  ASSERT_EQ(c.ValidateHeader(), 0);
  std::vector<PageNumber> pages{static_cast<PageNumber>(c.header().root_page)};
  for (std::size_t at = 0; at < pages.size() && pages.size() < 6; ++at) {
    const auto number = static_cast<std::uint32_t>(pages[at]);
    int units = 0;
    ASSERT_TRUE(format::Ok(format::LocatePage(c.header(), number, &units)));
    format::DecodedPage decoded;
    const format::ByteView stored(image.data() + format::PageOffset(number), static_cast<std::size_t>(units) * 256);
    ASSERT_TRUE(format::Ok(format::DecodePage(stored, units, number, &decoded)));
    const CachedPage* page = c.AccessPage(pages[at]);
    EXPECT_FALSE(page->packed);
    EXPECT_EQ(page->entries, decoded.entries) << "page " << number;
    EXPECT_EQ(page->level, decoded.level());
    if (page->level > 0)
      for (const format::Entry& e : page->entries) pages.push_back(e.child);
  }
  EXPECT_GT(pages.size(), 2u) << "the file should have index and leaf pages";
  c.EndOperation();
  int count = 1;
  while (scan.Next() == 0) ++count;
  EXPECT_EQ(scan.error(), 33);
  EXPECT_EQ(count, 600);
}

}  // namespace
}  // namespace engine::read
