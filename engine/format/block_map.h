// Page numbers, unit sizes and the file end, from the header's block table.
// Page n lives at byte offset n * 256 + 512; block k (1..59) holds the pages
// of k units in [BlockStart[k], BlockEnd[k]), at BlockStart[k] + m * k.
#pragma once

#include <cstdint>

#include "engine/format/codes.h"
#include "engine/format/header.h"

namespace engine::format {

inline constexpr std::uint32_t kPageUnit = 256;
inline constexpr int kMaxUnits = 59;
inline constexpr std::uint32_t kMaxStoredPage = 15104;  // 59 x 256 (0x3b00)
inline constexpr std::uint8_t kPadByte = 0xB0;

inline std::uint64_t PageOffset(std::uint32_t page) {
  return static_cast<std::uint64_t>(page) * kPageUnit + kHeaderSize;
}

// Rounds a size up to a multiple of 256 (256 stays 256, 257 becomes 512, 0 stays 0).
inline std::uint32_t RoundUpToUnit(std::uint32_t s) {
  return s - ((s - 1) & 0xFF) + 255;
}

// The unit size k (1..59) of the block whose range holds `page`.
// kPageNotInBlock when no block holds it; kPageMisaligned when it lies
// inside block k but not on a page boundary of that block.
InternalCode LocatePage(const FileHeader& header, std::uint32_t page, int* unit_size);

// Unit size of `page`, or 0 when it lies in no block (no alignment check).
int UnitSizeOf(const FileHeader& header, std::uint32_t page);

// File end in bytes: BlockEnd[k] * 256 + 512 for the highest non-empty block
// k in 59..1; when every block is empty, BlockEnd[0] * 256 + 512.
std::uint64_t FileEnd(const FileHeader& header);

}  // namespace engine::format
