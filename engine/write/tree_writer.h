// Entry tree writing: insertion with page splits, removal with separator
// upkeep and the freeing of emptied pages, the cursor fast paths and the
// root of a new file. Everything happens in the page cache; changed pages
// are dirty until the commit serialises and places them (page_placement.h).
//
// Invariants kept:
// - every page is a sorted run of entries with distinct key parts;
// - an index page holds, for each child, a separator whose key part equals
//   the child's first key part (the EmptyEntry's empty key for the leftmost);
// - the EmptyEntry is never removed, so the leftmost leaf never empties and
//   the tree never loses a level;
// - a page's size estimate is 13 + sum(entry length + 5) (+ 4 per entry in
//   an index page): never below its coded size;
// - a leaf's fence, when known, is at or below the first key of the next
//   leaf, so a key past the leaf's last entry and below the fence belongs
//   to the leaf (learnt on the way down, kept exact by splits).
//
// All functions throw format::CorruptionError on damage or misuse (the
// operation entry turns it into error 90).
#pragma once

#include "engine/format/entry.h"
#include "engine/read/file_context.h"
#include "engine/write/write_state.h"

namespace engine::write {

// Enters writing mode for the current operation: validates the header
// (which, for a writer, recovers a pending journal first) and sets the
// writing flag that every insert and remove checks.
int StartWrite(FileContext& context);
// Leaves writing mode at the end of the operation (after its commit).
void EndWrite(FileContext& context);

// The root of a new file (ChangeCounter 0): a temporary page holding the
// EmptyEntry. Does nothing when the file has a root.
void EnsureRoot(FileContext& context);

// Adds `e` at `level` (0 for stored entries; separators one above their page).
void Insert(FileContext& context, const format::Entry& e, int level = 0);
// Removes the entry whose key part equals `key`.
void Remove(FileContext& context, format::ByteView key);

// Inserts `e` into the leaf the cursor stands on when it belongs right after
// the cursor's entry and before its successor in that leaf; otherwise from
// the root. The cursor then stands on `e`.
void InsertAtCursor(FileContext& context, read::Cursor& cursor, const format::Entry& e);
// As InsertAtCursor for an entry that may already exist: false, with
// nothing changed, when an entry with e's key part is there.
bool InsertIfAbsent(FileContext& context, read::Cursor& cursor, const format::Entry& e);
// The same, moving `e` into the tree when it is inserted (e is then left
// empty); when false is returned e is as it was.
bool TakeIfAbsent(FileContext& context, read::Cursor& cursor, format::Entry& e);

// Moves the longest prefix of run[from..] into the cursor's leaf that goes
// right after the cursor's entry, before its successor there (or its fence),
// without a split, in one step; the cursor then stands on the last one. The entries
// must ascend. Returns how many were taken (0: insert the next one by one).
// The tree is the same as after inserting them one at a time.
std::size_t InsertRunAtCursor(FileContext& context, read::Cursor& cursor, std::vector<format::Entry>& run,
                              std::size_t from);

// A leaf entry found for changing its data part in place.
struct LeafEntry {
  CachedPage* page = nullptr;
  format::Entry* entry = nullptr;  // valid until the next page access
  explicit operator bool() const { return entry != nullptr; }
};
// The stored entry whose key part equals `key` (never the EmptyEntry), or
// none. The leaf of `near`, when it encloses the key, is looked at first.
LeafEntry FindForChange(FileContext& context, format::ByteView key, const read::Cursor* near = nullptr);
// Overwrites the entry's data part with `data` of the same length and marks
// its page dirty. The key part and so the entry's place stay: cursors
// standing on the page stay valid.
void ReplaceData(FileContext& context, const LeafEntry& at, format::ByteView data);

// Removes the cursor's entry; the cursor moves to its predecessor (or to
// the EmptyEntry, when none: it is then left unplaced with an empty key).
void RemoveAtCursor(FileContext& context, read::Cursor& cursor);

// Marks a page changed (internal code 337 outside writing mode).
void MarkDirty(FileContext& context, CachedPage* page);

}  // namespace engine::write
