/*
 * Tests for journal parsing and building. PageImage encodes a small leaf page whose size sets its
 * unit count and stamps it with a home page number. The tests concatenate page and header images
 * into a journal, parse them back and check each image's home offset, length and file position.
 * Ranges that do not fit, a journal shorter than its range and page images with a bad or overlong
 * size field are each checked for the code they return.
 */
#include "engine/format/journal.h"

#include <gtest/gtest.h>

#include "engine/format/block_map.h"
#include "engine/format/page.h"

namespace engine::format {
namespace {

using IC = InternalCode;

// A leaf page of an empty entry and one entry with `data` bytes of key length 1; 10 data bytes fit
// one 256-byte unit, 400 need two.
Bytes PageImage(std::uint32_t page, std::size_t data) {
  EncodedPage enc;
  Bytes b(data);
  for (std::size_t i = 0; i < data; ++i) b[i] = static_cast<std::uint8_t>(i * 3 + 1);
  EXPECT_EQ(EncodePage({Entry(), Entry(b, 1)}, 0, 0, &enc), IC::kOk);
  SetPageHome(enc.image, page);
  return enc.image;
}

TEST(Journal, ListsPageAndHeaderImages) {
  FileHeader header;
  header.journal_start = 0x1000;
  Bytes journal = PageImage(3, 10);        // one unit
  Bytes second = PageImage(9, 400);        // two units
  journal.insert(journal.end(), second.begin(), second.end());
  Bytes header_image = EncodeHeader(FileHeader{});
  journal.insert(journal.end(), header_image.begin(), header_image.end());
  Bytes again = PageImage(3, 20);          // a later image of page 3 wins
  journal.insert(journal.end(), again.begin(), again.end());
  header.journal_end = header.journal_start + static_cast<std::uint32_t>(journal.size());

  std::vector<JournalImage> images;
  // The second argument bounds the journal's end; here it equals the journal end, so the range
  // just fits.
  ASSERT_EQ(ParseJournal(header, header.journal_end, journal, &images), IC::kOk);
  ASSERT_EQ(images.size(), 3u);
  // Page 3 keeps its first-seen place in the list, but its entry points at the later copy.
  EXPECT_EQ(images[0].home_offset, PageOffset(3));
  // The later page-3 image follows one unit of page 3, two units of page 9 and the 512-byte
  // header: 0x1000 + 256 + 512 + 512.
  EXPECT_EQ(images[0].file_offset, 0x1000u + 256 + 512 + 512);
  EXPECT_EQ(images[1].home_offset, PageOffset(9));
  EXPECT_EQ(images[1].length, 512u);
  // A home offset of 0 marks the header image, 512 bytes long.
  EXPECT_EQ(images[2].home_offset, 0u);
  EXPECT_EQ(images[2].length, 512u);
}

TEST(Journal, BuiltJournalParsesBack) {
  FileHeader next;
  next.change_counter = 8;
  next.block_end[1] = 6;  // pages 0-5, the root among them
  next.root_page = 5;
  Bytes journal = BuildJournal({PageImage(2, 10), PageImage(5, 300)}, next);
  FileHeader header;
  header.journal_start = 0x800;
  header.journal_end = header.journal_start + static_cast<std::uint32_t>(journal.size());
  std::vector<JournalImage> images;
  ASSERT_EQ(ParseJournal(header, header.journal_end, journal, &images), IC::kOk);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[1].home_offset, PageOffset(5));
  EXPECT_EQ(images[2].home_offset, 0u);
  FileHeader back;
  // The header image's offset is a file offset, so subtracting journal_start gives its place in
  // the journal buffer.
  ASSERT_EQ(DecodeHeader(ByteView(journal).subspan(images[2].file_offset - 0x800, 512), &back), HeaderResult::kOk);
  EXPECT_EQ(back, next);
}

TEST(Journal, DamagedJournals) {
  FileHeader header;
  header.journal_start = 0x1000;
  Bytes journal = PageImage(3, 10);
  header.journal_end = header.journal_start + 256;
  std::vector<JournalImage> images;
  // The journal end 0x1100 is past the bound 0x1064, so the range is refused.
  EXPECT_EQ(ParseJournal(header, 0x1000 + 100, journal, &images), IC::kJournalRange);
  FileHeader inverted = header;
  inverted.journal_start = inverted.journal_end + 1;
  // A start past the end is refused even with a generous bound.
  EXPECT_EQ(ParseJournal(inverted, 0x10000, Bytes{}, &images), IC::kJournalRange);
  // The buffer holds 200 bytes but the header claims a 256-byte journal.
  EXPECT_EQ(ParseJournal(header, 0x10000, ByteView(journal).first(200), &images), IC::kJournalRange);
  Bytes bad = journal;
  // The 16-bit size field at offset 4 of the page image is set to 5, which is rejected as a bad
  // image.
  StoreU16Le(bad.data() + 4, 5);
  EXPECT_EQ(ParseJournal(header, 0x10000, bad, &images), IC::kJournalImageBad);
  StoreU16Le(bad.data() + 4, 300);  // claims two units, one is there
  EXPECT_EQ(ParseJournal(header, 0x10000, bad, &images), IC::kJournalTruncated);
}

}  // namespace
}  // namespace engine::format
