#include "engine/write/page_placement.h"

#include <algorithm>
#include <vector>

#include "engine/format/block_map.h"
#include "engine/format/page.h"
#include "engine/write/tree_writer.h"

namespace engine::write {
namespace {

using format::CompareKeys;
using format::Entry;
using format::InternalCode;
using format::kMaxUnits;

std::uint32_t Pages(const format::FileHeader& h, int k) {
  return (h.block_end[k] - h.block_start[k]) / static_cast<std::uint32_t>(k);
}

// Opens a gap of g units above block a by sliding it (and, when needed, the
// blocks below it) down. False when that cannot be done; nothing has moved
// then, since every move happens after the recursion below succeeded.
bool SlideDown(FileContext& c, int a, std::uint32_t g) {
  format::FileHeader& h = c.mutable_header();
  const std::uint32_t gap = h.block_start[a + 1] - h.block_end[a];
  if (gap >= g) return true;
  if (a == 0) return false;
  const std::uint32_t need = g - gap;
  const std::uint32_t ua = static_cast<std::uint32_t>(a);
  if (!SlideDown(c, a - 1, ua * ((need + ua - 1) / ua))) return false;
  while (h.block_start[a + 1] - h.block_end[a] < g) {
    if (h.block_start[a] != h.block_end[a]) MovePage(c, h.block_end[a] - ua, h.block_start[a] - ua);
    h.block_start[a] -= ua;
    h.block_end[a] -= ua;
  }
  return true;
}

// Makes room of g units above block k by pushing the blocks above it up.
void MakeRoom(FileContext& c, int k, std::uint32_t g) {
  if (g > static_cast<std::uint32_t>(k)) Corrupt(InternalCode::kMakeRoomTooLarge);
  if (k >= kMaxUnits) return;  // the last block grows the file
  format::FileHeader& h = c.mutable_header();
  const std::uint32_t gap = h.block_start[k + 1] - h.block_end[k];
  if (gap >= g) return;
  const int j = k + 1;
  const std::uint32_t uj = static_cast<std::uint32_t>(j);
  if (Pages(h, j) > 1) {
    MakeRoom(c, j, uj);
    MovePage(c, h.block_start[j], h.block_end[j]);
    h.block_start[j] += uj;
    h.block_end[j] += uj;
  } else {
    const std::uint32_t d = g - gap;
    MakeRoom(c, j, d);
    if (Pages(h, j) == 1) MovePage(c, h.block_start[j], h.block_start[j] + d);
    h.block_start[j] += d;
    h.block_end[j] += d;
  }
}

std::uint32_t AllocateSlot(FileContext& c, int k) {
  format::FileHeader& h = c.mutable_header();
  const std::uint32_t uk = static_cast<std::uint32_t>(k);
  if (h.block_start[k] - h.block_end[k - 1] >= uk || SlideDown(c, k - 1, uk)) {
    h.block_start[k] -= uk;
    return h.block_start[k];
  }
  MakeRoom(c, k, uk);
  const std::uint32_t slot = h.block_end[k];
  h.block_end[k] += uk;
  return slot;
}

void FreeSlot(FileContext& c, PageNumber p, int k) {
  format::FileHeader& h = c.mutable_header();
  const std::uint32_t last = h.block_end[k] - static_cast<std::uint32_t>(k);
  if (last != p) MovePage(c, last, p);
  h.block_end[k] -= static_cast<std::uint32_t>(k);
}

int UnitOf(FileContext& c, PageNumber p) {
  if (IsTemporary(p)) return 0;
  int k = 0;
  if (!format::Ok(format::LocatePage(c.header(), static_cast<std::uint32_t>(p), &k)))
    Corrupt(InternalCode::kPageNotInBlock);
  return k;
}

// A page moved while the commit places pages, and not cached: its stored
// bytes are copied as they are instead of being decoded into entries and
// coded again. Nothing in a stored page depends on where it lies but its
// home offset, which the commit sets when it writes the image (and the
// cipher works on 64-byte blocks alike everywhere, so the deciphered bytes
// serve). The page is still decoded, with every check of a load, into the
// packed form readers use. Null when the page is cached (the usual path
// then applies).
CachedPage* LoadForCopy(FileContext& c, FileWriteState& s, PageNumber x) {
  if (!s.placing || !s.copy_moved_pages || IsTemporary(x) || c.cache().Find(x) != nullptr) return nullptr;
  const auto number = static_cast<std::uint32_t>(x);
  int units = 0;
  if (InternalCode code = format::LocatePage(c.header(), number, &units); !format::Ok(code)) Corrupt(code);
  format::Bytes image(static_cast<std::size_t>(units) * format::kPageUnit);
  c.cache().Evict();
  CachedPage* page = c.cache().Lookup(x);
  InternalCode code = InternalCode::kOk;
  try {
    format::Bytes expanded;
    code = c.ReadAt(format::PageOffset(number), image.data(), image.size(), true) < image.size()
               ? InternalCode::kShortRead
               : format::DecodePageBlock(image, units, number, &page->block, &expanded);
  } catch (...) {
    c.cache().Drop(page);
    throw;
  }
  if (!format::Ok(code) || page->block.size() == 0) {
    c.cache().Drop(page);
    Corrupt(format::Ok(code) ? InternalCode::kSeparatorMissing : code);
  }
  page->level = page->block.header.level;
  page->size_estimate = page->block.header.size_estimate;
  page->entries.clear();
  page->packed = true;
  c.cache().MarkLoaded(page);
  s.images[page] = std::move(image);
  ++s.pages_copied;
  return page;
}

}  // namespace

void MovePage(FileContext& c, PageNumber x, PageNumber y) {
  if (x == y) return;
  CachedPage* page = LoadForCopy(c, WriteStateOf(c), x);
  if (page == nullptr) page = c.AccessPage(x);
  if (CachedPage* there = c.cache().Find(y)) {
    if (there->dirty) Corrupt(kCodeSlotTaken);
    c.cache().Drop(there);  // a stale copy of a page that no longer lives there
  }
  c.cache().Renumber(page, y);
  MarkDirty(c, page);
  format::FileHeader& h = c.mutable_header();
  if (h.root_page == Stored(x)) {
    h.root_page = Stored(y);
    return;
  }
  if (page->packed ? page->block.size() == 0 : page->entries.empty()) Corrupt(InternalCode::kSeparatorMissing);
  const format::ByteView first_key = page->packed ? page->block.key(0) : page->entries.front().key();
  const format::Bytes first(first_key.begin(), first_key.end());
  const int level = page->level;
  // The parent: search from the root for the page's first key down to the
  // level above the page; its separator for that key must point to x.
  PageNumber n = h.root_page;
  for (;;) {
    CachedPage* p = c.AccessPage(n);
    if (p->level <= level) Corrupt(InternalCode::kSeparatorMissing);
    auto it = std::upper_bound(p->entries.begin(), p->entries.end(), format::ByteView(first),
                               [](format::ByteView k, const Entry& e) { return CompareKeys(k, e.key()) < 0; });
    if (it == p->entries.begin()) Corrupt(InternalCode::kSeparatorMissing);
    --it;
    if (p->level == level + 1) {
      if (it->child != Stored(x)) Corrupt(InternalCode::kSeparatorMissingOnMove);
      it->child = Stored(y);
      MarkDirty(c, p);
      return;
    }
    n = it->child;
  }
}

PageNumber PlacePage(FileContext& c, PageNumber p, int k) {
  const int j = UnitOf(c, p);
  if (j == k) return p;
  if (j != 0) {
    const PageNumber t = WriteStateOf(c).NewTemporary();
    MovePage(c, p, t);
    FreeSlot(c, p, j);
    p = t;
  }
  const std::uint32_t slot = AllocateSlot(c, k);
  MovePage(c, p, slot);
  return slot;
}

void FreePageNumber(FileContext& c, PageNumber p) { FreeSlot(c, p, UnitOf(c, p)); }

void CompactBlocks(FileContext& c) {
  format::FileHeader& h = c.mutable_header();
  for (int k = 2; k <= kMaxUnits; ++k) {
    const std::uint32_t uk = static_cast<std::uint32_t>(k);
    const std::uint32_t count = Pages(h, k);
    if (count > 1) {
      while (h.block_start[k] - h.block_end[k - 1] >= uk) {
        MovePage(c, h.block_end[k] - uk, h.block_start[k] - uk);
        h.block_start[k] -= uk;
        h.block_end[k] -= uk;
      }
    } else {
      const std::uint32_t target = h.block_end[k - 1];
      if (count == 1) MovePage(c, h.block_start[k], target);
      h.block_start[k] = target;
      h.block_end[k] = target + count * uk;
    }
  }
}

void SerialiseAndPlace(FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  struct Placing {
    FileWriteState& s;
    explicit Placing(FileWriteState& state) : s(state) { s.placing = true; }
    ~Placing() { s.placing = false; }
  } placing(s);
  // Empty blocks may sit anywhere in a file written elsewhere; placement
  // measures gaps between neighbours, so each empty block is put at the end
  // of the block below it first.
  format::FileHeader& h = c.mutable_header();
  for (int k = 1; k <= kMaxUnits; ++k)
    if (h.block_start[k] == h.block_end[k]) h.block_start[k] = h.block_end[k] = h.block_end[k - 1];
  for (;;) {
    std::vector<CachedPage*> todo;
    for (CachedPage* p : c.cache().dirty_pages())
      if (!s.images.count(p)) todo.push_back(p);
    if (todo.empty()) break;
    for (CachedPage* p : todo) {
      format::EncodedPage encoded;
      format::ThrowIfCorrupt(format::EncodePage(p->entries, p->level, p->size_estimate, &encoded));
      s.images[p] = std::move(encoded.image);
      PlacePage(c, p->number, encoded.unit_size);
    }
    CompactBlocks(c);
  }
}

}  // namespace engine::write
