#include "engine/write/tree_writer.h"

#include <algorithm>
#include <functional>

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

// Puts `e` at index i of the page. True when the page needed no split, so
// that the page and i still hold e; otherwise e's key part goes to
// *split_key when asked for.
bool InsertInto(FileContext& c, CachedPage* page, std::size_t i, Entry e, int level,
                format::Bytes* split_key = nullptr) {
  page->size_estimate += Cost(e, level);
  page->entries.insert(page->entries.begin() + static_cast<std::ptrdiff_t>(i), std::move(e));
  Changed(c, page);
  if (!format::NeedsSplit(page->size_estimate, page->entries.size())) return true;
  if (split_key != nullptr) split_key->assign(page->entries[i].key().begin(), page->entries[i].key().end());
  Split(c, page->number);
  return false;
}

// The page at `level` whose key range holds `key`, from the root. A leaf
// reached this way learns its fence: the separator after the path's child at
// the deepest level that has one (none: the leaf is the last).
CachedPage* Descend(FileContext& c, ByteView key, int level) {
  PageNumber n = c.header().root_page;
  format::Bytes fence;
  // Every step goes down a level; a damaged child link that does not (one
  // pointing back up the path) would otherwise loop for ever.
  int above = 256;
  for (;;) {
    CachedPage* page = c.AccessPage(n);
    if (page->level >= above) Corrupt(kCodeLevelNotBelow);
    above = page->level;
    if (page->level < level) Corrupt(kCodeTreeTooLow);
    if (page->level == level) {
      if (level == 0) {
        page->fence = std::move(fence);
        page->fence_known = true;
      }
      return page;
    }
    const std::size_t i = UpperBound(page->entries, key);
    if (i == 0) Corrupt(kCodeNoSeparator);
    if (i < page->entries.size()) fence.assign(page->entries[i].key().begin(), page->entries[i].key().end());
    n = page->entries[i - 1].child;
  }
}

// Inserts at the given level, descending from the root. With `absent_only`
// an equal key part already there leaves the tree as it is and answers
// false; otherwise it is damage. `where`, when given, receives the page and
// index of e (page nullptr when a split moved things).
bool InsertAt(FileContext& c, const Entry& e, int level, bool absent_only = false,
              std::pair<CachedPage*, std::size_t>* where = nullptr) {
  CachedPage* page = Descend(c, e.key(), level);
  const std::size_t i = LowerBound(page->entries, e.key());
  if (i < page->entries.size() && CompareKeys(page->entries[i].key(), e.key()) == 0) {
    if (absent_only) return false;
    Corrupt(InternalCode::kDuplicateEntry);
  }
  const bool stays = InsertInto(c, page, i, e, level);
  if (where != nullptr) *where = {stays ? page : nullptr, i};
  return true;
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
    down->fence_known = page->fence_known;
    down->fence = std::move(page->fence);
    page->fence_known = false;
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
  // The new page gets room to fill up again (appends go on there); the old
  // one keeps just its entries, so that pages left behind by ascending
  // inserts do not hold half their room empty.
  const auto middle = page->entries.begin() + static_cast<std::ptrdiff_t>(keep);
  right->entries.reserve(page->entries.size());
  right->entries.assign(std::make_move_iterator(middle), std::make_move_iterator(page->entries.end()));
  std::vector<Entry> left;
  left.reserve(keep);
  left.assign(std::make_move_iterator(page->entries.begin()), std::make_move_iterator(middle));
  page->entries.swap(left);
  page->size_estimate = format::SizeEstimate(page->entries, page->level);
  right->size_estimate = format::SizeEstimate(right->entries, right->level);
  // The new page takes the old bound; the old page now ends exactly where
  // the new one begins.
  right->fence_known = page->fence_known;
  right->fence = std::move(page->fence);
  page->fence.assign(right->entries.front().key().begin(), right->entries.front().key().end());
  page->fence_known = true;
  Changed(c, page);
  const PageNumber r = right->number;
  InsertAt(c, SeparatorFor(right), page->level + 1);
  Split(c, p);
  Split(c, r);
}

