/*
 * Tests the byte stream that stores a table definition: WriteDefinition and ReadDefinition against
 * a hand-made stream, VerifyDefinition's report of the first difference from a declared
 * definition, how truncated or damaged streams are read or refused, CheckDefinition's key size
 * limits, and splitting a long stream into chunks that DefinitionAssembler restores in any order.
 * Sample and kSampleStream describe the same table, and each case changes one of them in one
 * place.
 */
#include "engine/format/definition_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/format/key_encoding.h"

namespace engine::format {
namespace {

using IC = InternalCode;
using DI = DefinitionItem;

// LONG id, STRING(6) name, DECIMAL(5,2) amount; a text memo and a blob;
// one case-insensitive key on the id, descending.
TableDefinition Sample() {
  TableDefinition d;
  // Version 2 matches a definition with a blob, as VersionFollowsBlobs shows.
  d.version = 2;
  // 13 = 4 (ID) + 6 (NAME) + 3 (AMOUNT).
  d.record_length = 13;
  d.fields = {
      {.type = kTypeLong, .offset = 0, .name = "ID", .size = 4, .ordinal = 0},
      {.type = kTypeString, .offset = 4, .name = "NAME", .size = 6, .ordinal = 1, .element_size = 6,
       .picture = "@s6"},
      {.type = kTypeDecimal, .offset = 10, .name = "AMOUNT", .size = 3, .ordinal = 2, .places = 2,
       .decimal_size = 3},
  };
  // An absent label and an empty label are stored differently and come back as nullopt and as an
  // empty string.
  d.memos = {{.name = "NOTES", .label = std::nullopt, .max_size = 100, .flags = 0},
             {.name = "PIC", .label = "", .max_size = 0, .flags = MemoDef::kBlob}};
  d.keys = {{.name = "K1", .label = "", .attributes = KeyDef::kNoCase, .components = {{0, 1}}}};
  return d;
}

// Must equal WriteDefinition(Sample()) byte for byte; the damage cases below write at fixed
// positions in it, so changing it moves their targets.
const Bytes kSampleStream = {
    2, 0, 13, 0, 3, 0, 2, 0, 1, 0,                                        // version, length, counts
    6, 0, 0, 'I', 'D', 0, 1, 0, 4, 0, 0, 0, 0, 0,                          // ID
    18, 4, 0, 'N', 'A', 'M', 'E', 0, 1, 0, 6, 0, 0, 0, 1, 0, 6, 0, '@', 's', '6', 0,  // NAME
    10, 10, 0, 'A', 'M', 'O', 'U', 'N', 'T', 0, 1, 0, 3, 0, 0, 0, 2, 0, 2, 3,      // AMOUNT
    'N', 'O', 'T', 'E', 'S', 0, 0, 1, 100, 0, 0, 0,                        // memo, absent label
    'P', 'I', 'C', 0, 0, 0, 0, 0, 4, 0,                                    // blob, empty label
    'K', '1', 0, 0, 0, 4, 1, 0, 0, 0, 1, 0,                                // key
};

TEST(DefinitionStream, WritesAndReadsTheHandMadeStream) {
  EXPECT_EQ(WriteDefinition(Sample()), kSampleStream);
  TableDefinition d;
  ASSERT_EQ(ReadDefinition(kSampleStream, &d), IC::kOk);
  EXPECT_EQ(d, Sample());
  EXPECT_FALSE(d.memos[0].label.has_value());
  EXPECT_EQ(d.memos[1].label, "");
}

TEST(DefinitionStream, VersionFollowsBlobs) {
  TableDefinition d = Sample();
  d.memos.pop_back();
  Bytes s = WriteDefinition(d);
  // Without a blob the writer puts version 1 in the first byte.
  EXPECT_EQ(s[0], 1);
  TableDefinition back;
  ASSERT_EQ(ReadDefinition(s, &back), IC::kOk);
  EXPECT_EQ(back.version, 1);
}

TEST(DefinitionStream, VerifyReportsTheFirstDifference) {
  // Each case alters the declaration; item, word and ordinal name the first difference reported,
  // with kNone and an empty word meaning a match. Field and memo ordinals count from 1; the first
  // component of the first key reports 1001.
  struct Case {
    const char* what;
    void (*declare)(TableDefinition&);
    bool decimal_check;
    DI item;
    const char* word;
    int ordinal;
  } cases[] = {
      {"names are not compared", [](TableDefinition& d) { d.fields[0].name = "X"; d.keys[0].label = "Y"; },
       true, DI::kNone, "", 0},
      {"record length alone", [](TableDefinition& d) { d.record_length = 14; }, true, DI::kFile, "SIZE", 0},
      {"record length after a field difference",
       [](TableDefinition& d) { d.record_length = 14; d.fields[1].type = kTypeCString; }, true, DI::kField,
       "TYPE", 2},
      {"field count", [](TableDefinition& d) { d.fields.pop_back(); }, true, DI::kFile, "FIELDS", 0},
      {"memo count", [](TableDefinition& d) { d.memos.pop_back(); }, true, DI::kFile, "MEMOS", 0},
      {"key count", [](TableDefinition& d) { d.keys.clear(); }, true, DI::kFile, "KEYS", 0},
      {"dimension", [](TableDefinition& d) { d.fields[0].element_count = 2; }, true, DI::kField, "DIM", 1},
      {"size", [](TableDefinition& d) { d.fields[1].size = 7; }, true, DI::kField, "SIZE", 2},
      {"overlay", [](TableDefinition& d) { d.fields[2].overlay = 1; }, true, DI::kField, "OVER", 3},
      {"offset and ordinal are not compared",
       [](TableDefinition& d) { d.fields[2].offset = 9; d.fields[2].ordinal = 7; }, true, DI::kNone, "", 0},
      {"string element size and picture are not compared",
       [](TableDefinition& d) { d.fields[1].element_size = 3; d.fields[1].picture = "@n3"; }, true,
       DI::kNone, "", 0},
      {"decimal places", [](TableDefinition& d) { d.fields[2].places = 1; }, true, DI::kField, "PLACES", 3},
      {"decimal size", [](TableDefinition& d) { d.fields[2].decimal_size = 4; }, true, DI::kField, "SIZE", 3},
      {"decimal check off", [](TableDefinition& d) { d.fields[2].places = 1; d.fields[2].decimal_size = 4; },
       false, DI::kNone, "", 0},
      {"text memo size", [](TableDefinition& d) { d.memos[0].max_size = 200; }, true, DI::kMemo, "SIZE", 1},
      {"blob size is not compared", [](TableDefinition& d) { d.memos[1].max_size = 500; }, true, DI::kNone, "", 0},
      {"primary bit ignored", [](TableDefinition& d) { d.keys[0].attributes |= KeyDef::kPrimary; }, true,
       DI::kNone, "", 0},
      {"attributes", [](TableDefinition& d) { d.keys[0].attributes |= KeyDef::kDuplicates; }, true, DI::kKey,
       "ATTRIBUTE", 1},
      {"component count", [](TableDefinition& d) { d.keys[0].components.push_back({1, 0}); }, true, DI::kKey,
       "FIELDS", 1},
      {"component field", [](TableDefinition& d) { d.keys[0].components[0].field = 1; }, true, DI::kComponent,
       "FIELD", 1001},
      {"component direction", [](TableDefinition& d) { d.keys[0].components[0].direction = 0; }, true,
       DI::kComponent, "ASCENDING", 1001},
  };
  for (const auto& c : cases) {
    TableDefinition declared = Sample();
    c.declare(declared);
    DefinitionMismatch m;
    // Differences do not change the return code: Verify returns kOk and reports through m, whose
    // code stays 0 here.
    ASSERT_EQ(VerifyDefinition(kSampleStream, declared, c.decimal_check, &m), IC::kOk) << c.what;
    EXPECT_EQ(m.item, c.item) << c.what;
    EXPECT_EQ(m.word, c.word) << c.what;
    EXPECT_EQ(m.ordinal, c.ordinal) << c.what;
    EXPECT_EQ(m.code, 0) << c.what;
  }
}

TEST(DefinitionStream, NewerVersionIsRefusedOnVerifyButReadAsIs) {
  Bytes stream = kSampleStream;
  stream[0] = 3;
  DefinitionMismatch m;
  ASSERT_EQ(VerifyDefinition(stream, Sample(), true, &m), IC::kOk);
  EXPECT_EQ(m.item, DI::kFile);
  // Only the newer version fills code and message; ReadDefinition still accepts the stream.
  EXPECT_EQ(m.code, 101);
  EXPECT_EQ(m.word, "VERSION");
  EXPECT_EQ(m.message, "You are attempting to open a newer Ravelock file format than the driver supports");
  TableDefinition d;
  ASSERT_EQ(ReadDefinition(stream, &d), IC::kOk);
  EXPECT_EQ(d.version, 3);
}

TEST(DefinitionStream, ShortStreamsReadAsZeros) {
  TableDefinition d;
  // An empty stream reads as version 0 with no fields.
  ASSERT_EQ(ReadDefinition(Bytes{}, &d), IC::kOk);
  EXPECT_EQ(d.version, 0);
  EXPECT_TRUE(d.fields.empty());
  // Every truncation reads without leaving the buffer, and verification
  // notices it unless only zero bytes were cut off.
  for (std::size_t n = 0; n < kSampleStream.size(); ++n) {
    // Missing bytes read as zeros, so a prefix loses information only if a non-zero byte was cut;
    // cutting just the final zero byte still matches.
    bool lost_data = std::any_of(kSampleStream.begin() + n, kSampleStream.end(), [](auto b) { return b != 0; });
    TableDefinition t;
    (void)ReadDefinition(ByteView(kSampleStream).first(n), &t);
    DefinitionMismatch m;
    ASSERT_EQ(VerifyDefinition(ByteView(kSampleStream).first(n), Sample(), true, &m), IC::kOk);
    EXPECT_EQ(m.matched(), !lost_data) << n;
  }
}

TEST(DefinitionStream, DamagedStoredDefinitions) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    IC code;
  } cases[] = {
      {"241 keys", [](Bytes& s) { StoreU16Le(&s[8], 241); }, IC::kDefinitionTooManyKeys},
      {"256 memos", [](Bytes& s) { StoreU16Le(&s[6], 256); }, IC::kDefinitionTooManyMemos},
      {"component names field 9", [](Bytes& s) { StoreU16Le(&s[s.size() - 4], 9); },
       IC::kDefinitionBadComponentField},
      {"component count beyond any key", [](Bytes& s) { StoreU16Le(&s[s.size() - 6], 8000); },
       IC::kDefinitionTooManyComponents},
      {"field beyond the record", [](Bytes& s) { StoreU16Le(&s[2], 12); }, IC::kDefinitionFieldOutsideRecord},
      {"record over 15000 bytes", [](Bytes& s) { StoreU16Le(&s[2], 15001); }, IC::kDefinitionRecordTooLong},
      // ID is bytes 10-23, NAME 24-45, AMOUNT 46-65 (places 64, element size 65).
      {"DECIMAL(73,2) in 3 bytes", [](Bytes& s) { s[65] = 37; }, IC::kDefinitionElementSize},
      {"decimal element size 0", [](Bytes& s) { s[65] = 0; }, IC::kDefinitionElementSize},
      {"more places than digits", [](Bytes& s) { s[64] = 6; }, IC::kDefinitionElementSize},
      {"decimal element size 2 in 3 bytes", [](Bytes& s) { s[65] = 2; }, IC::kDefinitionFieldSize},
      {"string element size 0", [](Bytes& s) { StoreU16Le(&s[40], 0); }, IC::kDefinitionFieldSize},
      {"string element size 200 in 6 bytes", [](Bytes& s) { StoreU16Le(&s[40], 200); }, IC::kDefinitionFieldSize},
      {"LONG of 2 bytes", [](Bytes& s) { StoreU16Le(&s[18], 2); }, IC::kDefinitionFieldSize},
      {"no elements", [](Bytes& s) { StoreU16Le(&s[16], 0); }, IC::kDefinitionFieldSize},
      {"more fields than the stream holds", [](Bytes& s) { StoreU16Le(&s[4], 60000); },
       IC::kDefinitionCountsPastStream},
      {"more keys than the stream holds", [](Bytes& s) { StoreU16Le(&s[8], 200); }, IC::kDefinitionCountsPastStream},
  };
  // Each case damages one spot of the sample stream and expects ReadDefinition to refuse it with
  // the listed code.
  for (const auto& c : cases) {
    Bytes s = kSampleStream;
    c.damage(s);
    TableDefinition d;
    EXPECT_EQ(ReadDefinition(s, &d), c.code) << c.what;
  }
}

