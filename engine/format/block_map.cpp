/*
 * Maps page numbers onto the header's block table. A page belongs to the first block k in 1..59
 * whose half-open range [block_start[k], block_end[k]) holds it, and the file end is taken from
 * the highest block that is not empty.
 */
#include "engine/format/block_map.h"

namespace engine::format {

int UnitSizeOf(const FileHeader& h, std::uint32_t page) {
  for (int k = 1; k <= kMaxUnits; ++k)
    if (page >= h.block_start[k] && page < h.block_end[k]) return k;
  return 0;
}

InternalCode LocatePage(const FileHeader& h, std::uint32_t page, int* unit_size) {
  int k = UnitSizeOf(h, page);
  if (k == 0) return InternalCode::kPageNotInBlock;
  // A page must sit on a k-unit slot counted from its block's start. With block 3 starting at page
  // 10, page 16 is aligned because (16 - 10) % 3 is 0, while page 14 gives 4 % 3 = 1 and is
  // misaligned.
  if ((page - h.block_start[k]) % static_cast<std::uint32_t>(k) != 0)
    return InternalCode::kPageMisaligned;
  *unit_size = k;
  return InternalCode::kOk;
}

std::uint64_t FileEnd(const FileHeader& h) {
  for (int k = kMaxUnits; k >= 1; --k)
    if (h.block_start[k] != h.block_end[k]) return PageOffset(h.block_end[k]);
  return PageOffset(h.block_end[0]);
}

}  // namespace engine::format