// Removal works bottom-up and keeps no page number across a change that
// could renumber a page: each level's parent is found again from the root
// by the separator's key, and the slots of emptied pages are freed only
// once the tree is whole again (FreeSlots). Freeing a slot moves the last
// page of its block into it, and that page may lie on the very path being
// repaired, or be an emptied page still linked from its parent.
//
// While the repair climbs, the separators above the current level may be
// below their child's first key (never above it), which still routes every
// key the tree holds, and the separator being repaired, to its page.
void RemoveEntry(FileContext& c, ByteView key, std::vector<PageNumber>* freed) {
  CachedPage* page = Descend(c, key, 0);
  std::size_t i = LowerBound(page->entries, key);
  if (i >= page->entries.size() || CompareKeys(page->entries[i].key(), key) != 0)
    Corrupt(InternalCode::kRemoveMissingEntry);
  // The key by which the page's parent knows it: its first key as it was.
  format::Bytes known_as(page->entries.front().key().begin(), page->entries.front().key().end());
  page->size_estimate -= Cost(page->entries[i], 0);
  page->entries.erase(page->entries.begin() + static_cast<std::ptrdiff_t>(i));
  Changed(c, page);
  for (;;) {
    if (Stored(page->number) == c.header().root_page) return;
    const bool emptied = page->entries.empty();
    if (!emptied && CompareKeys(page->entries.front().key(), known_as) == 0) return;
    const PageNumber child = page->number;
    const int level = page->level + 1;
    CachedPage* parent = Descend(c, known_as, level);
    i = LowerBound(parent->entries, known_as);
    if (i >= parent->entries.size() || CompareKeys(parent->entries[i].key(), known_as) != 0 ||
        parent->entries[i].child != child)
      Corrupt(InternalCode::kRemoveMissingEntry);
    // Whatever the parent does next, its parent knows it by this key.
    format::Bytes parent_known_as(parent->entries.front().key().begin(), parent->entries.front().key().end());
    if (emptied) {
      // The emptied page leaves the cache now; its slot waits (above).
      c.cache().Drop(page);
      if (!IsTemporary(child)) freed->push_back(child);
      parent->size_estimate -= Cost(parent->entries[i], level);
      parent->entries.erase(parent->entries.begin() + static_cast<std::ptrdiff_t>(i));
      Changed(c, parent);
    } else {
      // The page's first key rose: its separator follows, in place (the
      // new key still lies below the next separator of the parent).
      Entry fresh = SeparatorFor(page);
      parent->size_estimate += Cost(fresh, level);
      parent->size_estimate -= Cost(parent->entries[i], level);
      parent->entries[i] = std::move(fresh);
      Changed(c, parent);
      // A longer separator may overfill the parent. A split keeps the
      // parent's number and first entry (the root's go down a level,
      // and the root has no separator to repair).
      const PageNumber p = parent->number;
      Split(c, p);
      parent = c.AccessPage(p);
    }
    if (i != 0) return;  // the parent's first key stayed
    known_as = std::move(parent_known_as);
    page = parent;
  }
}

// Frees the slots of pages that left the tree, highest number first: the
// last page of a block is then always either the slot being freed or a
// live page (every higher freed slot of the block is gone or refilled), so
// only live pages move.
void FreeSlots(FileContext& c, std::vector<PageNumber>& freed) {
  std::sort(freed.begin(), freed.end(), std::greater<>());
  for (const PageNumber p : freed) FreePageNumber(c, p);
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
  std::vector<PageNumber> freed;
  RemoveEntry(c, key, &freed);
  FreeSlots(c, freed);
}