// Items verify mode does not compare (an offset; with the decimal check off
// a decimal's element size) are still checked: matching the declaration
// does not make a damaged stream usable.
TEST(DefinitionStream, VerifyRefusesDamageInItemsItDoesNotCompare) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    IC code;
  } cases[] = {
      {"ID's offset past the record", 11, 12, IC::kDefinitionFieldOutsideRecord},
      {"DECIMAL(73,2) in 3 bytes", 65, 37, IC::kDefinitionElementSize},
  };
  for (const auto& c : cases) {
    Bytes s = kSampleStream;
    s[c.at] = c.value;
    DefinitionMismatch m;
    EXPECT_EQ(VerifyDefinition(s, Sample(), false, &m), c.code) << c.what;
    // Verification with these values does not compare the damaged item, so m still reports a match
    // while the return code carries the refusal.
    EXPECT_TRUE(m.matched()) << c.what;
  }
}

TEST(DefinitionStream, KeySizeLimit) {
  TableDefinition d;
  d.record_length = 8000;
  d.fields = {{.type = kTypeString, .offset = 0, .size = 4000, .element_size = 4000},
              {.type = kTypeString, .offset = 4000, .size = 4000, .ordinal = 1, .element_size = 4000}};
  d.keys = {{.components = {{0, 0}, {1, 0}}}};
  // Two 4000-byte strings make an 8000-byte key, which is refused.
  EXPECT_EQ(CheckDefinition(d), IC::kDefinitionKeyTooLong);
  d.fields[0].size = d.fields[0].element_size = 3763;
  d.fields[1].size = d.fields[1].element_size = 3763;
  // Two 3763-byte strings, 7526 bytes in all, fit.
  EXPECT_EQ(CheckDefinition(d), IC::kOk);
  d.fields[1].element_count = 2;  // an array of two 1881-byte strings
  d.fields[1].element_size = 1881;
  d.fields[1].size = 3762;
  // An array field as a component is refused even though its 3762 bytes are fewer than before.
  EXPECT_EQ(CheckDefinition(d), IC::kDefinitionBadComponentSize);
}

