#include "engine/write/tree_writer.h"

#include <algorithm>

#include "engine/format/block_map.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/write/page_placement.h"
#include "engine/write/recovery.h"

namespace engine::write {
namespace {

using format::ByteView;
using format::CompareKeys;
using format::Entry;
using format::InternalCode;

std::size_t UpperBound(const std::vector<Entry>& entries, ByteView key) {
  return static_cast<std::size_t>(
      std::upper_bound(entries.begin(), entries.end(), key,
                       [](ByteView k, const Entry& e) { return CompareKeys(k, e.key()) < 0; }) -
      entries.begin());
}

std::size_t LowerBound(const std::vector<Entry>& entries, ByteView key) {
  return static_cast<std::size_t>(
      std::lower_bound(entries.begin(), entries.end(), key,
                       [](const Entry& e, ByteView k) { return CompareKeys(e.key(), k) < 0; }) -
      entries.begin());
}

std::uint32_t Cost(const Entry& e, int level) {
  return static_cast<std::uint32_t>(e.size()) + (level == 0 ? 5 : 9);
}

void Changed(FileContext& c, CachedPage* page) {
  MarkDirty(c, page);
  c.cache().Regenerate(page);  // cursors standing here re-place themselves
}

CachedPage* NewPage(FileContext& c, std::uint8_t level) {
  FileWriteState& s = WriteStateOf(c);
  const PageNumber n = s.NewTemporary();
  if (c.cache().Find(n) != nullptr) Corrupt(kCodeSlotTaken);
  CachedPage* page = c.cache().Lookup(n);
  c.cache().MarkLoaded(page);
  page->level = level;
  page->entries.clear();
  page->size_estimate = static_cast<std::uint32_t>(format::kPageHeaderSize);
  MarkDirty(c, page);
  return page;
}

Entry SeparatorFor(const CachedPage* q) {
  Entry sep = Entry::KeyOnly(q->entries.front().key());
  sep.child = Stored(q->number);
  return sep;
}

void Split(FileContext& c, PageNumber p);

// Inserts at the given level, descending from the root.
void InsertAt(FileContext& c, const Entry& e, int level) {
  PageNumber n = c.header().root_page;
  for (;;) {
    CachedPage* page = c.AccessPage(n);
    if (page->level < level) Corrupt(kCodeTreeTooLow);
    if (page->level > level) {
      const std::size_t i = UpperBound(page->entries, e.key());
      if (i == 0) Corrupt(kCodeNoSeparator);
      n = page->entries[i - 1].child;
      continue;
    }
    const std::size_t i = LowerBound(page->entries, e.key());
    if (i < page->entries.size() && CompareKeys(page->entries[i].key(), e.key()) == 0)
      Corrupt(InternalCode::kDuplicateEntry);
    page->entries.insert(page->entries.begin() + static_cast<std::ptrdiff_t>(i), e);
    page->size_estimate += Cost(e, level);
    Changed(c, page);
    Split(c, n);
    return;
  }
}

// Splits while the page is over the limits. The dividing point is the top
// node of a perfectly balanced set over the page's entries, the entry at
// index n / 2; the entries before it stay, the rest (with the top entry,
// which goes to the side holding fewer, the new page on a tie) move to the
// new page. So the old page keeps n / 2 entries and the new one the rest.
void Split(FileContext& c, PageNumber p) {
  CachedPage* page = c.AccessPage(p);
  if (!format::NeedsSplit(page->size_estimate, page->entries.size())) return;
  if (page->entries.size() <= 1) Corrupt(InternalCode::kSplitTooFewEntries);
  c.cache().Regenerate(page);
  if (Stored(p) == c.header().root_page) {
    // The root keeps its number: its entries move down into a new page.
    if (page->level == 255) Corrupt(kCodeTooManyLevels);
    CachedPage* down = NewPage(c, page->level);
    down->entries = std::move(page->entries);
    down->size_estimate = page->size_estimate;
    page->entries.clear();
    page->level = static_cast<std::uint8_t>(page->level + 1);
    page->entries.push_back(SeparatorFor(down));
    page->size_estimate = format::SizeEstimate(page->entries, page->level);
    Changed(c, page);
    page = down;
    p = down->number;
  }
  CachedPage* right = NewPage(c, page->level);
  const std::size_t keep = page->entries.size() / 2;
  right->entries.assign(std::make_move_iterator(page->entries.begin() + static_cast<std::ptrdiff_t>(keep)),
                        std::make_move_iterator(page->entries.end()));
  page->entries.resize(keep);
  page->size_estimate = format::SizeEstimate(page->entries, page->level);
  right->size_estimate = format::SizeEstimate(right->entries, right->level);
  Changed(c, page);
  const PageNumber r = right->number;
  InsertAt(c, SeparatorFor(right), page->level + 1);
  Split(c, p);
  Split(c, r);
}

// Removes the entry with key part `key` from the page (at its level).
void RemoveFromPage(FileContext& c, PageNumber n, ByteView key, InternalCode missing) {
  CachedPage* page = c.AccessPage(n);
  const std::size_t i = LowerBound(page->entries, key);
  if (i >= page->entries.size() || CompareKeys(page->entries[i].key(), key) != 0) Corrupt(missing);
  page->size_estimate -= Cost(page->entries[i], page->level);
  page->entries.erase(page->entries.begin() + static_cast<std::ptrdiff_t>(i));
  Changed(c, page);
}

void RemoveBelow(FileContext& c, PageNumber n, ByteView key) {
  CachedPage* page = c.AccessPage(n);
  if (page->level == 0) {
    RemoveFromPage(c, n, key, InternalCode::kRemoveMissingEntry);
    return;
  }
  const std::size_t i = UpperBound(page->entries, key);
  if (i == 0) Corrupt(InternalCode::kRemoveMissingEntry);
  const format::Bytes separator(page->entries[i - 1].key().begin(), page->entries[i - 1].key().end());
  const PageNumber child = page->entries[i - 1].child;
  RemoveBelow(c, child, key);

  CachedPage* below = c.AccessPage(child);
  if (!below->entries.empty()) {
    if (CompareKeys(below->entries.front().key(), separator) <= 0) return;
    const Entry fresh = SeparatorFor(below);
    const int level = below->level + 1;
    RemoveFromPage(c, n, separator, InternalCode::kRemoveMissingEntry);
    InsertAt(c, fresh, level);
    return;
  }
  // The child emptied: its separator goes, the page leaves the cache, and a
  // real page's slot is freed (which may move another page into it, so the
  // emptied page must be gone from the cache first).
  c.cache().Drop(below);
  RemoveFromPage(c, n, separator, InternalCode::kRemoveMissingEntry);
  if (!IsTemporary(child)) FreePageNumber(c, child);
}

void CheckWriting(FileContext& c, InternalCode code) {
  if (!WriteStateOf(c).writing) Corrupt(code);
}

void PlaceCursor(read::Cursor& cursor, const CachedPage* page, std::size_t i) {
  cursor.placed = true;
  cursor.page = page->number;
  cursor.generation = page->generation;
  cursor.index = i;
  const ByteView k = page->entries[i].key();
  cursor.key.assign(k.begin(), k.end());
}

// The cursor's leaf when it is still the cached copy the cursor saw, with
// the cursor's entry at its index.
CachedPage* CursorPage(FileContext& c, const read::Cursor& cursor) {
  if (!cursor.placed) return nullptr;
  CachedPage* page = c.cache().Find(cursor.page);
  if (page == nullptr || !page->loaded || page->level != 0 || page->generation != cursor.generation ||
      cursor.index >= page->entries.size() || CompareKeys(page->entries[cursor.index].key(), cursor.key) != 0)
    return nullptr;
  return page;
}

}  // namespace

int StartWrite(FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  // Out of reader mode: the reader byte this operation may hold goes, and
  // the validation below takes the header writer lock instead.
  if (!s.writing) c.EndOperation();
  s.writing = true;
  const int r = c.ValidateHeader();
  if (r != read::kOk) return r;
  return RecoverForWrite(c);
}

void EndWrite(FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  if (!s.in_transaction) s.writing = false;
}

void MarkDirty(FileContext& c, CachedPage* page) {
  FileWriteState& s = WriteStateOf(c);
  if (!s.writing) Corrupt(InternalCode::kMarkDirtyNotWriting);
  c.cache().MarkDirty(page);
  s.dirty = true;
}

void EnsureRoot(FileContext& c) {
  if (c.header().HasRoot()) return;
  CachedPage* root = NewPage(c, 0);
  root->entries.push_back(Entry());
  root->size_estimate = format::SizeEstimate(root->entries, 0);
  format::FileHeader& h = c.mutable_header();
  h.change_counter = 1;
  h.root_page = Stored(root->number);
}

void Insert(FileContext& c, const Entry& e, int level) {
  CheckWriting(c, InternalCode::kInsertNotWriting);
  if (e.size() > format::kMaxEntryLength) Corrupt(InternalCode::kEntryTooLong);
  EnsureRoot(c);
  InsertAt(c, e, level);
}

void Remove(FileContext& c, ByteView key) {
  CheckWriting(c, InternalCode::kRemoveNotWriting);
  // The EmptyEntry stays for good.
  if (key.empty() || !c.header().HasRoot()) Corrupt(InternalCode::kRemoveMissingEntry);
  RemoveBelow(c, c.header().root_page, key);
}

void InsertAtCursor(FileContext& c, read::Cursor& cursor, const Entry& e) {
  CheckWriting(c, InternalCode::kInsertAtCursorNotWriting);
  if (e.size() > format::kMaxEntryLength) Corrupt(InternalCode::kEntryTooLong);
  c.ValidateHeader();
  EnsureRoot(c);
  // Only between the cursor's entry and its successor in the same leaf is
  // the leaf certain to be e's place; past the leaf's last entry e may
  // belong to the next leaf, so that case goes through the root.
  if (CachedPage* page = CursorPage(c, cursor)) {
    const std::size_t i = cursor.index;
    if (CompareKeys(page->entries[i].key(), e.key()) < 0 && i + 1 < page->entries.size() &&
        CompareKeys(e.key(), page->entries[i + 1].key()) < 0) {
      page->entries.insert(page->entries.begin() + static_cast<std::ptrdiff_t>(i + 1), e);
      page->size_estimate += Cost(e, 0);
      Changed(c, page);
      if (!format::NeedsSplit(page->size_estimate, page->entries.size())) {
        PlaceCursor(cursor, page, i + 1);
        return;
      }
      Split(c, page->number);
      Entry found;
      cursor.Reset();
      c.FindExact(e.key(), &found, &cursor);
      return;
    }
  }
  InsertAt(c, e, 0);
  Entry found;
  cursor.Reset();
  c.FindExact(e.key(), &found, &cursor);
}

void RemoveAtCursor(FileContext& c, read::Cursor& cursor) {
  CheckWriting(c, InternalCode::kRemoveNotWriting);
  c.ValidateHeader();
  if (CachedPage* page = CursorPage(c, cursor); page != nullptr && cursor.index > 0) {
    const std::size_t i = cursor.index;
    page->size_estimate -= Cost(page->entries[i], 0);
    page->entries.erase(page->entries.begin() + static_cast<std::ptrdiff_t>(i));
    Changed(c, page);
    PlaceCursor(cursor, page, i - 1);
    return;
  }
  const format::Bytes key = cursor.key;
  Remove(c, key);
  Entry before;
  cursor.Reset();
  if (!c.FindPrev(key, &before, &cursor)) cursor.Reset();  // stands on the EmptyEntry
}

}  // namespace engine::write
