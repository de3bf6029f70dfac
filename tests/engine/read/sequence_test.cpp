// Positioning, sequential reads and direct reads through the operation entry.
#include <gtest/gtest.h>

#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_reader.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using testing::CustomerFile;
using testing::MakeCustomerFile;
using testing::TempDir;

// std::stoi throws when the field text is not a number, so a read that leaves the buffer
// unparsable ends the test with an exception.
std::int32_t CustNo(const TableReader& r) { return std::stoi(r.Field("CUS:CUSTNO").text); }

// Packs the arguments for one ReadOperation call on the reader's file object. The operation's own
// result goes to *value when asked for, while the return value is the reader's error code after
// the call.
int Op(TableReader& r, int code, int key = -1, std::int64_t number = 0, std::string text = {},
       std::int64_t* value = nullptr) {
  OperationArgs args;
  args.key = key;
  args.number = number;
  args.text = std::move(text);
  std::int64_t v = ReadOperation(code, r.file(), args);
  if (value) *value = v;
  return r.error();
}

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    format::BulkOptions small;
    small.fill_target = 300;  // many pages and three levels from a few records
    file_ = MakeCustomerFile(dir_, "cust.rvk", 60, small);
    ASSERT_EQ(reader_.Open(file_.path + "\\!customer"), 0) << reader_.errors().file_error_code;
  }
  TempDir dir_;
  CustomerFile file_;
  // Declared after dir_ and file_, so it is destroyed before them, while the temporary directory
  // still exists.
  TableReader reader_{ReadHalfAlone()};
};

TEST_F(SequenceTest, RecordOrderBothWaysOverADeepTree) {
  std::vector<int> forward, backward;
  // Reads go on while the call returns 0; the first nonzero code ends the loop and stays in
  // reader_.error().
  for (int e = reader_.First(); e == 0; e = reader_.Next()) forward.push_back(CustNo(reader_));
  EXPECT_EQ(reader_.error(), kErrNotAvailable);
  for (int e = reader_.Last(); e == 0; e = reader_.Previous()) backward.push_back(CustNo(reader_));
  ASSERT_EQ(forward.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    // Record i holds custno 10 * (i + 1): 10, 20 up to 600 going forward, and the reverse going
    // backward.
    EXPECT_EQ(forward[i], 10 * (i + 1));
    EXPECT_EQ(backward[i], 10 * (60 - i));
  }
  EXPECT_EQ(reader_.RecordCount(), 60u);
}

TEST_F(SequenceTest, KeyOrderFollowsTheKeyNotTheRecordNumber) {
  reader_.SetOrder(1);  // by name, case-insensitive: NAME0, NAME1, NAME10, ...
  std::vector<std::string> names;
  for (int e = reader_.First(); e == 0; e = reader_.Next()) names.push_back(reader_.Field("CUS:NAME").text);
  ASSERT_EQ(names.size(), 60u);
  // All names share one case, so the case-insensitive key order coincides with the byte order
  // std::is_sorted checks.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  reader_.SetOrder(0);
  // Starts above any customer number, so the first record read back passes the strictly decreasing
  // check.
  int previous = 1 << 30;
  int count = 0;
  // count increases in the step together with Previous, so it counts the loop bodies that ran, 60
  // in all.
  for (int e = reader_.Last(); e == 0; e = reader_.Previous(), ++count) {
    EXPECT_LT(CustNo(reader_), previous);
    previous = CustNo(reader_);
  }
  EXPECT_EQ(count, 60);
}

TEST_F(SequenceTest, ReadsBeforePositioningAreRefused) {
  EXPECT_EQ(Op(reader_, kOpNext), kErrNotAvailable);
  EXPECT_EQ(Op(reader_, kOpSkip, -1, 1), kErrNotAvailable);
  EXPECT_EQ(Op(reader_, kOpPointerFile), kErrNotAvailable);
  std::int64_t eof = 0;
  Op(reader_, kOpEof, -1, 0, {}, &eof);
  EXPECT_EQ(eof, 1);  // an error makes the end test answer 1
}

TEST_F(SequenceTest, FilePointerBeyondTheLastRecordReadsTheLastRecord) {
  // A record number 1000 past the highest does not exist; the next read gives the last record,
  // custno 600.
  EXPECT_EQ(Op(reader_, kOpSetFilePtr, -1, file_.record_numbers.back() + 1000), 0);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(CustNo(reader_), 600);
  // An existing record number starts exactly there.
  EXPECT_EQ(Op(reader_, kOpSetFilePtr, -1, file_.record_numbers[9]), 0);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(CustNo(reader_), 100);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(CustNo(reader_), 110);
}

