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

CachedPage* PageCache::Lookup(PageNumber n) {
  if (CachedPage* p = Find(n)) return p;
  auto page = std::make_unique<CachedPage>();
  page->number = n;
  page->last_use = clock_;
  page->loaded_at = clock_;
  page->generation = next_generation_++;
  CachedPage* raw = page.get();
  clean_.push_back(raw);
  raw->ring_position = std::prev(clean_.end());
  pages_.emplace(n, std::move(page));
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
  if (page->dirty) {
    dirty_.erase(page->ring_position);
  } else {
    clean_.erase(page->ring_position);
  }
  if (slots_[SlotOf(page->number)] == page) slots_[SlotOf(page->number)] = nullptr;
  pages_.erase(page->number);
}

void PageCache::Clear() {
  slots_.fill(nullptr);
  pages_.clear();
  clean_.clear();
  dirty_.clear();
}

}  // namespace engine::read
