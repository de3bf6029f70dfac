/*
 * Test helper that checks a whole table file image by walking its tree. WalkFile optionally
 * deciphers a copy of the image, decodes and checks the header, then decodes the root to learn the
 * tree height. Walk descends from the root through each separator's child, using a set of seen
 * page numbers to catch pages reached twice. It collects leaf entries in order and counts pages
 * and compressed pages in the shared WalkResult. Shape faults that return no internal code are
 * reported in the problem string, and the walk continues after them. A final count of block slots
 * confirms every slot is a page reached from the root.
 */
#include "file_walk.h"

#include <set>

#include "engine/format/block_map.h"
#include "engine/format/cipher.h"
#include "engine/format/page.h"

namespace engine::format::testing {

namespace {

InternalCode Walk(const Bytes& file, std::uint32_t page_number, int expected_level, ByteView expected_first,
                  std::set<std::uint32_t>* seen, WalkResult* out) {
  int unit = 0;
  // The block map gives the page's size in units; a page outside any block or misaligned stops the
  // walk with that code.
  if (InternalCode c = LocatePage(out->header, page_number, &unit); !Ok(c)) return c;
  // The page is recorded as seen before decoding, so a cycle or a child shared by two parents ends
  // at the second visit.
  if (!seen->insert(page_number).second) {
    out->problem = "page reached twice";
    return InternalCode::kOk;
  }
  std::uint64_t at = PageOffset(page_number);
  // The whole page, unit count × kPageUnit bytes from its offset, must lie inside the image.
  if (at + static_cast<std::uint64_t>(unit) * kPageUnit > file.size()) return InternalCode::kShortRead;
  DecodedPage page;
  ByteView image(file.data() + at, static_cast<std::size_t>(unit) * kPageUnit);
  if (InternalCode c = DecodePage(image, unit, page_number, &page); !Ok(c)) return c;
  ++out->pages;
  // A page stored in fewer bytes than it expands to counts as compressed.
  if (page.header.stored_size < page.header.expanded_size) ++out->compressed_pages;
  // A negative expected level skips the check; children are always given the parent's level minus
  // one.
  if (expected_level >= 0 && page.level() != expected_level) out->problem = "level mismatch";
  if (page.entries.empty()) {
    out->problem = "empty page";
    return InternalCode::kOk;
  }
  // A child's first key must equal the separator that leads to it; for the root the expected key
  // is empty.
  if (CompareKeys(page.entries.front().key(), expected_first) != 0) out->problem = "separator mismatch";
  // A page the writer would have split, or whose stored estimate differs from one recomputed from
  // its entries, is recorded as a shape problem.
  if (NeedsSplit(page.size_estimate(), page.entries.size())) out->problem = "page the writer would split";
  if (page.size_estimate() != SizeEstimate(page.entries, page.level())) out->problem = "estimate mismatch";
  if (page.level() == 0) {
    // Leaves are visited left to right, so appending here yields entries in tree order; they are
    // moved because the decoded page is discarded.
    for (Entry& e : page.entries) out->entries.push_back(std::move(e));
    return InternalCode::kOk;
  }
  for (const Entry& e : page.entries) {
    // Separators in internal pages must carry only a key and a child page number.
    if (!e.data().empty()) out->problem = "separator with data";
    if (InternalCode c = Walk(file, e.child, page.level() - 1, e.key(), seen, out); !Ok(c)) return c;
  }
  return InternalCode::kOk;
}

}  // namespace

InternalCode WalkFile(const Bytes& input, const std::optional<std::string>& password, WalkResult* out) {
  // The image is copied because DecipherBuffer works on the buffer in place.
  Bytes file = input;
  if (password)
    if (InternalCode c = DecipherBuffer(MakeOwnerKey(*password), file); !Ok(c)) return c;
  // A header that does not decode is a problem for the caller to see, not an internal error, so
  // the walk stops with kOk.
  if (DecodeHeader(file, &out->header) != HeaderResult::kOk) {
    out->problem = "not a table file";
    return InternalCode::kOk;
  }
  if (InternalCode c = CheckHeader(out->header); !Ok(c)) return c;
  if (FileEnd(out->header) != file.size()) out->problem = "file end differs from the image size";
  int unit = 0;
  if (InternalCode c = LocatePage(out->header, out->header.root_page, &unit); !Ok(c)) return c;
  DecodedPage root;
  std::uint64_t at = PageOffset(out->header.root_page);
  // The root is decoded here without a page number only to learn its level; Walk decodes it again
  // with its number.
  if (InternalCode c = DecodePage(ByteView(file.data() + at, unit * kPageUnit), unit, std::nullopt, &root); !Ok(c))
    return c;
  out->levels = root.level() + 1;
  std::set<std::uint32_t> seen;
  if (InternalCode c = Walk(file, out->header.root_page, root.level(), ByteView(), &seen, out); !Ok(c)) return c;
  // Blocks are dense: every slot holds a page of the tree.
  std::size_t slots = 0;
  // Block k holds pages of k units each, so its slot count is its unit span divided by k; for a
  // span 4..8 in block 2 that is 2 slots.
  for (int k = 1; k <= kMaxUnits; ++k) slots += (out->header.block_end[k] - out->header.block_start[k]) / k;
  if (slots != seen.size()) out->problem = "block slots without a page";
  return InternalCode::kOk;
}

}  // namespace engine::format::testing