TEST_F(SequenceTest, KeyPointerStartsAtTheRecordsKeyEntry) {
  // Record 10 (custno 100, name NAME50) in name order, then the next name.
  EXPECT_EQ(Op(reader_, kOpSetKeyPtr, 1, file_.record_numbers[9]), 0);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(reader_.Field("CUS:NAME").text, "NAME50");
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(reader_.Field("CUS:NAME").text, "NAME51");
  // A record number that does not exist: the last entry of the key.
  EXPECT_EQ(Op(reader_, kOpSetKeyPtr, 1, 999999), 0);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(reader_.Field("CUS:NAME").text, "NAME9");
}

TEST_F(SequenceTest, SetFileKeyContinuesInRecordOrder) {
  // Key 0 holds customer numbers; 205 matches no record, so SetFileKey positions at the next
  // higher value, 210.
  ASSERT_TRUE(reader_.SetField(0, "205"));  // between 200 and 210
  EXPECT_EQ(Op(reader_, kOpSetFileKey, 0), 0);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(CustNo(reader_), 210);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(CustNo(reader_), 220);
  // With an exact match, Previous reads the matching record itself, 200, before moving on to 190.
  ASSERT_TRUE(reader_.SetField(0, "200"));
  EXPECT_EQ(Op(reader_, kOpSetFileKey, 0), 0);
  EXPECT_EQ(Op(reader_, kOpPrevious), 0);
  EXPECT_EQ(CustNo(reader_), 200);
  EXPECT_EQ(Op(reader_, kOpPrevious), 0);
  EXPECT_EQ(CustNo(reader_), 190);
}

TEST_F(SequenceTest, SkipMovesWithoutReadingAndStopsAtTheEnd) {
  // Index 56 is custno 570; skipping two passes 570 and 580, so Next reads 590.
  EXPECT_EQ(Op(reader_, kOpSetFilePtr, -1, file_.record_numbers[56]), 0);  // 3 records left after 57th... 4 incl.
  EXPECT_EQ(Op(reader_, kOpSkip, -1, 2), 0);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(CustNo(reader_), 590);
  EXPECT_EQ(Op(reader_, kOpSkip, -1, 5), 0);  // one left: moves to the end, still 0
  EXPECT_EQ(Op(reader_, kOpPointerFile), kErrNotAvailable);  // SKIP leaves no current record
  std::int64_t eof = 0;
  Op(reader_, kOpEof, -1, 0, {}, &eof);
  EXPECT_EQ(eof, 1);
  EXPECT_EQ(Op(reader_, kOpNext), kErrNotAvailable);
  EXPECT_EQ(Op(reader_, kOpNext), kErrNotAvailable);  // needs a new positioning
}

TEST_F(SequenceTest, DirectReadsLeaveTheSequenceAlone) {
  ASSERT_EQ(reader_.First(), 0);
  // Index 30 is custno 310. GetByPointer reads it and sets record_number, yet the sequence still
  // stands where First left it, so Next gives 20.
  ASSERT_EQ(reader_.GetByPointer(file_.record_numbers[30]), 0);
  EXPECT_EQ(CustNo(reader_), 310);
  EXPECT_EQ(reader_.record_number(), file_.record_numbers[30]);
  EXPECT_EQ(reader_.Next(), 0);
  EXPECT_EQ(CustNo(reader_), 20);
  EXPECT_EQ(reader_.GetByPointer(999999), kErrNotFound);
  EXPECT_EQ(Op(reader_, kOpPointerFile), kErrNotAvailable);  // a failed GET leaves no current record
  EXPECT_EQ(reader_.GetByKey(0, {"420"}), 0);
  EXPECT_EQ(reader_.Field("CUS:NAME").text, "NAME18");
  // 421 is not a multiple of ten, so no record carries it.
  EXPECT_EQ(reader_.GetByKey(0, {"421"}), kErrNotFound);
  EXPECT_EQ(reader_.GetByKey(1, {"name7"}), 0);  // case-insensitive key
  EXPECT_EQ(CustNo(reader_), 530);
}

