// Memo and blob loading and the blob buffer operations.
#include <gtest/gtest.h>

#include "engine/format/collation.h"
#include "engine/format/oem.h"
#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_reader.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;
using format::Bytes;

// Copies the bytes unchanged, so comparisons see exactly what the reader returned, including
// padding.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// `Build` writes three records and opens `reader_` on the result, so every test calls it first.
// `Memo()` counts memos from 0, while the operation arguments count them from 1: index 1 is the
// text memo and index 2 the blob.
class MemoTest : public ::testing::Test {
 protected:
  void Build(bool oem, bool binary_notes) {
    format::BulkBuilder b;
    std::uint32_t t = 0;
    // `oem` is passed to the table, and `binary_notes` makes memo 0 binary instead of text.
    ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(true, binary_notes), oem,
                                      format::DefaultCollation(), &t)));
    // The note fills the text memo's 600 bytes exactly. The marked first and last bytes show any
    // loss or shift at either end.
    std::string long_note(600, 'n');
    long_note[0] = 'A';
    long_note[599] = 'Z';
    Bytes blob(10241);
    // Byte i is i * 7 cut to 8 bits, so any byte's expected value can be computed. For example,
    // byte 10240 is 71680 % 256 = 0.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
    const std::string accented = "caf\xe9";  // ANSI e-acute
    std::uint32_t rec = 0;
    ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(1, "one", "1", 1),
                                       {Bytes(long_note.begin(), long_note.end()), blob}, &rec)));
    // Record 2 has a two-byte note and a blob with no contents.
    ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(2, "two", "2", 2), {Bytes{'h', 'i'}, Bytes{}}, &rec)));
    // Record 3's note holds a non-ASCII byte, so the OEM test can check that it reads back
    // unchanged.
    ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(3, "three", "3", 3),
                                       {Bytes(accented.begin(), accented.end()), Bytes{}}, &rec)));
    Bytes image;
    ASSERT_TRUE(format::Ok(b.Finish(&image)));
    WriteFile(dir_.File("memo.rvk"), image);
    ASSERT_EQ(reader_.Open(dir_.File("memo.rvk") + "\\!CUSTOMER"), 0);
  }
  // Asks for the size of the blob, memo index 2, in the current record.
  std::int64_t BlobSize() {
    OperationArgs args;
    args.index = 2;
    return ReadOperation(kOpBlobSize, reader_.file(), args);
  }
  TempDir dir_;
  TableReader reader_{ReadHalfAlone()};
};

TEST_F(MemoTest, TextMemoAndBlobLoadFromTheirChunks) {
  Build(false, false);
  ASSERT_EQ(reader_.First(), 0);
  const Bytes note = reader_.Memo(0);
  ASSERT_EQ(note.size(), 600u);
  EXPECT_EQ(note[0], 'A');
  EXPECT_EQ(note[599], 'Z');
  const Bytes blob = reader_.Memo(1);
  ASSERT_EQ(blob.size(), 10241u);
  EXPECT_EQ(blob[10240], static_cast<std::uint8_t>(10240 * 7));
  EXPECT_EQ(BlobSize(), 10241);
  ASSERT_EQ(reader_.Next(), 0);
  const Bytes short_note = reader_.Memo(0);
  // A short text memo reads back padded with spaces to its declared size.
  EXPECT_EQ(Text(short_note).substr(0, 3), "hi ");
  EXPECT_EQ(Text(short_note).find_first_not_of(' ', 2), std::string::npos) << "the rest is spaces";
  EXPECT_EQ(BlobSize(), 0);  // a blob without chunks is empty
}

TEST_F(MemoTest, NoMemoLeavesTheBuffersForOneRead) {
  Build(false, false);
  ASSERT_EQ(reader_.First(), 0);
  // The next read skips loading memos, so the buffers keep record 1's contents. The read after
  // that loads memos again.
  ReadOperation(kOpNoMemo, reader_.file());
  ASSERT_EQ(reader_.Next(), 0);
  EXPECT_EQ(reader_.Memo(0)[0], 'A') << "still the first record's memo";
  EXPECT_EQ(reader_.Field("CUS:NAME").text, "two");
  ASSERT_EQ(reader_.Next(), 0);
  EXPECT_EQ(Text(reader_.Memo(0)).substr(0, 4), "caf\xe9");
}

