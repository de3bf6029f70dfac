#include "engine/format/page.h"

#include <gtest/gtest.h>

#include "engine/format/block_map.h"

namespace engine::format {
namespace {

using IC = InternalCode;

Entry E(std::string key, std::string data = "", std::uint32_t child = 0) {
  Bytes b(key.begin(), key.end());
  b.insert(b.end(), data.begin(), data.end());
  return Entry(std::move(b), static_cast<std::uint16_t>(key.size()), child);
}

DecodedPage RoundTrip(const std::vector<Entry>& entries, std::uint8_t level, int* unit = nullptr) {
  EncodedPage enc;
  EXPECT_EQ(EncodePage(entries, level, 0, &enc), IC::kOk);
  SetPageHome(enc.image, 7);
  DecodedPage page;
  EXPECT_EQ(DecodePage(enc.image, enc.unit_size, 7, &page), IC::kOk);
  if (unit) *unit = enc.unit_size;
  return page;
}

TEST(Page, HandMadeLeafFixture) {
  // EmptyEntry, then "ab|x" and "ac|x": both lengths given for the first two
  // entries, the third shares one byte and repeats both lengths.
  Bytes image = {
      0x00, 0x03, 0x00, 0x00,  // home offset 0x300 = page 1
      0x00, 0x00,              // stored size (set below)
      0x00, 0x00,              // expanded size (set below)
      0x2A, 0x00,              // estimate 42
      0x03, 0x00,              // 3 entries
      0x00,                    // leaf
      0xC0, 0x00, 0x00, 0x00, 0x00,                 // EmptyEntry
      0xC0, 0x03, 0x00, 0x02, 0x00, 'a', 'b', 'x',  // len 3, key 2
      0x01, 'c', 'x',                               // shares "a", lengths as before
  };
  StoreU16Le(image.data() + 4, static_cast<std::uint16_t>(image.size()));
  StoreU16Le(image.data() + 6, static_cast<std::uint16_t>(image.size()));
  image.resize(256, kPadByte);
  DecodedPage page;
  ASSERT_EQ(DecodePage(image, 1, 1, &page), IC::kOk);
  ASSERT_EQ(page.entries.size(), 3u);
  EXPECT_TRUE(page.entries[0].IsEmptyEntry());
  EXPECT_EQ(page.entries[1], E("ab", "x"));
  EXPECT_EQ(page.entries[2], E("ac", "x"));
  EXPECT_EQ(page.size_estimate(), 42);

  // The writer produces exactly these bytes for the same entries.
  EncodedPage enc;
  ASSERT_EQ(EncodePage(page.entries, 0, 42, &enc), IC::kOk);
  SetPageHome(enc.image, 1);
  EXPECT_EQ(enc.image, image);
}

TEST(Page, IndexPageRoundTripKeepsChildren) {
  std::vector<Entry> entries = {E("", "", 10), E("m", "", 11), E("t", "", 12)};
  int unit = 0;
  DecodedPage page = RoundTrip(entries, 2, &unit);
  EXPECT_EQ(page.level(), 2);
  EXPECT_EQ(page.entries, entries);
  EXPECT_EQ(page.size_estimate(), SizeEstimate(entries, 2));
  EXPECT_EQ(SizeEstimate(entries, 2), 13u + 3 * (5 + 4) + 2);
}

TEST(Page, UnitSizeAndPadding) {
  // One entry of n bytes codes to 13 + 5 + n stored bytes.
  std::vector<Entry> at256 = {E(std::string(200, 'k'), std::string(38, 'd'))};  // 256
  std::vector<Entry> at257 = {E(std::string(200, 'k'), std::string(39, 'd'))};  // 257
  // No runs of equal bytes, so the pages stay plain and the sizes exact.
  for (auto* v : {&at256, &at257})
    for (std::size_t i = 0; i < v->front().size(); ++i) v->front().bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  EncodedPage a, b;
  ASSERT_EQ(EncodePage(at256, 0, 0, &a), IC::kOk);
  ASSERT_EQ(EncodePage(at257, 0, 0, &b), IC::kOk);
  EXPECT_EQ(a.unit_size, 1);
  EXPECT_EQ(a.image.size(), 256u);
  EXPECT_EQ(b.unit_size, 2);
  ASSERT_EQ(b.image.size(), 512u);
  EXPECT_EQ(LoadU16Le(b.image.data() + 4), 257);
  for (std::size_t i = 257; i < 512; ++i) ASSERT_EQ(b.image[i], kPadByte) << i;
}

TEST(Page, SharedPrefixCappedAt63) {
  std::string common(100, 'p');
  std::vector<Entry> entries = {E(common + "a"), E(common + "b")};
  Bytes area;
  EncodeEntries(entries, &area);
  // Second entry: flag byte with prefix 63 and no lengths, then 101 - 63 bytes.
  std::size_t second = 1 + 2 + 2 + 101;
  EXPECT_EQ(area[second], 63);
  EXPECT_EQ(area.size(), second + 1 + (101 - 63));
  EXPECT_EQ(RoundTrip(entries, 0).entries, entries);
}

TEST(Page, CompressedOnlyWhenItSavesAUnit) {
  // 400 zero bytes of data compress below 256 bytes: stored in one unit.
  std::vector<Entry> runs = {Entry(), E("key", std::string(400, '\0'))};
  EncodedPage enc;
  ASSERT_EQ(EncodePage(runs, 0, 0, &enc), IC::kOk);
  EXPECT_TRUE(enc.compressed);
  EXPECT_EQ(enc.unit_size, 1);
  EXPECT_LT(LoadU16Le(enc.image.data() + 4), LoadU16Le(enc.image.data() + 6));
  EXPECT_EQ(RoundTrip(runs, 0).entries, runs);

  // A run that saves bytes but not a unit leaves the page plain.
  std::vector<Entry> small = {E("key", std::string(20, 'r'))};
  ASSERT_EQ(EncodePage(small, 0, 0, &enc), IC::kOk);
  EXPECT_FALSE(enc.compressed);
  EXPECT_EQ(LoadU16Le(enc.image.data() + 4), LoadU16Le(enc.image.data() + 6));
}

TEST(Page, WriterChecks) {
  std::vector<Entry> entries = {E("abc", "def")};
  EncodedPage enc;
  EXPECT_EQ(EncodePage(entries, 0, 20, &enc), IC::kCodedSizeOverEstimate);
  std::vector<Entry> huge = {E("k", std::string(15100, 'x'))};
  for (std::size_t i = 0; i < huge[0].size(); ++i) huge[0].bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(EncodePage(huge, 0, 0, false, &enc), IC::kStoredPageTooLarge);
}

// A small valid leaf image to damage.
Bytes ValidLeaf() {
  EncodedPage enc;
  EXPECT_EQ(EncodePage({Entry(), E("ab", "x"), E("ac", "y")}, 0, 0, &enc), IC::kOk);
  return enc.image;
}

TEST(Page, DamagedPagesReportTheirCode) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    IC code;
  } cases[] = {
      {"stored size needs two units", [](Bytes& b) { StoreU16Le(b.data() + 4, 300); }, IC::kPageUnitMismatch},
      {"stored size zero", [](Bytes& b) { StoreU16Le(b.data() + 4, 0); }, IC::kPageUnitMismatch},
      {"stored size below header", [](Bytes& b) { StoreU16Le(b.data() + 4, 12); }, IC::kPageTooShort},
      {"stored above expanded", [](Bytes& b) { StoreU16Le(b.data() + 6, 14); }, IC::kStoredOverExpanded},
      {"entry count too small", [](Bytes& b) { StoreU16Le(b.data() + 10, 2); }, IC::kEntryAreaMismatch},
      {"entry count too large", [](Bytes& b) { StoreU16Le(b.data() + 10, 4); }, IC::kEntryOverrunsArea},
      {"child array past stored size", [](Bytes& b) { b[12] = 1; StoreU16Le(b.data() + 10, 60); },
       IC::kChildArrayOverflow},
      {"entry length past area", [](Bytes& b) { StoreU16Le(b.data() + 19, 200); }, IC::kEntryOverrunsArea},
      {"key longer than entry", [](Bytes& b) { StoreU16Le(b.data() + 21, 9); }, IC::kKeyLongerThanEntry},
      {"prefix longer than previous", [](Bytes& b) { b[26] = 0x05; }, IC::kPrefixTooLong},
      {"entries out of order", [](Bytes& b) { b[27] = 'a'; }, IC::kEntriesOutOfOrder},
      {"home offset of another page", [](Bytes& b) { StoreU32Le(b.data(), 0x400); }, IC::kPageHomeMismatch},
      // Two faults: the one met first in entry order is reported.
      {"out of order, then count too large", [](Bytes& b) { b[27] = 'a'; StoreU16Le(b.data() + 10, 4); },
       IC::kEntriesOutOfOrder},
      {"out of order, then count too small", [](Bytes& b) { b[27] = 'a'; StoreU16Le(b.data() + 10, 2); },
       IC::kEntryAreaMismatch},
      {"key longer than entry, then out of order", [](Bytes& b) { StoreU16Le(b.data() + 21, 9); b[27] = 'a'; },
       IC::kKeyLongerThanEntry},
  };
  for (const auto& c : cases) {
    Bytes image = ValidLeaf();
    SetPageHome(image, 1);
    DecodedPage page;
    ASSERT_EQ(DecodePage(image, 1, 1, &page), IC::kOk) << c.what;
    c.damage(image);
    EXPECT_EQ(DecodePage(image, 1, 1, &page), c.code) << c.what;
  }
}