TEST_F(SequenceTest, PositionsRoundTrip) {
  ASSERT_EQ(reader_.GetByPointer(file_.record_numbers[12]), 0);
  OperationArgs pos;
  ReadOperation(kOpPositionFile, reader_.file(), pos);
  // The file position comes back as 4 bytes and the key-1 position as 20 bytes more; both are
  // passed back below as text.
  ASSERT_EQ(pos.result.size(), 4u);
  OperationArgs key_pos;
  key_pos.key = 1;
  ReadOperation(kOpPositionKey, reader_.file(), key_pos);
  ASSERT_EQ(key_pos.result.size(), 4u + 20u);
  ASSERT_EQ(reader_.First(), 0);
  // First moves the sequence away beforehand, so reading custno 130 again shows the stored
  // position alone picks the record.
  EXPECT_EQ(Op(reader_, kOpRegetFile, -1, 0, pos.result), 0);
  EXPECT_EQ(CustNo(reader_), 130);
  ASSERT_EQ(reader_.First(), 0);
  EXPECT_EQ(Op(reader_, kOpRegetKey, 1, 0, key_pos.result), 0);
  EXPECT_EQ(CustNo(reader_), 130);
  // ResetKey only positions at the stored key place; the names then come from the sequence that
  // follows, NAME47 and NAME48.
  EXPECT_EQ(Op(reader_, kOpResetKey, 1, 0, key_pos.result), 0);
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(reader_.Field("CUS:NAME").text, "NAME47");
  EXPECT_EQ(Op(reader_, kOpNext), 0);
  EXPECT_EQ(reader_.Field("CUS:NAME").text, "NAME48");
  // Positions made only of spaces are not found.
  EXPECT_EQ(Op(reader_, kOpRegetFile, -1, 0, "    "), kErrNotFound);
  EXPECT_EQ(Op(reader_, kOpResetFile, -1, 0, "    "), kErrNotFound);
}

TEST_F(SequenceTest, KeyOperationsCheckTheirKey) {
  EXPECT_EQ(Op(reader_, kOpSetKey, 7), kErrBadIndexString);
  // The count itself comes back through the operation's value, read by the second call: 60 entries
  // on key 1.
  EXPECT_EQ(Op(reader_, kOpRecordsKey, 1), 0);
  std::int64_t n = 0;
  Op(reader_, kOpRecordsKey, 1, 0, {}, &n);
  EXPECT_EQ(n, 60);
  reader_.Close();
  EXPECT_EQ(Op(reader_, kOpSetKey, 1), kErrNotOpen);
  EXPECT_EQ(Op(reader_, kOpNext), kErrNotOpen);
}

using namespace testing;

TEST(Duplicates, KeyValueReadsStartBeforeOrAfterAllEqualValues) {
  TempDir dir;
  format::BulkBuilder b;
  std::uint32_t t = 0, rec = 0;
  ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(), false, format::DefaultCollation(), &t)));
  // Bob, bob and BOB differ only in case and become records 2, 3 and 4; the case-insensitive name
  // key treats them as one value.
  const char* names[] = {"Ann", "Bob", "bob", "BOB", "Cy"};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(i + 1, names[i], "1", 1), {}, &rec)));
  format::Bytes image;
  ASSERT_TRUE(format::Ok(b.Finish(&image)));
  WriteFile(dir.File("dups.rvk"), image);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(dir.File("dups.rvk") + "\\!CUSTOMER"), 0);
  ASSERT_TRUE(r.SetField(1, "BOB"));
  // SetKeyKey followed by Next starts before the whole run of equal names, so custno 2 comes first
  // whatever the spelling set.
  EXPECT_EQ(Op(r, kOpSetKeyKey, 1), 0);
  EXPECT_EQ(Op(r, kOpNext), 0);
  EXPECT_EQ(CustNo(r), 2) << "the lowest record number among equal values";
  ASSERT_TRUE(r.SetField(1, "bob"));
  EXPECT_EQ(Op(r, kOpSetKeyKey, 1), 0);
  // Previous from a position set with another spelling starts after the run: 4, then 3.
  EXPECT_EQ(Op(r, kOpPrevious), 0);
  EXPECT_EQ(CustNo(r), 4) << "the highest record number among equal values";
  EXPECT_EQ(Op(r, kOpPrevious), 0);
  EXPECT_EQ(CustNo(r), 3);
  ASSERT_TRUE(r.SetField(1, "Bob"));
  EXPECT_EQ(r.GetByKey(1, {"bOb"}), 0);
  EXPECT_EQ(CustNo(r), 2);
  // A prefix of the value does not match; GetByKey needs the whole value.
  EXPECT_EQ(r.GetByKey(1, {"Bo"}), kErrNotFound);
}

TEST(EmptyTable, EndTestAndReadsAfterSetFile) {
  TempDir dir;
  format::BulkBuilder b;
  std::uint32_t t = 0;
  ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(), false, format::DefaultCollation(), &t)));
  format::Bytes image;
  ASSERT_TRUE(format::Ok(b.Finish(&image)));
  WriteFile(dir.File("empty.rvk"), image);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(dir.File("empty.rvk") + "\\!CUSTOMER"), 0);
  // On an empty table SetFile succeeds, and the end test then answers 1 with no error, unlike the
  // unpositioned case where an error makes it 1.
  EXPECT_EQ(Op(r, kOpSetFile), 0);
  std::int64_t eof = 0;
  EXPECT_EQ(Op(r, kOpEof, -1, 0, {}, &eof), 0);
  EXPECT_EQ(eof, 1);
  EXPECT_EQ(Op(r, kOpNext), kErrNotAvailable);
  EXPECT_EQ(r.RecordCount(), 0u);
}

}  // namespace
}  // namespace engine::read