namespace {

constexpr std::size_t kUndecided = static_cast<std::size_t>(-1);
// A data part replaced in place by one of another length.
inline constexpr auto kCodeDataSizeChanged = static_cast<format::InternalCode>(3206);

// Where `key` goes in the cursor's leaf when that leaf alone decides it: a
// key from the leaf's first to its last entry can lie in no other leaf.
// Right after the cursor's entry is tried first (ascending inserts).
// kUndecided when the key lies outside the leaf's entries.
std::size_t SlotInLeaf(const CachedPage* page, std::size_t at, ByteView key) {
  const std::vector<Entry>& v = page->entries;
  const std::size_t n = v.size();
  if (CompareKeys(v[at].key(), key) < 0) {
    if (at + 1 < n) {
      if (CompareKeys(key, v[at + 1].key()) < 0) return at + 1;
    } else if (page->fence_known && (page->fence.empty() || CompareKeys(key, page->fence) < 0)) {
      return n;  // past the last entry, below the leaf's fence (ascending inserts)
    }
  }
  if (CompareKeys(v[0].key(), key) <= 0 && CompareKeys(key, v[n - 1].key()) <= 0) return LowerBound(v, key);
  return kUndecided;
}

// Inserts e at the cursor's leaf when it decides e's place, else from the
// root; the cursor then stands on e. False (nothing changed) when an entry
// with e's key part exists and `absent_only`; damage otherwise.
// `e` is moved into the tree when `take` is set and it was inserted.
bool InsertNearCursor(FileContext& c, read::Cursor& cursor, Entry& e, bool absent_only, bool take) {
  std::pair<CachedPage*, std::size_t> where{nullptr, 0};
  format::Bytes split_key;
  CachedPage* page = CursorPage(c, cursor);
  const std::size_t slot = page != nullptr ? SlotInLeaf(page, cursor.index, e.key()) : kUndecided;
  if (slot != kUndecided) {
    if (slot < page->entries.size() && CompareKeys(page->entries[slot].key(), e.key()) == 0) {
      if (absent_only) return false;
      Corrupt(InternalCode::kDuplicateEntry);
    }
    const bool stays =
        take ? InsertInto(c, page, slot, std::move(e), 0, &split_key) : InsertInto(c, page, slot, e, 0, &split_key);
    if (stays) where = {page, slot};
  } else if (!InsertAt(c, e, 0, absent_only, &where)) {
    return false;
  }
  if (where.first != nullptr) {
    PlaceCursor(cursor, where.first, where.second);
  } else {
    // A split moved the entries: find e again.
    Entry found;
    if (split_key.empty()) split_key.assign(e.key().begin(), e.key().end());
    cursor.Reset();
    c.FindExact(split_key, &found, &cursor);
  }
  return true;
}

}  // namespace

void InsertAtCursor(FileContext& c, read::Cursor& cursor, const Entry& e) {
  CheckWriting(c, InternalCode::kInsertAtCursorNotWriting);
  if (e.size() > format::kMaxEntryLength) Corrupt(InternalCode::kEntryTooLong);
  c.ValidateHeader();
  EnsureRoot(c);
  // Not taken: e stays unchanged.
  InsertNearCursor(c, cursor, const_cast<Entry&>(e), false, false);
}

bool InsertIfAbsent(FileContext& c, read::Cursor& cursor, const Entry& e) {
  CheckWriting(c, InternalCode::kInsertNotWriting);
  if (e.size() > format::kMaxEntryLength) Corrupt(InternalCode::kEntryTooLong);
  EnsureRoot(c);
  // Not taken: e stays unchanged.
  return InsertNearCursor(c, cursor, const_cast<Entry&>(e), true, false);
}

bool TakeIfAbsent(FileContext& c, read::Cursor& cursor, Entry& e) {
  CheckWriting(c, InternalCode::kInsertNotWriting);
  if (e.size() > format::kMaxEntryLength) Corrupt(InternalCode::kEntryTooLong);
  EnsureRoot(c);
  return InsertNearCursor(c, cursor, e, true, true);
}

