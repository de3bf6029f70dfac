/*
 * Tests for key encoding. Encode turns one record field into one key component, and Raw, Packed
 * and Text build fields of each type. The tests check that encoded bytes, compared as unsigned
 * strings, follow value order ascending and reverse it when descending. They pin the exact bytes
 * for numeric types, strings and collation forms. They also check building a KeySpec from a table
 * definition, encoding a whole key value from a record, and detecting blank keys.
 */
#include "engine/format/key_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/format/oem.h"

namespace engine::format {
namespace {

using IC = InternalCode;

// A one-component spec at offset 0 spanning the whole field; the output buffer has the field's
// size because each component encodes to its own width.
Bytes Encode(std::uint8_t type, const Bytes& field, bool descending = false, bool nocase = false,
             const CollationBlock& coll = DefaultCollation(), bool oem = false) {
  KeyComponentSpec c{type, 0, static_cast<std::uint32_t>(field.size()), descending};
  Bytes out(field.size());
  EncodeComponent(c, field.data(), nocase, coll, oem, out.data());
  return out;
}

template <typename T>
Bytes Raw(T v) {
  Bytes b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));  // the record image is little-endian
  return b;
}

// Packed decimal of 3 bytes: sign nibble, then five digits.
Bytes Packed(bool negative, std::uint32_t digits) {
  Bytes b(3);
  b[0] = static_cast<std::uint8_t>((negative ? 0xF0 : 0x00) | (digits / 10000) % 10);
  b[1] = static_cast<std::uint8_t>(((digits / 1000) % 10) << 4 | (digits / 100) % 10);
  b[2] = static_cast<std::uint8_t>(((digits / 10) % 10) << 4 | digits % 10);
  return b;
}

// Pads with spaces by default so short strings fill the fixed field the way a record stores them.
Bytes Text(const std::string& s, std::size_t size, char pad = ' ') {
  Bytes b(s.begin(), s.end());
  b.resize(size, static_cast<std::uint8_t>(pad));
  return b;
}

// Values listed in ascending order must encode strictly ascending, and
// strictly descending in a descending component.
void ExpectOrdered(const char* what, std::uint8_t type, const std::vector<Bytes>& values) {
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Bytes compares as unsigned lexicographic order, the same order CompareKeys uses on keys.
    EXPECT_LT(Encode(type, values[i - 1]), Encode(type, values[i])) << what << " #" << i;
    EXPECT_GT(Encode(type, values[i - 1], true), Encode(type, values[i], true)) << what << " desc #" << i;
  }
}

TEST(KeyEncoding, EncodedOrderIsValueOrderForEveryType) {
  // Wraps each value's raw little-endian image as a field.
  auto ints = [](auto... v) { return std::vector<Bytes>{Raw(v)...}; };
  ExpectOrdered("byte", kTypeByte, ints(std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{127},
                                        std::uint8_t{128}, std::uint8_t{255}));
  ExpectOrdered("short", kTypeShort, ints(std::int16_t{-32768}, std::int16_t{-256}, std::int16_t{-1},
                                          std::int16_t{0}, std::int16_t{1}, std::int16_t{256},
                                          std::int16_t{32767}));
  ExpectOrdered("ushort", kTypeUShort, ints(std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{255},
                                            std::uint16_t{256}, std::uint16_t{65535}));
  // Date, time and unsigned long all take the unsigned 32-bit encoding.
  for (std::uint8_t t : {kTypeDate, kTypeTime, kTypeULong})
    ExpectOrdered("u32", t, ints(0u, 1u, 255u, 256u, 0x01000000u, 0xFFFFFFFFu));
  ExpectOrdered("long", kTypeLong, ints(std::numeric_limits<std::int32_t>::min(), -65536, -1, 0, 1,
                                        255, 256, std::numeric_limits<std::int32_t>::max()));
  const float inf = std::numeric_limits<float>::infinity();
  ExpectOrdered("sreal", kTypeSReal, ints(-inf, -1e30f, -2.5f, -1.0f, -0.5f, -1e-30f, 0.0f, 1e-30f,
                                          0.5f, 1.0f, 2.5f, 1e30f, inf));
  const double dinf = std::numeric_limits<double>::infinity();
  ExpectOrdered("real", kTypeReal, ints(-dinf, -1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 1.0,
                                        1.0000000000000002, 1e300, dinf));
  ExpectOrdered("decimal", kTypeDecimal,
                {Packed(true, 99999), Packed(true, 1000), Packed(true, 999), Packed(true, 1),
                 Packed(false, 0), Packed(false, 1), Packed(false, 999), Packed(false, 1000),
                 Packed(false, 99999)});
  // Collation: upper before lower, the plain letter before its accented forms.
  ExpectOrdered("string", kTypeString,
                {Text("", 6), Text("1", 6), Text("A", 6), Text("AB", 6), Text("a", 6),
                 Text("\xC0", 6), Text("B", 6), Text("b", 6), Text("e", 6), Text("\xE9", 6),
                 Text("f", 6), Text("z", 6)});
}

