// Page placement: every page of k units lies in block k, the blocks in
// ascending order of k, each block dense (its pages at BlockStart[k],
// BlockStart[k] + k, ... below BlockEnd[k]). Pages get their place at
// commit, after they were serialised; a freed slot is refilled at once by
// the block's last page; compaction closes the gaps between blocks.
//
// Moving a page renumbers its cached copy (loading it first), marks it dirty
// so that it is written at its new place, and repoints the root or the
// separator in its parent.
#pragma once

#include <cstdint>

#include "engine/read/file_context.h"
#include "engine/write/write_state.h"

namespace engine::write {

// Serialises every dirty page that has no image yet, gives each its place
// for its unit size, compacts the blocks, and repeats until every dirty
// page has an image (moves dirty parents whose child numbers changed).
void SerialiseAndPlace(FileContext& context);

// Gives page p the unit size k (moving it when it lies in another block or
// has a temporary number). Returns the page's number afterwards.
PageNumber PlacePage(FileContext& context, PageNumber p, int k);

// Frees the slot of a real page that left the tree.
void FreePageNumber(FileContext& context, PageNumber p);

// Closes the gaps between blocks (blocks 2..59; block 1 never moves).
void CompactBlocks(FileContext& context);

// Moves a page from number x to number y.
void MovePage(FileContext& context, PageNumber x, PageNumber y);

}  // namespace engine::write
