// Random damage to valid pages and definition streams: every result is
// either a clean decode or an internal code, never a read outside the
// buffer (these tests run under AddressSanitizer).
#include <gtest/gtest.h>

#include <random>

#include "engine/format/format.h"

namespace engine::format {
namespace {

// The entry's bytes are the key followed by the data; the key length separates them, and child is
// the child link the level-1 page below uses.
Entry E(const std::string& key, const std::string& data, std::uint32_t child = 0) {
  Bytes b(key.begin(), key.end());
  b.insert(b.end(), data.begin(), data.end());
  return Entry(std::move(b), static_cast<std::uint16_t>(key.size()), child);
}

TEST(DamageSweep, PagesDecodeOrFailCleanly) {
  // Three seed pages: a leaf with shared key prefixes and a longer value, a level-1 page whose
  // entries carry only child links, and a leaf with long runs of blanks and zeros.
  std::vector<std::pair<std::vector<Entry>, std::uint8_t>> pages = {
      {{Entry(), E("alpha", "one"), E("alphabet", "two"), E("beta", std::string(70, 'x'))}, 0},
      {{E("", "", 3), E("k", "", 4), E("q", "", 5)}, 1},
      {{Entry(), E("key", std::string(300, ' ')), E("kez", std::string(300, '\0'))}, 0},
  };
  std::mt19937 rng(11);
  std::size_t failures = 0;
  for (const auto& [entries, level] : pages) {
    EncodedPage enc;
    ASSERT_EQ(EncodePage(entries, level, 0, &enc), InternalCode::kOk);
    for (int round = 0; round < 3000; ++round) {
      Bytes image = enc.image;
      // Each round overwrites 1 to 4 random positions with random bytes.
      int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips; ++f) image[rng() % image.size()] = static_cast<std::uint8_t>(rng());
      DecodedPage page;
      if (DecodePage(image, enc.unit_size, std::nullopt, &page) != InternalCode::kOk) {
        ++failures;
        continue;
      }
      // A page that still decodes keeps the format's invariants.
      for (std::size_t i = 1; i < page.entries.size(); ++i)
        ASSERT_LT(CompareKeys(page.entries[i - 1].key(), page.entries[i].key()), 0);
    }
  }
  // At least one damaged image must be refused, showing the sweep does reach the decoder's checks.
  EXPECT_GT(failures, 0u);
}

TEST(DamageSweep, DefinitionStreamsReadOrFailCleanly) {
  TableDefinition d;
  d.record_length = 30;
  d.fields = {{.type = kTypeLong, .offset = 0, .name = "A", .size = 4},
              {.type = kTypeCString, .offset = 4, .name = "B", .size = 20, .ordinal = 1, .element_size = 20,
               .picture = "@s20"},
              {.type = kTypeDecimal, .offset = 24, .name = "C", .size = 6, .ordinal = 2, .places = 2,
               .decimal_size = 6}};
  d.memos = {{.name = "M", .max_size = 10}};
  d.keys = {{.name = "K", .components = {{1, 0}, {0, 1}}}};
  const Bytes stream = WriteDefinition(d);
  std::mt19937 rng(5);
  for (int round = 0; round < 5000; ++round) {
    Bytes s = stream;
    int flips = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < flips; ++f) s[rng() % s.size()] = static_cast<std::uint8_t>(rng());
    // In one round out of four the stream is also cut to a random shorter length, possibly to
    // nothing.
    if (rng() % 4 == 0) s.resize(rng() % s.size());
    TableDefinition read;
    if (ReadDefinition(s, &read) != InternalCode::kOk) continue;
    // What reads is within bounds: its keys encode from a record of its length.
    Bytes record(read.record_length, 0x41);
    for (std::size_t k = 0; k < read.keys.size(); ++k) {
      KeySpec spec;
      ASSERT_EQ(KeySpecFromDefinition(read, k, &spec), InternalCode::kOk);
      Bytes value;
      ASSERT_EQ(EncodeKeyValue(spec, record, DefaultCollation(), false, &value), InternalCode::kOk);
    }
    DefinitionMismatch m;
    // Once a damaged stream reads, verifying it against the undamaged declaration still returns
    // kOk; any difference goes into m instead.
    ASSERT_EQ(VerifyDefinition(s, d, true, &m), InternalCode::kOk);
  }
}

}  // namespace
}  // namespace engine::format
