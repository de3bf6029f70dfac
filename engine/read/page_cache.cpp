#include "engine/read/page_cache.h"

#include <algorithm>

namespace engine::read {

void PageCache::Evict() {
  while (clean_.size() >= kMinClean) {
    CachedPage* oldest = clean_.front();
    const std::int64_t since_use = static_cast<std::int64_t>(clock_ - oldest->last_use);
    const std::int64_t spacing =
        static_cast<std::int64_t>(clock_ - oldest->loaded_at) / static_cast<std::int64_t>(clean_.size());
    if (clean_.size() < kMaxClean && since_use < 4 * spacing) return;
    Drop(oldest);
  }
}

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

CachedPage* PageCache::Lookup(PageNumber n) {
  if (CachedPage* p = Find(n)) return p;
  CachedPage* raw = nullptr;
  if (!spare_nodes_.empty() && !spare_ring_.empty()) {
    auto node = std::move(spare_nodes_.back());
    spare_nodes_.pop_back();
    node.key() = n;
    raw = node.mapped().get();
    MakeFresh(raw);
    clean_.splice(clean_.end(), spare_ring_, spare_ring_.begin());
    clean_.back() = raw;
    pages_.insert(std::move(node));
  } else {
    auto page = std::make_unique<CachedPage>();
    raw = page.get();
    clean_.push_back(raw);
    pages_.emplace(n, std::move(page));
  }
  raw->number = n;
  raw->last_use = clock_;
  raw->loaded_at = clock_;
  raw->generation = next_generation_++;
  raw->ring_position = std::prev(clean_.end());
  slots_[SlotOf(n)] = raw;
  return raw;
}

void PageCache::Touch(CachedPage* page) {
  if (page->dirty) return;
  ++clock_;
  page->last_use = clock_;
  ++page->uses;
  clean_.splice(clean_.end(), clean_, page->ring_position);
}

void PageCache::MarkLoaded(CachedPage* page) {
  page->loaded = true;
  page->loaded_at = clock_;
  page->generation = next_generation_++;
}

void PageCache::MarkDirty(CachedPage* page) {
  if (page->dirty) return;
  clean_.erase(page->ring_position);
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
  clean_.push_back(page);
  page->ring_position = std::prev(clean_.end());
}

void PageCache::Renumber(CachedPage* page, PageNumber n) {
  if (page->number == n) return;
  if (slots_[SlotOf(page->number)] == page) slots_[SlotOf(page->number)] = nullptr;
  auto node = pages_.extract(page->number);
  page->number = n;
  node.key() = n;
  pages_.insert(std::move(node));
}

void PageCache::Drop(CachedPage* page) {
  std::list<CachedPage*>& ring = page->dirty ? dirty_ : clean_;
  if (slots_[SlotOf(page->number)] == page) slots_[SlotOf(page->number)] = nullptr;
  if (spare_nodes_.size() < kSpares) {
    spare_ring_.splice(spare_ring_.end(), ring, page->ring_position);
    spare_nodes_.push_back(pages_.extract(page->number));
    return;
  }
  ring.erase(page->ring_position);
  pages_.erase(page->number);
}

void PageCache::Clear() {
  slots_.fill(nullptr);
  pages_.clear();
  clean_.clear();
  dirty_.clear();
}

}  // namespace engine::read