std::size_t InsertRunAtCursor(FileContext& c, read::Cursor& cursor, std::vector<Entry>& run, std::size_t from) {
  CheckWriting(c, InternalCode::kInsertAtCursorNotWriting);
  // Only into a leaf that is dirty already, so that the dirty page count
  // moves exactly as with single inserts.
  CachedPage* page = CursorPage(c, cursor);
  if (page == nullptr || !page->dirty || from >= run.size()) return 0;
  std::vector<Entry>& v = page->entries;
  const std::size_t at = cursor.index;
  // The bound: the cursor's successor in the leaf, or past the leaf's last
  // entry its fence (none: the leaf is the last).
  const bool at_end = at + 1 >= v.size();
  if ((at_end && !page->fence_known) || CompareKeys(v[at].key(), run[from].key()) >= 0) return 0;
  const bool unbounded = at_end && page->fence.empty();
  const ByteView bound = at_end ? ByteView(page->fence) : v[at + 1].key();
  // Each entry would go right after the previous one, below the bound,
  // without a split: the same as inserting them one by one.
  std::uint32_t estimate = page->size_estimate;
  std::size_t m = 0;
  while (from + m < run.size()) {
    const Entry& e = run[from + m];
    if (e.size() > format::kMaxEntryLength || (!unbounded && CompareKeys(e.key(), bound) >= 0)) break;
    if (m > 0 && CompareKeys(run[from + m - 1].key(), e.key()) >= 0) break;
    const std::uint32_t grown = estimate + Cost(e, 0);
    if (format::NeedsSplit(grown, v.size() + m + 1)) break;
    estimate = grown;
    ++m;
  }
  if (m == 0) return 0;
  const auto first = run.begin() + static_cast<std::ptrdiff_t>(from);
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(at + 1), std::make_move_iterator(first),
           std::make_move_iterator(first + static_cast<std::ptrdiff_t>(m)));
  page->size_estimate = estimate;
  Changed(c, page);
  PlaceCursor(cursor, page, at + m);
  return m;
}

LeafEntry FindForChange(FileContext& c, ByteView key, const read::Cursor* near) {
  constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  if (!c.header().HasRoot()) return {};
  // Any cached leaf whose first and last entries enclose the key decides it
  // (the cache holds the current form of every page it holds); a nearby
  // cursor's leaf often does, and saves the descent.
  CachedPage* page = nullptr;
  if (near != nullptr && near->placed) {
    CachedPage* leaf = c.cache().Find(near->page);
    if (leaf != nullptr && leaf->loaded && !leaf->packed && leaf->level == 0 && !leaf->entries.empty() &&
        CompareKeys(leaf->entries.front().key(), key) <= 0 && CompareKeys(key, leaf->entries.back().key()) <= 0)
      page = leaf;
  }
  std::size_t i = kNotFound;
  if (page != nullptr) {
    // Appends look up their counters, which follow the cursor's entry
    // closely: a short walk from there, the index only a hint (any start
    // below the key finds it, the leaf being in order).
    const std::vector<Entry>& v = page->entries;
    const std::size_t from = std::min(near->index, v.size() - 1);
    if (CompareKeys(v[from].key(), key) < 0) {
      for (std::size_t j = from + 1; j < v.size() && j <= from + 8; ++j) {
        const int order = CompareKeys(v[j].key(), key);
        if (order < 0) continue;
        i = order == 0 ? j : v.size();
        break;
      }
    }
  } else {
    page = Descend(c, key, 0);
  }
  if (i == kNotFound) i = LowerBound(page->entries, key);
  if (i >= page->entries.size() || CompareKeys(page->entries[i].key(), key) != 0 || key.empty()) return {};
  return LeafEntry{page, &page->entries[i]};
}

void ReplaceData(FileContext& c, const LeafEntry& at, ByteView data) {
  Entry& e = *at.entry;
  if (data.size() != e.data().size()) Corrupt(kCodeDataSizeChanged);
  MarkDirty(c, at.page);
  std::copy(data.begin(), data.end(), e.bytes.begin() + e.key_length);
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
