/*
 * Tests for the file header, the block map and record numbering. SampleHeader builds one header
 * with three populated blocks and a gap, used by most cases. The tests pin the header fields to
 * their byte offsets and round-trip the header. They locate pages by unit size, round sizes to
 * whole units and check CheckHeader against damaged block tables. Numbering tests cover the first
 * issued number, carry into the top byte and the exhaustion limit.
 */
#include "engine/format/header.h"

#include <gtest/gtest.h>

#include "engine/format/block_map.h"
#include "engine/format/numbering.h"

namespace engine::format {
namespace {

using IC = InternalCode;

// Unit-1 pages 0..3, unit-2 pages 4 and 6, one unit-3 page at 10, with units 8 and 9 belonging to
// no block; every later block is empty at 13, so the file ends after unit 13.
FileHeader SampleHeader() {
  FileHeader h;
  h.journal_start = 0x1000;
  h.journal_end = 0x1200;
  h.last_number = 0x01020304;
  h.change_counter = 9;
  h.root_page = 5;
  h.block_start[1] = 0;
  h.block_end[1] = 4;   // pages 0..3
  h.block_start[2] = 4;
  h.block_end[2] = 8;   // pages 4, 6
  h.block_start[3] = 10;
  h.block_end[3] = 13;  // page 10 (gap of two units below)
  for (int k = 4; k < kBlockCount; ++k) h.block_start[k] = h.block_end[k] = 13;
  return h;
}

TEST(Header, FieldsAtTheirOffsets) {
  // The encoded header is exactly 512 bytes, the size recorded at offset 4.
  Bytes b = EncodeHeader(SampleHeader());
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(LoadU32Le(&b[0]), 0u);
  EXPECT_EQ(LoadU16Le(&b[4]), 512);
  EXPECT_EQ(LoadU32Le(&b[6]), 0x1000u);
  EXPECT_EQ(LoadU32Le(&b[10]), 0x1200u);
  EXPECT_EQ(std::string(b.begin() + 14, b.begin() + 18), "rAvL");
  EXPECT_EQ(LoadU16Le(&b[18]), 0);
  // LastNumber is big-endian so its bytes increment with carry from offset 23.
  EXPECT_EQ((Bytes(b.begin() + 20, b.begin() + 24)), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(LoadU32Le(&b[24]), 9u);
  EXPECT_EQ(LoadU32Le(&b[28]), 5u);
  EXPECT_EQ(LoadU32Le(&b[32 + 4 * 2]), 4u);    // BlockStart[2]
  EXPECT_EQ(LoadU32Le(&b[272 + 4 * 3]), 13u);  // BlockEnd[3]
  // 272 + 4 × 59 = 508, so this word fills the header's last four bytes.
  EXPECT_EQ(LoadU32Le(&b[272 + 4 * 59]), 13u);  // last word of the header
}

TEST(Header, RoundTripAndNotATableFile) {
  Bytes b = EncodeHeader(SampleHeader());
  FileHeader h;
  ASSERT_EQ(DecodeHeader(b, &h), HeaderResult::kOk);
  EXPECT_EQ(h, SampleHeader());
  EXPECT_TRUE(h.JournalPending());

  // A header one byte short, an empty buffer or a changed signature byte all mean the bytes are
  // not a table file.
  EXPECT_EQ(DecodeHeader(ByteView(b).first(511), &h), HeaderResult::kNotTableFile);
  EXPECT_EQ(DecodeHeader(ByteView(), &h), HeaderResult::kNotTableFile);
  b[15] = 'a';
  EXPECT_EQ(DecodeHeader(b, &h), HeaderResult::kNotTableFile);
}

TEST(Header, NewFile) {
  FileHeader h = NewFileHeader();
  EXPECT_EQ(h.header_size, 512);
  EXPECT_FALSE(h.HasRoot());
  EXPECT_FALSE(h.JournalPending());
  EXPECT_EQ(FileEnd(h), 512u);
  EXPECT_EQ(CheckHeader(h), IC::kOk);
}

TEST(BlockMap, LocatesPagesByUnitSize) {
  FileHeader h = SampleHeader();
  struct Case {
    std::uint32_t page;
    IC code;
    int unit;
  } cases[] = {
      {0, IC::kOk, 1},          {3, IC::kOk, 1},          {4, IC::kOk, 2},
      {6, IC::kOk, 2},          {5, IC::kPageMisaligned, 0}, {8, IC::kPageNotInBlock, 0},
      {10, IC::kOk, 3},         {11, IC::kPageMisaligned, 0}, {13, IC::kPageNotInBlock, 0},
      {0xFFFFFFFF, IC::kPageNotInBlock, 0},
  };
  // Page 5 is inside the unit-2 block but 5 − 4 is not a multiple of 2, and 11 − 10 is not a
  // multiple of 3, so both are misaligned; 8 falls in the gap and 13 is at the end of the blocks.
  for (const auto& c : cases) {
    int unit = 0;
    EXPECT_EQ(LocatePage(h, c.page, &unit), c.code) << c.page;
    if (c.code == IC::kOk) {
      EXPECT_EQ(unit, c.unit) << c.page;
    }
  }
  // UnitSizeOf reports the block's unit size even for the misaligned page 5.
  EXPECT_EQ(UnitSizeOf(h, 5), 2);
  // Pages are numbered in 256-byte units after the 512-byte header: page 4 starts at 4 × 256 + 512
  // = 1536.
  EXPECT_EQ(PageOffset(4), 4u * 256 + 512);
  EXPECT_EQ(FileEnd(h), 13u * 256 + 512);
}

TEST(BlockMap, Rounding) {
  // Sizes round up to a multiple of 256, and 0 stays 0.
  EXPECT_EQ(RoundUpToUnit(1), 256u);
  EXPECT_EQ(RoundUpToUnit(256), 256u);
  EXPECT_EQ(RoundUpToUnit(257), 512u);
  EXPECT_EQ(RoundUpToUnit(15104), 15104u);
  EXPECT_EQ(RoundUpToUnit(0), 0u);
}

TEST(BlockMap, DamagedBlockTables) {
  struct Case {
    const char* what;
    void (*damage)(FileHeader&);
    IC code;
  } cases[] = {
      {"inverted", [](FileHeader& h) { h.block_start[2] = 9; }, IC::kBlockRangeInverted},
      {"ragged", [](FileHeader& h) { h.block_end[2] = 7; }, IC::kBlockRangeRagged},
      {"overlap", [](FileHeader& h) { h.block_start[3] = 7; h.block_end[3] = 10; }, IC::kBlocksOverlap},
      {"root outside", [](FileHeader& h) { h.root_page = 9; }, IC::kRootNotInBlock},
  };
  ASSERT_EQ(CheckHeader(SampleHeader()), IC::kOk);
  for (const auto& c : cases) {
    FileHeader h = SampleHeader();
    c.damage(h);
    EXPECT_EQ(CheckHeader(h), c.code) << c.what;
  }
}

TEST(Numbering, IssuesUntilTheTopByteWouldReach0xFE) {
  std::uint32_t last = 0;
  std::uint32_t n = 0;
  // From 0 the first number is 1, so record number 0 is never handed out.
  ASSERT_EQ(IssueNumber(&last, &n), IC::kOk);
  EXPECT_EQ(n, 1u);  // record number 0 is never issued

  last = 0x00FFFFFF;  // carry into the top byte
  ASSERT_EQ(IssueNumber(&last, &n), IC::kOk);
  EXPECT_EQ(n, 0x01000000u);

  last = 0xFDFFFFFE;
  ASSERT_EQ(IssueNumber(&last, &n), IC::kOk);
  EXPECT_EQ(n, 0xFDFFFFFFu);
  // The next number would be 0xFE000000, whose top byte reaches 0xFE, so it is refused.
  EXPECT_EQ(IssueNumber(&last, &n), IC::kCounterExhausted);
  EXPECT_EQ(last, 0xFDFFFFFFu);  // a refused number is not used up

  FileHeader h;
  h.last_number = 41;
  ASSERT_EQ(IssueNumber(&h, &n), IC::kOk);
  EXPECT_EQ(h.last_number, 42u);
  // last_number is stored big-endian at offsets 20..23, so the low byte 42 lands at offset 23.
  Bytes b = EncodeHeader(h);
  EXPECT_EQ(b[23], 42);
}

}  // namespace
}  // namespace engine::format
