// The page cache of one physical file: cached pages in a hash by number,
// clean pages on a ring in order of last use, dirty pages on a list of
// their own (never evicted), and an access clock.
//
// Eviction (before every page access): while at least 20 clean pages are
// cached, look at the least recently used one; keep it (and stop) when fewer
// than 100 clean pages are cached and it was used recently compared with the
// average spacing of uses, i.e. (clock - last use) < 4 x ((clock - loaded at)
// / clean count); otherwise drop it. So between 20 and 100 clean pages stay.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/format/entry.h"
#include "engine/format/page.h"

namespace engine::read {

// Page numbers are signed: new pages not yet placed in the file (made by
// the writer) carry negative numbers.
using PageNumber = std::int64_t;

struct CachedPage;

// A place on the clean ring, kept inside the page itself: moving a page to
// the recent end at every use touches only pages already at hand.
struct RingLink {
  RingLink* prev = nullptr;
  RingLink* next = nullptr;
  CachedPage* page = nullptr;
};

struct CachedPage {
  PageNumber number = 0;
  std::uint8_t level = 0;
  // The page's entries in entry order. A sorted vector: searches are binary,
  // and a page holds at most a few hundred entries.
  std::vector<format::Entry> entries;
  // A page loaded for reading keeps its entries as decoded, in one block,
  // until something asks for `entries` (FileContext::AccessPage unpacks it):
  // while `packed` is set, `entries` is empty and `block` holds the entries.
  bool packed = false;
  format::DecodedBlock block;
  std::uint32_t size_estimate = 13;
  bool dirty = false;
  bool loaded = false;
  std::uint64_t last_use = 0;
  std::uint64_t loaded_at = 0;
  std::uint64_t uses = 0;
  // Unique per load: a cursor that remembers (page, generation) knows
  // whether the page it stood on is still the same cached copy.
  std::uint64_t generation = 0;
  // The page's place on the clean ring while clean (linked), and on the
  // dirty list while dirty.
  RingLink ring;
  std::list<CachedPage*>::iterator ring_position;
  // For the writer, of a leaf: every key at or above `fence` belongs to a
  // later leaf, and none below it and above the leaf's last entry does (an
  // empty fence: the leaf is the last). Only set when `fence_known`, and
  // possibly lower than the true bound (never higher).
  bool fence_known = false;
  format::Bytes fence;
};

class PageCache {
 public:
  static constexpr std::size_t kMinClean = 20;
  static constexpr std::size_t kMaxClean = 100;

  // Runs the eviction rule.
  void Evict();
  // The cached record for `n`, created (not loaded, clean) when absent.
  CachedPage* Lookup(PageNumber n);
  CachedPage* Find(PageNumber n) const;
  // Marks a use of a clean page: clock += 1, moves it to the recent end.
  void Touch(CachedPage* page);
  // Marks the page loaded now.
  void MarkLoaded(CachedPage* page);
  void MarkDirty(CachedPage* page);
  // For the writer: a written page goes back to the clean ring; a page that
  // changed gets a new generation so that cursors standing on it re-place
  // themselves; a page placed in the file at commit takes its new number.
  void MarkClean(CachedPage* page);
  void Regenerate(CachedPage* page) { page->generation = next_generation_++; }
  void Renumber(CachedPage* page, PageNumber n);
  // Drops every page, clean and dirty.
  void Clear();
  void Drop(CachedPage* page);

  std::size_t clean_count() const { return clean_count_; }
  std::size_t dirty_count() const { return dirty_.size(); }
  std::uint64_t clock() const { return clock_; }
  // For the writer: the dirty pages in the order they became dirty.
  const std::list<CachedPage*>& dirty_pages() const { return dirty_; }

 private:
  // Every cached page by number: a big transaction keeps thousands of dirty
  // pages, so lookups must not grow with their count.
  std::unordered_map<PageNumber, std::unique_ptr<CachedPage>> pages_;
  // A direct-mapped front of `pages_` for the lookups of every read: slot
  // n % kSlots holds the page last found there, or null. Dropping a page
  // clears its slot, so a slot never points at a page that is gone.
  static constexpr std::size_t kSlots = 128;
  static std::size_t SlotOf(PageNumber n) { return static_cast<std::uint64_t>(n) % kSlots; }
  mutable std::array<CachedPage*, kSlots> slots_{};
  // The clean ring: a circle through clean_head_, least recently used first
  // (clean_head_.next), most recently used last (clean_head_.prev).
  RingLink clean_head_{&clean_head_, &clean_head_, nullptr};
  std::size_t clean_count_ = 0;
  void LinkRecent(CachedPage* page);
  void Unlink(CachedPage* page);
  std::list<CachedPage*> dirty_;
  // Dropped pages kept for the next lookups, with their map node and
  // decoded buffers: a read that goes through many pages replaces one page
  // with another at every step, and needs no allocation for it.
  static constexpr std::size_t kSpares = 4;
  std::vector<decltype(pages_)::node_type> spare_nodes_;
  std::uint64_t clock_ = 0;
  std::uint64_t next_generation_ = 1;
};

}  // namespace engine::read