TEST_F(MemoTest, BlobYieldAndTake) {
  Build(false, false);
  ASSERT_EQ(reader_.First(), 0);
  OperationArgs args;
  args.index = 2;
  // The range is inclusive and clipped to the blob's last byte, 10240. 10235 to 10240 gives 6
  // bytes.
  args.first = 10235;
  args.last = 20000;
  ReadOperation(kOpBlobYield, reader_.file(), args);
  EXPECT_EQ(args.result.size(), 6u) << "cut at the blob's end";
  args.first = 20000;
  ReadOperation(kOpBlobYield, reader_.file(), args);
  EXPECT_TRUE(args.result.empty());
  // A range whose first index is past its last yields nothing.
  args.first = 9;
  args.last = 5;
  ReadOperation(kOpBlobYield, reader_.file(), args);
  EXPECT_TRUE(args.result.empty());

  ASSERT_EQ(reader_.Next(), 0);  // empty blob
  OperationArgs take;
  take.index = 2;
  // Writing into 30..34 grows the empty blob to last + 1 = 35 bytes. The three-byte text is padded
  // with spaces across the five-byte range.
  take.first = 30;
  take.last = 34;
  take.text = "abc";
  ReadOperation(kOpBlobTake, reader_.file(), take);
  EXPECT_EQ(reader_.error(), 0);
  const Bytes grown = reader_.Memo(1);
  ASSERT_EQ(grown.size(), 35u);
  EXPECT_EQ(Text(grown).substr(30), "abc  ");
  EXPECT_EQ(grown[0], 0) << "bytes before the written range are cleared";
  take.first = 0;
  // A range this large is refused with an error, and the blob keeps its 35 bytes.
  take.last = static_cast<std::int64_t>(0x28000000);  // over the limit
  ReadOperation(kOpBlobTake, reader_.file(), take);
  EXPECT_EQ(reader_.error(), kErrUnsupported);
  EXPECT_EQ(reader_.Memo(1).size(), 35u) << "left unchanged";
  // The accessed flag: set by YIELD, cleared by the next read.
  OperationArgs prop;
  prop.index = 2;
  prop.property = 31899;
  // `args` still holds the empty range 9..5, yet the yield still marks the blob accessed.
  ReadOperation(kOpBlobYield, reader_.file(), args);
  ReadOperation(kOpBlobGetProp, reader_.file(), prop);
  EXPECT_EQ(prop.result, "1");
  // Moving to another record is a read, so it clears the mark.
  ASSERT_EQ(reader_.Previous(), 0);
  ReadOperation(kOpBlobGetProp, reader_.file(), prop);
  EXPECT_EQ(prop.result, "");
}

TEST_F(MemoTest, WatchAndBlobProperties) {
  Build(false, false);
  ASSERT_EQ(reader_.First(), 0);
  // The watch request lasts for one read: the next read turns it into the watched state, and the
  // read after that clears it.
  ReadOperation(kOpWatch, reader_.file());
  EXPECT_TRUE(reader_.file().state_flags & kStateWatchRequested);
  ASSERT_EQ(reader_.Next(), 0);
  EXPECT_TRUE(reader_.file().state_flags & kStateWatched);
  EXPECT_FALSE(reader_.file().state_flags & kStateWatchRequested) << "one read only";
  ASSERT_EQ(reader_.Next(), 0);
  EXPECT_FALSE(reader_.file().state_flags & kStateWatched);

  // Returns the table's error code after the set. The memo defaults to 2, the blob.
  auto set = [this](int property, const std::string& value, int memo = 2) {
    OperationArgs args;
    args.index = memo;
    args.property = property;
    args.text = value;
    ReadOperation(kOpBlobSetProp, reader_.file(), args);
    return reader_.error();
  };
  auto get = [this](int property, int memo = 2) {
    OperationArgs args;
    args.index = memo;
    args.property = property;
    ReadOperation(kOpBlobGetProp, reader_.file(), args);
    return args.result;
  };
  // Setting the contents to 10 bytes makes the size property read "10".
  EXPECT_EQ(set(31744, "blob bytes"), 0);
  EXPECT_EQ(get(31929), "10");
  EXPECT_EQ(get(31899), "1") << "setting the contents marks the blob accessed";
  // Setting the blob's size to 4 cuts the contents to their first four bytes.
  EXPECT_EQ(set(31929, "4"), 0);
  EXPECT_EQ(get(31744), "blob");
  EXPECT_EQ(set(31929, "999999999999"), kErrUnsupported) << "over the limit";
  EXPECT_EQ(get(31744), "blob");
  // Setting the text memo to 5 bytes leaves its size at 600 and pads the rest with spaces.
  EXPECT_EQ(set(31744, "short", 1), 0);
  EXPECT_EQ(get(31929, 1), "600") << "a text memo keeps its declared size";
  EXPECT_EQ(get(31744, 1).substr(0, 6), "short ");
  EXPECT_EQ(get(31745, 1), "MEMO");
  EXPECT_EQ(set(29462, "NOTES_EXT", 1), 0);
  EXPECT_EQ(get(29462, 1), "NOTES_EXT");
  // Index 9 names no memo, since this table has only two.
  EXPECT_EQ(set(31744, "x", 9), kErrUnsupported) << "no such memo";
}

TEST_F(MemoTest, OemConversionSparesBinaryMemos) {
  // Stored in OEM unless binary; either way the value reads back as written.
  for (bool binary : {false, true}) {
    // `Build` opens `reader_` again, so the table opened by the previous pass must be closed
    // first.
    reader_.Close();
    Build(true, binary);
    ASSERT_EQ(reader_.GetByKey(0, {"3"}), 0);
    // In both the OEM and the binary case the accented byte reads back as written, followed by the
    // padding space.
    EXPECT_EQ(Text(reader_.Memo(0)).substr(0, 5), "caf\xe9 ") << binary;
    EXPECT_EQ(reader_.Field("CUS:NAME").text, "three");
  }
}

}  // namespace
}  // namespace engine::read
