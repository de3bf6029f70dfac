/*
 * Tests the default collation block and OEM code page conversion: the weights that order key
 * bytes, the upper-case map and character classes, multi-character rules written into a copy of
 * the block, and per-field conversion of record strings. The block is read through its accessors;
 * ApplyCollation and FoldCase rewrite byte buffers in place, and ConvertRecordStrings converts
 * only the parts of a record that the definition's field types mark as text.
 */
#include "engine/format/collation.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/format/oem.h"

namespace engine::format {
namespace {

TEST(Collation, DefaultBlockLayout) {
  const CollationBlock& c = DefaultCollation();
  // The default block is 1152 bytes.
  EXPECT_EQ(c.bytes().size(), 1152u);
  std::set<int> weights;
  for (int b = 0; b < 256; ++b) weights.insert(c.AnsiWeight(static_cast<std::uint8_t>(b)));
  EXPECT_EQ(weights.size(), 256u);  // a permutation: case-sensitive keys stay distinct
  EXPECT_EQ(c.AnsiWeight(0), 0);    // zero fill stays lowest
  EXPECT_EQ(c.Rules()[0], 0);       // no multi-character rules
  // Every byte from kReserved up to kSize is zero in the default block.
  for (std::size_t i = CollationBlock::kReserved; i < CollationBlock::kSize; ++i) EXPECT_EQ(c.bytes()[i], 0);
}

TEST(Collation, DefaultOrder) {
  const CollationBlock& c = DefaultCollation();
  // Each byte sorts before the next in this list.
  const std::uint8_t order[] = {0x00, 0x01, ' ', '!', '/', '~', 0x80, '0', '1', 0xB9, '9',
                                'A', 'a', 0xC0, 0xE0, 0xC6, 0xE6, 'B', 'b', 'C', 0xC7, 0xE7,
                                'E', 'e', 0xC9, 0xE9, 'F', 0x83, 'S', 0x8A, 0x9A, 0xDF, 'T',
                                'Y', 0xFF, 'Z', 'z', 0x8E, 0x9E, 0xB5};
  // Only neighbouring pairs are compared; a strict chain of less-than makes the whole list
  // ascending.
  for (std::size_t i = 1; i < sizeof(order); ++i)
    EXPECT_LT(c.AnsiWeight(order[i - 1]), c.AnsiWeight(order[i])) << i;
}

TEST(Collation, UpperMapAndClasses) {
  const CollationBlock& c = DefaultCollation();
  const std::pair<std::uint8_t, std::uint8_t> pairs[] = {
      {'a', 'A'}, {'z', 'Z'}, {0xE9, 0xC9}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0xFF, 0x9F}};
  for (auto [lower, upper] : pairs) {
    EXPECT_EQ(c.Upper(lower), upper);
    // Lower-case letters carry kFoldForKeys and their upper-case forms do not; PlatformUpper
    // agrees with the block's own map.
    EXPECT_TRUE(c.Class(lower) & CollationBlock::kFoldForKeys);
    EXPECT_EQ(PlatformUpper(c, lower), upper);
    EXPECT_FALSE(c.Class(upper) & CollationBlock::kFoldForKeys);
  }
  // These bytes have no upper-case form and map to themselves.
  for (std::uint8_t b : {std::uint8_t{0xDF}, std::uint8_t{0xF7}, std::uint8_t{'1'}, std::uint8_t{0xB5}})
    EXPECT_EQ(c.Upper(b), b);
  EXPECT_TRUE(c.Class('7') & CollationBlock::kDigit);
  EXPECT_TRUE(c.Class(0xE9) & CollationBlock::kLetter);
  EXPECT_TRUE(c.Class(' ') & CollationBlock::kBlank);