TEST(KeyEncoding, NumericBytesToTheByte) {
  // Short 1 is 0x0001: big-endian with the sign bit flipped gives 80 01.
  EXPECT_EQ(Encode(kTypeShort, Raw(std::int16_t{1})), (Bytes{0x80, 0x01}));
  // Long −1 is 0xFFFFFFFF; flipping the sign bit gives 7F FF FF FF.
  EXPECT_EQ(Encode(kTypeLong, Raw(-1)), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(kTypeULong, Raw(0x01020304u)), (Bytes{1, 2, 3, 4}));
  // 1.0f has the bits 0x3F800000; setting the sign bit gives BF 80 00 00.
  EXPECT_EQ(Encode(kTypeSReal, Raw(1.0f)), (Bytes{0xBF, 0x80, 0x00, 0x00}));
  // A negative float is inverted when ascending, stored plain when descending.
  EXPECT_EQ(Encode(kTypeSReal, Raw(-1.0f)), (Bytes{0x40, 0x7F, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(kTypeSReal, Raw(-1.0f), true), (Bytes{0xBF, 0x80, 0x00, 0x00}));
  EXPECT_EQ(Encode(kTypeSReal, Raw(1.0f), true), (Bytes{0x40, 0x7F, 0xFF, 0xFF}));
  // Decimals: +12.34 -> 80 12 34; -12.34 -> nibble cleared, inverted, -0x80.
  EXPECT_EQ(Encode(kTypeDecimal, Packed(false, 1234)), (Bytes{0x80, 0x12, 0x34}));
  // F0 12 34 with the sign nibble cleared is 00 12 34, inverted FF ED CB, minus 0x80 in the first
  // byte 7F ED CB.
  EXPECT_EQ(Encode(kTypeDecimal, Packed(true, 1234)), (Bytes{0x7F, 0xED, 0xCB}));
  EXPECT_EQ(Encode(kTypeDecimal, Packed(true, 1234), true), (Bytes{0x80, 0x12, 0x34}));
  EXPECT_EQ(Encode(kTypeDecimal, Packed(false, 1234), true), (Bytes{0x7F, 0xED, 0xCB}));
  // Type 11 and unknown codes are copied as they are.
  EXPECT_EQ(Encode(kTypePDecimal, Packed(true, 1234)), Packed(true, 1234));
  EXPECT_EQ(Encode(99, Bytes{3, 2, 1}), (Bytes{3, 2, 1}));
}

// Weights equal the byte value in both the ANSI and the OEM tables, only a..z map to upper case,
// and only a..z have class bit 0 set, so each result below can be read off directly.
CollationBlock IdentityCollation() {
  CollationBlock c;
  for (int b = 0; b < 256; ++b) {
    c.mutable_bytes()[CollationBlock::kAnsiWeights + b] = static_cast<std::uint8_t>(b);
    c.mutable_bytes()[CollationBlock::kOemWeights + b] = static_cast<std::uint8_t>(b);
    c.mutable_bytes()[CollationBlock::kUpperMap + b] = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
    c.mutable_bytes()[CollationBlock::kClasses + b] = b >= 'a' && b <= 'z' ? 1 : 0;
  }
  return c;
}

TEST(KeyEncoding, StringForms) {
  CollationBlock id = IdentityCollation();
  // Zero-terminated: characters up to the terminator, zero-filled.
  EXPECT_EQ(Encode(kTypeCString, Bytes{'a', 'b', 0, 'x', 'y'}, false, false, id), (Bytes{'a', 'b', 0, 0, 0}));
  EXPECT_EQ(Encode(kTypeCString, Bytes{'a', 'b', 'c'}, false, false, id), (Bytes{'a', 'b', 'c'}));
  // Length-prefixed: the counted characters (the count byte is not part of
  // the component), zero-filled to the declared size; a count past the
  // field is cut at the field.
  EXPECT_EQ(Encode(kTypePString, Bytes{2, 'a', 'b', 'x', 'y'}, false, false, id), (Bytes{'a', 'b', 0, 0, 0}));
  // The field is 3 bytes; the count 200 is cut to the 2 bytes after it, and the last output byte
  // is zero fill.
  EXPECT_EQ(Encode(kTypePString, Bytes{200, 'a', 'b'}, false, false, id), (Bytes{'a', 'b', 0}));
  // Case folding touches only bytes whose class has bit 0.
  EXPECT_EQ(Encode(kTypeString, Bytes{'a', 'B', '1', 0xE9}, false, true, id), (Bytes{'A', 'B', '1', 0xE9}));
  EXPECT_EQ(Encode(kTypeGroup, Bytes{'a', 2}, false, true, id), (Bytes{'A', 2}));
  // Descending inverts each byte after the other steps.
  EXPECT_EQ(Encode(kTypeString, Bytes{'a'}, true, false, id), (Bytes{static_cast<std::uint8_t>(~'a')}));
}

TEST(KeyEncoding, CaseInsensitiveKeysWithDefaultCollation) {
  // Case folding with the default collation makes the two spellings encode alike; without it (two
  // lines down) they differ.
  EXPECT_EQ(Encode(kTypeString, Text("Smith", 8), false, true), Encode(kTypeString, Text("SMITH", 8), false, true));
  EXPECT_EQ(Encode(kTypeString, Text("\xE9t\xE9", 8), false, true), Encode(kTypeString, Text("\xC9T\xC9", 8), false, true));
  EXPECT_NE(Encode(kTypeString, Text("Smith", 8)), Encode(kTypeString, Text("SMITH", 8)));
  EXPECT_LT(Encode(kTypeString, Text("apple", 8), false, true), Encode(kTypeString, Text("BANANA", 8), false, true));
}

TEST(KeyEncoding, OemTablesOrderLikeAnsiForSharedCharacters) {
  for (const char* s : {"Zo\xEB", "\xC5ngstr\xF6m", "abc"}) {
    // The same bytes encoded with the OEM flag must give the same key as the ANSI encoding.
    EXPECT_EQ(Encode(kTypeString, Text(s, 10), false, false, DefaultCollation(), true),
              Encode(kTypeString, Text(s, 10)))
        << s;
  }
}

TEST(KeyEncoding, KeyValueFromRecordAndDefinition) {
  TableDefinition def;
  def.record_length = 12;
  def.fields = {{.type = kTypeLong, .offset = 0, .size = 4},
                {.type = kTypeString, .offset = 4, .size = 8, .ordinal = 1, .element_size = 8}};
  KeyDef key;
  key.attributes = KeyDef::kNoCase;
  // Components are {field, descending}: the name field ascending first, then field 0 descending,
  // for a value of 8 + 4 = 12 bytes.
  key.components = {{1, 0}, {0, 1}};
  def.keys = {key};
  KeySpec spec;
  ASSERT_EQ(KeySpecFromDefinition(def, 0, &spec), IC::kOk);
  EXPECT_EQ(spec.ValueSize(), 12u);
  EXPECT_TRUE(spec.case_insensitive);

  Bytes record = Raw(7);
  Bytes name = Text("ann", 8);
  record.insert(record.end(), name.begin(), name.end());
  Bytes value;
  ASSERT_EQ(EncodeKeyValue(spec, record, DefaultCollation(), false, &value), IC::kOk);
  // The expected key is the case-folded name followed by the descending encoding of 7, in
  // component order.
  Bytes expected = Encode(kTypeString, name, false, true);
  Bytes id = Encode(kTypeLong, Raw(7), true);
  expected.insert(expected.end(), id.begin(), id.end());
  EXPECT_EQ(value, expected);

  Bytes short_record(6, 0);
  // A 6-byte record cannot hold field 1 at offsets 4..11.
  EXPECT_EQ(EncodeKeyValue(spec, short_record, DefaultCollation(), false, &value), IC::kKeyFieldOutsideRecord);

  // Only fields 0 and 1 exist, so a component naming field 5 is refused when the spec is built.
  def.keys[0].components[0].field = 5;
  EXPECT_EQ(KeySpecFromDefinition(def, 0, &spec), IC::kDefinitionBadComponentField);
}

TEST(KeyEncoding, BlankKeys) {
  KeySpec spec;
  spec.components = {{kTypeString, 0, 4, false}, {kTypeLong, 4, 4, false}};
  // Spaces and zeros in the string part and a zero long make the key blank; setting one byte of
  // the long makes it non-blank.
  Bytes record = {' ', ' ', 0, ' ', 0, 0, 0, 0};
  EXPECT_TRUE(IsBlankKey(spec, record));
  record[5] = 1;
  EXPECT_FALSE(IsBlankKey(spec, record));
  KeySpec c19;
  c19.components = {{kTypeCString, 0, 4, false}};
  // Bytes after the terminator of a zero-terminated string are ignored, so the x and y do not
  // count.
  EXPECT_TRUE(IsBlankKey(c19, Bytes{' ', 0, 'x', 'y'}));
  EXPECT_FALSE(IsBlankKey(c19, Bytes{' ', 'a', 0, 0}));
}

}  // namespace
}  // namespace engine::format
