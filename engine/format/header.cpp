/*
 * Reads and writes the fixed 512-byte table file header and checks its block table. DecodeHeader
 * and EncodeHeader use the same offsets field by field. The layout covers all 512 bytes, so a
 * decoded header re-encodes to the same bytes, except the reserved word at 18, which decoding
 * skips and encoding writes as zero. DecodeHeader judges only length and magic; CheckHeader judges
 * the block ranges and the root page afterwards.
 */
#include "engine/format/header.h"

#include <cstring>

namespace engine::format {

namespace {
// BlockStart holds 60 u32 words from offset 32, bytes 32..271, so BlockEnd starts right after it
// at 272 and ends at byte 511.
constexpr std::size_t kBlockStartOffset = 32;
constexpr std::size_t kBlockEndOffset = 272;
}  // namespace

HeaderResult DecodeHeader(ByteView bytes, FileHeader* out) {
  if (bytes.size() < kHeaderSize) return HeaderResult::kNotTableFile;
  const std::uint8_t* p = bytes.data();
  // *out is written only after both the length and the magic pass; on kNotTableFile the caller's
  // header is left untouched.
  if (std::memcmp(p + kMagicOffset, kMagic, 4) != 0) return HeaderResult::kNotTableFile;
  FileHeader h;
  h.own_address = LoadU32Le(p);
  h.header_size = LoadU16Le(p + 4);
  h.journal_start = LoadU32Le(p + 6);
  h.journal_end = LoadU32Le(p + 10);
  h.last_number = LoadU32Be(p + kLastNumberOffset);
  h.change_counter = LoadU32Le(p + 24);
  h.root_page = LoadU32Le(p + 28);
  for (int k = 0; k < kBlockCount; ++k) {
    h.block_start[k] = LoadU32Le(p + kBlockStartOffset + 4 * k);
    h.block_end[k] = LoadU32Le(p + kBlockEndOffset + 4 * k);
  }
  *out = h;
  return HeaderResult::kOk;
}

FileHeader NewFileHeader() { return FileHeader{}; }

void EncodeHeader(const FileHeader& h, std::uint8_t out[kHeaderSize]) {
  // No field covers bytes 18-19, so this zeroing is what leaves the reserved word 0.
  std::memset(out, 0, kHeaderSize);
  StoreU32Le(out, h.own_address);
  StoreU16Le(out + 4, h.header_size);
  StoreU32Le(out + 6, h.journal_start);
  StoreU32Le(out + 10, h.journal_end);
  std::memcpy(out + kMagicOffset, kMagic, 4);
  StoreU32Be(out + kLastNumberOffset, h.last_number);
  StoreU32Le(out + 24, h.change_counter);
  StoreU32Le(out + 28, h.root_page);
  for (int k = 0; k < kBlockCount; ++k) {
    StoreU32Le(out + kBlockStartOffset + 4 * k, h.block_start[k]);
    StoreU32Le(out + kBlockEndOffset + 4 * k, h.block_end[k]);
  }
}

Bytes EncodeHeader(const FileHeader& h) {
  Bytes out(kHeaderSize);
  EncodeHeader(h, out.data());
  return out;
}

InternalCode CheckHeader(const FileHeader& h) {
  // Blocks ascend by k without overlap; empty blocks may sit anywhere (their
  // bounds are not used), so only non-empty ranges are compared.
  std::uint32_t previous_end = 0;
  bool any = false;
  for (int k = 1; k < kBlockCount; ++k) {
    std::uint32_t start = h.block_start[k];
    std::uint32_t end = h.block_end[k];
    if (start > end) return InternalCode::kBlockRangeInverted;
    // These two checks run before the empty-range skip, so they hold for empty blocks too. The
    // span of block k must divide by k: with k = 3, a span of 12 passes and a span of 13 fails.
    if ((end - start) % static_cast<std::uint32_t>(k) != 0) return InternalCode::kBlockRangeRagged;
    if (start == end) continue;
    if (any && start < previous_end) return InternalCode::kBlocksOverlap;
    previous_end = end;
    any = true;
  }
  if (h.HasRoot()) {
    bool found = false;
    for (int k = 1; k < kBlockCount && !found; ++k)
      found = h.root_page >= h.block_start[k] && h.root_page < h.block_end[k];
    if (!found) return InternalCode::kRootNotInBlock;
  }
  return InternalCode::kOk;
}

}  // namespace engine::format
