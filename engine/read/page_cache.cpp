/*
 * Keeps one file's cached pages in a hash map with a 128-slot direct-mapped front, clean pages on
 * an intrusive ring in last-use order, and dirty pages on a std::list whose iterator each page
 * remembers. Lookup creates an unloaded clean page at the recent end. Touch moves a clean page to
 * the recent end and advances the clock; MarkDirty moves a page from the ring to the dirty list
 * and MarkClean moves it back. Evict takes only from the ring's least recent end, so dirty pages
 * are never evicted.
 */
#include "engine/read/page_cache.h"

#include <algorithm>

namespace engine::read {

// Links the page just before clean_head_, that is, as the most recent. The page must not already
// be on the ring, or clean_count_ overcounts.
void PageCache::LinkRecent(CachedPage* page) {
  RingLink& link = page->ring;
  link.page = page;
  link.prev = clean_head_.prev;
  link.next = &clean_head_;
  clean_head_.prev->next = &link;
  clean_head_.prev = &link;
  ++clean_count_;
}

void PageCache::Unlink(CachedPage* page) {
  RingLink& link = page->ring;
  link.prev->next = link.next;
  link.next->prev = link.prev;
  link.prev = link.next = nullptr;
  --clean_count_;
}

// Example: clock 1000, 50 clean pages, and the oldest was loaded at 500 and used at 900. The
// spacing is 500/50 = 10 and since_use is 100, which is not under 40, so that page is dropped and
// the next oldest is tested. At 100 or more clean pages the oldest is dropped without the test.
void PageCache::Evict() {
  while (clean_count_ >= kMinClean) {
    CachedPage* oldest = clean_head_.next->page;
    const std::int64_t since_use = static_cast<std::int64_t>(clock_ - oldest->last_use);
    const std::int64_t spacing =
        static_cast<std::int64_t>(clock_ - oldest->loaded_at) / static_cast<std::int64_t>(clean_count_);
    if (clean_count_ < kMaxClean && since_use < 4 * spacing) return;
    Drop(oldest);
  }
}

// A slot holding another number's page falls through to the map, and a hit in the map refreshes
// the slot.
CachedPage* PageCache::Find(PageNumber n) const {
  CachedPage*& slot = slots_[SlotOf(n)];
  if (slot != nullptr && slot->number == n) return slot;
  const auto it = pages_.find(n);
  if (it == pages_.end()) return nullptr;
  slot = it->second.get();
  return slot;
}

namespace {

// A dropped page as a new one would be, keeping the capacity of its buffers.
void MakeFresh(CachedPage* page) {
  // The buffers are moved out before the page is reset, so their capacity survives; they are
  // emptied and moved back.
  format::DecodedBlock block = std::move(page->block);
  std::vector<format::Entry> entries = std::move(page->entries);
  format::Bytes fence = std::move(page->fence);
  *page = CachedPage{};
  block.header = {};
  block.block.clear();
  block.slots.clear();
  entries.clear();
  fence.clear();
  page->block = std::move(block);
  page->entries = std::move(entries);
  page->fence = std::move(fence);
}

}  // namespace

// A spare node is reused with its key rewritten and its page reset before it is inserted, so a
// lookup that replaces a dropped page needs no allocation.
CachedPage* PageCache::Lookup(PageNumber n) {
  if (CachedPage* p = Find(n)) return p;
  CachedPage* raw = nullptr;
  if (!spare_nodes_.empty()) {
    auto node = std::move(spare_nodes_.back());
    spare_nodes_.pop_back();
    node.key() = n;
    raw = node.mapped().get();
    MakeFresh(raw);
    pages_.insert(std::move(node));
  } else {
    auto page = std::make_unique<CachedPage>();
    raw = page.get();
    pages_.emplace(n, std::move(page));
  }
  LinkRecent(raw);
  raw->number = n;
  raw->last_use = clock_;
  raw->loaded_at = clock_;
  raw->generation = next_generation_++;
  slots_[SlotOf(n)] = raw;
  return raw;
}

// Dirty pages are not on the ring, so using them neither advances the clock nor moves them.
void PageCache::Touch(CachedPage* page) {
  if (page->dirty) return;
  ++clock_;
  page->last_use = clock_;
  ++page->uses;
  if (clean_head_.prev == &page->ring) return;  // already the most recent
  Unlink(page);
  LinkRecent(page);
}

void PageCache::MarkLoaded(CachedPage* page) {
  page->loaded = true;
  page->loaded_at = clock_;
  page->generation = next_generation_++;
}

// The stored list iterator lets MarkClean and Drop remove the page in constant time.
void PageCache::MarkDirty(CachedPage* page) {
  if (page->dirty) return;
  Unlink(page);
  page->dirty = true;
  dirty_.push_back(page);
  page->ring_position = std::prev(dirty_.end());
}

void PageCache::MarkClean(CachedPage* page) {
  if (!page->dirty) return;
  dirty_.erase(page->ring_position);
  page->dirty = false;
  ++clock_;
  page->last_use = clock_;
  LinkRecent(page);
}

void PageCache::Renumber(CachedPage* page, PageNumber n) {
  if (page->number == n) return;
  if (slots_[SlotOf(page->number)] == page) slots_[SlotOf(page->number)] = nullptr;
  auto node = pages_.extract(page->number);
  page->number = n;
  node.key() = n;
  pages_.insert(std::move(node));
}

// Dropping a clean page also decrements clean_count_ through Unlink. Up to kSpares (4) nodes are
// kept for reuse; beyond that the node is erased, which destroys the page.
void PageCache::Drop(CachedPage* page) {
  if (page->dirty) {
    dirty_.erase(page->ring_position);
  } else {
    Unlink(page);
  }
  if (slots_[SlotOf(page->number)] == page) slots_[SlotOf(page->number)] = nullptr;
  if (spare_nodes_.size() < kSpares) {
    spare_nodes_.push_back(pages_.extract(page->number));
    return;
  }
  pages_.erase(page->number);
}

// The clock and the generation counter are not reset, so generations stay unique across clears;
// spare nodes are kept.
void PageCache::Clear() {
  slots_.fill(nullptr);
  pages_.clear();
  clean_head_.prev = clean_head_.next = &clean_head_;
  clean_count_ = 0;
  dirty_.clear();
}

}  // namespace engine::read