  std::uint8_t text[] = {'m', 0xFC, 'l', 'L', '9'};
  // FoldCase upper-cases letters in place and leaves the digit alone.
  FoldCase(c, text, sizeof(text));
  EXPECT_EQ((Bytes(text, text + 5)), (Bytes{'M', 0xDC, 'L', 'L', '9'}));
}

TEST(Collation, MultiCharacterRules) {
  // A copy, because the rule is written into its bytes.
  CollationBlock c = DefaultCollation();
  // "ch" weighs like "cz" followed by the highest weight: after every other c-word.
  std::uint8_t* rules = c.mutable_bytes() + CollationBlock::kRules;
  // A rule is the two bytes to match followed by the two weights that replace them.
  rules[0] = 'c';
  rules[1] = 'h';
  rules[2] = c.AnsiWeight('c');
  rules[3] = 0xFF;
  std::uint8_t ch[] = {'c', 'h', 'a'};
  std::uint8_t cz[] = {'c', 'z', 'z'};
  // false selects the non-OEM path; weights replace the bytes in place.
  ApplyCollation(c, false, ch, 3);
  ApplyCollation(c, false, cz, 3);
  EXPECT_EQ(ch[0], c.AnsiWeight('c'));
  EXPECT_EQ(ch[1], 0xFF);
  EXPECT_EQ(ch[2], c.AnsiWeight('a'));
  // The 0xFF second weight outranks any weight of 'z', so "cha" sorts after "czz".
  EXPECT_GT(Bytes(ch, ch + 3), Bytes(cz, cz + 3));
  std::uint8_t lone[] = {'x', 'c'};  // a rule never reads past the component
  ApplyCollation(c, false, lone, 2);
  // The trailing 'c' has no following byte to pair with 'h', so it gets its plain weight.
  EXPECT_EQ(lone[1], c.AnsiWeight('c'));
}

TEST(Oem, Latin1RoundTripsAndBestFit) {
  for (int b = 0; b < 256; ++b) {
    auto a = static_cast<std::uint8_t>(b);
    // Only bytes below 0x80 or from 0xA0 up must survive the round trip; 0x80-0x9F may map to
    // best-fit characters, as the euro does.
    if (b < 0x80 || b >= 0xA0) {
      EXPECT_EQ(OemToAnsi(AnsiToOem(a)), a) << b;
    }
  }
  EXPECT_EQ(AnsiToOem(0xE9), 0x82);  // e acute
  EXPECT_EQ(AnsiToOem(0xC7), 0x80);  // C cedilla
  EXPECT_EQ(AnsiToOem(0xFC), 0x81);  // u diaeresis
  EXPECT_EQ(AnsiToOem(0x83), 0x9F);  // florin, both ways
  EXPECT_EQ(OemToAnsi(0x9F), 0x83);
  EXPECT_EQ(AnsiToOem(0x80), 'E');   // euro: best fit
  EXPECT_EQ(OemToAnsi(0xC4), '-');   // box drawing: best fit
}

TEST(Oem, RecordStringsConvertOnlyWhatTheFormatSays) {
  TableDefinition def;
  def.record_length = 16;
  def.fields = {
      {.type = 18, .offset = 0, .size = 3, .element_size = 3},
      {.type = 19, .offset = 3, .size = 4, .element_size = 4},
      {.type = 20, .offset = 7, .size = 4, .element_size = 4},
      {.type = 18, .offset = 11, .size = 2, .overlay = 1, .element_size = 2},
      {.type = 1, .offset = 13, .size = 3},
  };
  Bytes rec = {0xE9, 0xE9, 0xE9, 0xE9, 0, 0xE9, 0xE9, 1, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9};
  Bytes original = rec;
  // Traced: type 18 converts all 3 bytes; type 19 converts up to the zero at byte 4 and leaves
  // bytes 5-6; type 20 converts as many bytes as its first byte says (1), so only byte 8; the
  // overlay field and the type 1 field stay untouched.
  ConvertRecordStrings(def, OemDirection::kToOem, rec.data(), rec.size());
  EXPECT_EQ(rec, (Bytes{0x82, 0x82, 0x82, 0x82, 0, 0xE9, 0xE9, 1, 0x82, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9}));
  // Converting back restores the record, since each converted byte round-trips.
  ConvertRecordStrings(def, OemDirection::kToAnsi, rec.data(), rec.size());
  EXPECT_EQ(rec, original);
}

}  // namespace
}  // namespace engine::format
