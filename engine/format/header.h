// The 512-byte file header at offset 0 of every table file.
//
// Layout (little-endian unless noted):
//   0 u32 own address (0)        4 u16 header size (512)
//   6 u32 JournalStart          10 u32 JournalEnd
//  14 "rAvL" magic              18 u16 reserved (0)
//  20 u32 BIG-endian LastNumber 24 u32 ChangeCounter
//  28 u32 RootPage              32 60 x u32 BlockStart     272 60 x u32 BlockEnd
#pragma once

#include <array>
#include <cstdint>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"

namespace engine::format {

inline constexpr std::size_t kHeaderSize = 512;
inline constexpr int kBlockCount = 60;           // blocks 0..59; block 0 holds no pages
inline constexpr std::uint8_t kMagic[4] = {'r', 'A', 'v', 'L'};
inline constexpr std::size_t kMagicOffset = 14;
inline constexpr std::size_t kLastNumberOffset = 20;

struct FileHeader {
  std::uint32_t own_address = 0;
  std::uint16_t header_size = kHeaderSize;
  std::uint32_t journal_start = 0;
  std::uint32_t journal_end = 0;
  std::uint32_t last_number = 0;     // numeric value; stored big-endian
  std::uint32_t change_counter = 0;  // 0 = the file has no root page yet
  std::uint32_t root_page = 0;
  std::array<std::uint32_t, kBlockCount> block_start{};
  std::array<std::uint32_t, kBlockCount> block_end{};

  bool JournalPending() const { return journal_start != journal_end; }
  bool HasRoot() const { return change_counter != 0; }
  bool operator==(const FileHeader&) const = default;
};

enum class HeaderResult {
  kOk,
  kNotTableFile,  // short or wrong magic: error 36, not a corruption
};

// Decodes the first 512 bytes of a file. Fewer than 512 bytes or a wrong
// magic give kNotTableFile. Nothing else is judged here (a zero-length file
// is the caller's case: use NewFileHeader).
HeaderResult DecodeHeader(ByteView bytes, FileHeader* out);

// The header of a zero-length (new) file: all fields 0 but the header size.
FileHeader NewFileHeader();

// Writes the 512 header bytes, with the magic; the reserved word is 0.
void EncodeHeader(const FileHeader& header, std::uint8_t out[kHeaderSize]);
Bytes EncodeHeader(const FileHeader& header);

// Structural check of the block table (blocks 1..59): each range not
// inverted, a whole number of k-unit pages, ranges ascending by k without
// overlap; and, when the file has a root, the root lying in a block.
// Returns the internal code of the first violation.
InternalCode CheckHeader(const FileHeader& header);

}  // namespace engine::format