TEST(DefinitionStream, ChunksSplitAndReassemble) {
  Bytes stream(1200);
  // A varying pattern, so a chunk put back in the wrong place would show.
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 13 + 1);
  std::vector<Bytes> chunks = SplitDefinition(stream);
  // 1200 bytes split as 512 + 512 + 176.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 512u);
  EXPECT_EQ(chunks[2].size(), 176u);
  DefinitionAssembler a;
  // Chunks are added out of order; each one's number fixes its place.
  ASSERT_EQ(a.Add(2, chunks[2]), IC::kOk);
  ASSERT_EQ(a.Add(0, chunks[0]), IC::kOk);
  ASSERT_EQ(a.Add(1, chunks[1]), IC::kOk);
  EXPECT_EQ(a.stream(), stream);

  // A missing chunk leaves 512 zero bytes in its place while the stream keeps its full length.
  DefinitionAssembler gap;  // chunk 1 missing: 512 zero bytes
  ASSERT_EQ(gap.Add(0, chunks[0]), IC::kOk);
  ASSERT_EQ(gap.Add(2, chunks[2]), IC::kOk);
  ASSERT_EQ(gap.stream().size(), 1200u);
  EXPECT_EQ(gap.stream()[600], 0);
  // A chunk over 512 bytes is refused.
  EXPECT_EQ(gap.Add(3, Bytes(513)), IC::kDefinitionChunkTooLong);
}

}  // namespace
}  // namespace engine::format