TEST(Page, ImageShorterThanItsUnitOrBadUnit) {
  Bytes image = ValidLeaf();
  DecodedPage page;
  EXPECT_EQ(DecodePage(ByteView(image).first(100), 1, std::nullopt, &page), IC::kShortRead);
  EXPECT_EQ(DecodePage(image, 0, std::nullopt, &page), IC::kPageNotInBlock);
  EXPECT_EQ(DecodePage(image, 2, std::nullopt, &page), IC::kShortRead);
}

TEST(Page, DamagedCompressedArea) {
  std::vector<Entry> runs = {Entry(), E("key", std::string(400, '\0'))};
  EncodedPage enc;
  ASSERT_EQ(EncodePage(runs, 0, 0, &enc), IC::kOk);
  ASSERT_TRUE(enc.compressed);
  // The first segment's literal count sits right after the header.
  Bytes image = enc.image;
  image[13] = 0x7F;
  DecodedPage page;
  // Literal count 127 is not past the end (405 bytes to produce), but the
  // literal bytes then run past the stored size.
  EXPECT_NE(DecodePage(image, 1, std::nullopt, &page), IC::kOk);
  image = enc.image;
  StoreU16Le(image.data() + 6, 31);  // expanded size below what the runs produce (stored is 30)
  EXPECT_EQ(DecodePage(image, 1, std::nullopt, &page), IC::kRunRepeatTooLong);
}

TEST(Page, SplitRule) {
  EXPECT_FALSE(NeedsSplit(15094, 1));
  EXPECT_TRUE(NeedsSplit(15095, 1));
  EXPECT_FALSE(NeedsSplit(4097, 20));
  EXPECT_TRUE(NeedsSplit(4097, 21));
  EXPECT_FALSE(NeedsSplit(4096, 21));
}

}  // namespace
}  // namespace engine::format
