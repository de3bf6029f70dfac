// Page codec: the stored image of one page of the entry tree.
//
//   0 u32 home offset (page * 256 + 512)   4 u16 stored size   6 u16 expanded size
//   8 u16 size estimate   10 u16 entry count   12 u8 level
//  13 child array (level > 0: count x u32)     then the entry area
//
// The entry area is prefix-coded (flag byte: 0x80 = u16 entry length follows,
// 0x40 = u16 key length follows, bits 0-5 = bytes shared with the previous
// entry), and run-length compressed when stored size < expanded size. The
// image is padded with 0xB0 to its unit size (1..59 units of 256 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"
#include "engine/format/entry.h"

namespace engine::format {

inline constexpr std::size_t kPageHeaderSize = 13;
// The writer splits a page whose estimate exceeds this (or 4096 with > 20 entries).
inline constexpr std::uint32_t kSplitEstimate = 15094;
inline constexpr std::uint32_t kSplitEstimateMany = 4096;
inline constexpr std::size_t kSplitEntriesMany = 20;

struct PageHeaderFields {
  std::uint32_t home_offset = 0;
  std::uint16_t stored_size = 0;
  std::uint16_t expanded_size = 0;
  std::uint16_t size_estimate = 0;
  std::uint16_t entry_count = 0;
  std::uint8_t level = 0;
};

struct DecodedPage {
  PageHeaderFields header;
  std::vector<Entry> entries;  // ascending; index pages: entries[i].child set
  std::uint8_t level() const { return header.level; }
  std::uint16_t size_estimate() const { return header.size_estimate; }
};

// A page's entries decoded into one block instead of one buffer per entry:
// entry i is block[slots[i].offset, + slots[i].length), its first
// key_length bytes the key part. Same order and checks as DecodedPage.
struct EntrySlot {
  std::uint32_t offset = 0;
  std::uint16_t length = 0;
  std::uint16_t key_length = 0;
  std::uint32_t child = 0;  // index pages only
};

struct DecodedBlock {
  PageHeaderFields header;
  RawBytes block;
  std::vector<EntrySlot> slots;
  std::size_t size() const { return slots.size(); }
  ByteView bytes(std::size_t i) const { return ByteView(block.data() + slots[i].offset, slots[i].length); }
  ByteView key(std::size_t i) const { return ByteView(block.data() + slots[i].offset, slots[i].key_length); }
  Entry MakeEntry(std::size_t i) const;
};

// Reads the 13 header bytes (no checks beyond length: caller passes >= 13 bytes).
PageHeaderFields ReadPageHeader(const std::uint8_t* image);

// Decodes a page image of `unit_size` units (image.size() >= unit_size * 256).
// Checks, in order: stored size vs. unit size (kPageUnitMismatch), header
// sanity (kPageTooShort, kStoredOverExpanded, kChildArrayOverflow), run
// expansion, then entry decoding (kEntryAreaMismatch and the entry checks).
// When `expected_page` is given the home offset must match it
// (kPageHomeMismatch); leave it empty for tools that do not know the number.
InternalCode DecodePage(ByteView image, int unit_size, std::optional<std::uint32_t> expected_page,
                        DecodedPage* out);

// As DecodePage, into one block. `expanded` is scratch space for the run
// expansion (kept by callers that decode many pages).
InternalCode DecodePageBlock(ByteView image, int unit_size, std::optional<std::uint32_t> expected_page,
                             DecodedBlock* out, Bytes* expanded);
InternalCode DecodePageBlock(ByteView image, int unit_size, std::optional<std::uint32_t> expected_page,
                             DecodedBlock* out, RawBytes* expanded);

// As DecodeEntries, into out->block and out->slots (header untouched).
InternalCode DecodeEntriesBlock(ByteView area, std::size_t count, DecodedBlock* out);

// Decodes `count` prefix-coded entries that must fill `area` exactly.
// Also checks that key parts strictly ascend (kEntriesOutOfOrder).
InternalCode DecodeEntries(ByteView area, std::size_t count, std::vector<Entry>* out);

// Prefix-codes entries (ascending) as the writer does.
void EncodeEntries(const std::vector<Entry>& entries, Bytes* out);

// 13 + sum(entry length + 5) (+ 4 per entry when level > 0).
std::uint32_t SizeEstimate(const std::vector<Entry>& entries, std::uint8_t level);

// True when the writer would split a page with this estimate and entry count.
inline bool NeedsSplit(std::uint32_t estimate, std::size_t entry_count) {
  return estimate > kSplitEstimate || (estimate > kSplitEstimateMany && entry_count > kSplitEntriesMany);
}

struct EncodedPage {
  Bytes image;        // padded with 0xB0 to unit_size * 256; home offset 0 until SetPageHome
  int unit_size = 0;  // 1..59
  bool compressed = false;
};

// Serialises a page: header, child array from entries[i].child (index pages),
// prefix-coded entries, compressed when that saves a unit, padded.
// `size_estimate` is the estimate kept with the page; pass 0 to compute it.
// kCodedSizeOverEstimate when the coded size exceeds the estimate,
// kStoredPageTooLarge above 15104 bytes.
InternalCode EncodePage(const std::vector<Entry>& entries, std::uint8_t level,
                        std::uint32_t size_estimate, EncodedPage* out);
// As above; `allow_compression` false always stores the entry area plain.
InternalCode EncodePage(const std::vector<Entry>& entries, std::uint8_t level,
                        std::uint32_t size_estimate, bool allow_compression, EncodedPage* out);

// Completes an image for its place: home offset = page * 256 + 512.
void SetPageHome(Bytes& image, std::uint32_t page);
// Rewrites child i of an index-page image (after the children got their final numbers).
void SetPageChild(Bytes& image, std::size_t i, std::uint32_t child);

}  // namespace engine::format
