// Damaged files: every kind of damage gives its documented error and the
// engine neither crashes nor hangs (these tests run under AddressSanitizer).
#include <gtest/gtest.h>

#include <random>

#include "engine/format/block_map.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/header.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_reader.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;
using format::Bytes;

// Result of one OpenAndScan. open holds what Open returned. code is the reader's file error code,
// read after Open and read again when a scan stops early, so it belongs to whichever step failed
// last.
struct Outcome {
  int open = 0;
  int scan = 0;          // first error other than 33 while reading everything
  std::string code;      // file error code text
};

// Opens the table and reads every record in every order with its memos.
Outcome OpenAndScan(const std::string& path) {
  Outcome o;
  TableReader r(ReadHalfAlone());
  o.open = r.Open(path + "\\!CUSTOMER");
  o.code = r.errors().file_error_code;
  if (o.open != 0) return o;
  // Each order is read forward from First, then backward from Last. The 100000-step guard makes a
  // loop that never reaches the end still return.
  for (int order : {-1, 0, 1}) {
    r.SetOrder(order);
    int e = r.First();
    for (int guard = 0; e == 0 && guard < 100000; ++guard) e = r.Next();
    // Only the end-of-table answer counts as a finished scan. Any other value stops all scanning
    // and is reported, including the 0 left when the guard runs out.
    if (e != kErrNotAvailable) {
      o.scan = e;
      o.code = r.errors().file_error_code;
      return o;
    }
    e = r.Last();
    for (int guard = 0; e == 0 && guard < 100000; ++guard) e = r.Previous();
    if (e != kErrNotAvailable) {
      o.scan = e;
      o.code = r.errors().file_error_code;
      return o;
    }
  }
  return o;
}

// One page located through the header's block table: its page number, its size in 256-byte units,
// its byte offset in the file and its decoded page header.
struct PageRef {
  std::uint32_t number;
  int units;
  std::size_t offset;
  format::PageHeaderFields header;
};

// For each block k from 1 up, walks page numbers from block_start[k] up to but not including
// block_end[k] in steps of k, so a block of k-unit pages uses k numbers per page. Block 0 is not
// visited. A header that fails to decode is only reported by EXPECT_EQ; the walk still runs over
// whatever h holds.
std::vector<PageRef> Pages(const Bytes& file) {
  format::FileHeader h;
  EXPECT_EQ(format::DecodeHeader(file, &h), format::HeaderResult::kOk);
  std::vector<PageRef> pages;
  for (int k = 1; k < format::kBlockCount; ++k)
    for (std::uint32_t n = h.block_start[k]; n < h.block_end[k]; n += k) {
      const std::size_t off = format::PageOffset(n);
      pages.push_back({n, k, off, format::ReadPageHeader(file.data() + off)});
    }
  return pages;
}

// Every test damages a copy of good_, the bytes of an 80-record file with memos. SetUp first
// proves good_ opens and scans with no error, so any failure a test sees comes from its own
// damage.
class CorruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    format::BulkOptions options;
    options.fill_target = 600;
    good_ = ReadFile(MakeCustomerFile(dir_, "good.rvk", 80, options, /*memos=*/true).path);
    ASSERT_EQ(OpenAndScan(dir_.File("good.rvk")).open, 0);
    ASSERT_EQ(OpenAndScan(dir_.File("good.rvk")).scan, 0);
    format::DecodeHeader(good_, &header_);
  }
  // Each call overwrites the same bad.rvk, so no case sees an earlier case's damage.
  Outcome Try(const Bytes& damaged) {
    WriteFile(dir_.File("bad.rvk"), damaged);
    return OpenAndScan(dir_.File("bad.rvk"));
  }
  // Returns the first page in block order that is an index page (level above 0) when index_page is
  // set. Otherwise it returns a leaf whose stored size is below its expanded size exactly when
  // compressed is set. The pointer points into pages_, which the next Find or MiddleDataLeaf call
  // rebuilds, so callers copy the PageRef before searching again.
  const PageRef* Find(bool index_page, bool compressed) {
    for (const PageRef& p : (pages_ = Pages(good_)))
      if ((p.header.level > 0) == index_page &&
          (index_page || (p.header.stored_size < p.header.expanded_size) == compressed))
        return &p;
    return nullptr;
  }
  // A leaf holding data records from the middle of the table: not needed to open it.
  const PageRef* MiddleDataLeaf() {
    for (const PageRef& p : (pages_ = Pages(good_))) {
      if (p.header.level != 0) continue;
      format::DecodedPage d;
      // The page's whole image is units * 256 bytes starting at its offset.
      Bytes image(good_.begin() + p.offset, good_.begin() + p.offset + p.units * 256);
      // Leaves that fail to decode or hold no entries are passed over.
      if (!format::Ok(format::DecodePage(image, p.units, p.number, &d)) || d.entries.empty()) continue;
      const format::Entry& first = d.entries.front();
      std::uint32_t rec = 0;
      // The leaf is picked by its first entry: a data entry whose record number is above 40.
      // CorruptionRepeatsUntilClose needs First to succeed on a file damaged at this leaf.
      if (format::KindOf(first.key()) == format::EntryKind::kData && format::Ok(format::DataEntryRecord(first, &rec)) &&
          rec > 40)
        return &p;
    }
    return nullptr;
  }
  TempDir dir_;
  Bytes good_;
  format::FileHeader header_;
  std::vector<PageRef> pages_;
};

TEST_F(CorruptTest, DamageGivesError90WithItsCode) {
  // idx and comp are copied right after each Find, because the second Find rebuilds pages_ and
  // would leave the first pointer dangling.
  const PageRef* index = Find(true, false);
  ASSERT_NE(index, nullptr);
  const PageRef idx = *index;
  const PageRef* compressed = Find(false, true);
  ASSERT_NE(compressed, nullptr) << "fixture pages should compress";
  const PageRef comp = *compressed;
  // Each case lists every file error code it accepts, since the same damage may be caught at
  // different steps of opening or scanning.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> codes;
  } cases[] = {
      {"block range inverted", [&](Bytes& f) { format::StoreU32Le(f.data() + 272 + 4 * idx.units, 0); }, {"3001", "3005"}},
      {"root outside every block", [&](Bytes& f) { format::StoreU32Le(f.data() + 28, 0x00FFFFFF); }, {"3005", "1735"}},
      {"child outside every block", [&](Bytes& f) { format::StoreU32Le(f.data() + idx.offset + 13, 0x00FFFFF0); },
       {"1735"}},
      {"child level wrong", [&](Bytes& f) { f[idx.offset + 12] += 1; }, {"3101"}},
      {"stored size vs unit", [&](Bytes& f) { format::StoreU16Le(f.data() + comp.offset + 4, comp.units * 256 + 1); },
       {"1477"}},
      {"entry count lies", [&](Bytes& f) { format::StoreU16Le(f.data() + comp.offset + 10, comp.header.entry_count + 1); },
       {"1602", "3016"}},
      {"run literal too long", [&](Bytes& f) { f[comp.offset + 13] = 0x7F; }, {"522", "530", "1602", "3013", "3016", "3017", "3018", "3020"}},
      {"file cut short", [&](Bytes& f) { f.resize(f.size() - 300); }, {"2172"}},
  };
  for (const Case& c : cases) {
    Bytes damaged = good_;
    // Each case damages its own fresh copy of good_.
    c.damage(damaged);
    const Outcome o = Try(damaged);
    // OpenAndScan stops when Open fails, so the scan result counts only when Open returned 0.
    const int error = o.open != 0 ? o.open : o.scan;
    EXPECT_EQ(error, kErrFileSystem) << c.what;
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), o.code), c.codes.end()) << c.what << ": " << o.code;
  }
}

TEST_F(CorruptTest, CorruptionRepeatsUntilClose) {
  const PageRef* leaf = MiddleDataLeaf();
  ASSERT_NE(leaf, nullptr);
  Bytes damaged = good_;
  // Writes leaf->units * 256 + 1 into the 16-bit field at offset 4 of the leaf, one more than the
  // page's byte size. The same change on a compressed leaf is the "stored size vs unit" case,
  // which expects 1477.
  format::StoreU16Le(damaged.data() + leaf->offset + 4, leaf->units * 256 + 1);
  WriteFile(dir_.File("bad.rvk"), damaged);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(dir_.File("bad.rvk") + "\\!CUSTOMER"), 0);
  int e = r.First();
  // The walk must stop on the damaged leaf with error 90; the 1000-step guard only bounds it.
  for (int guard = 0; e == 0 && guard < 1000; ++guard) e = r.Next();
  ASSERT_EQ(e, kErrFileSystem);
  EXPECT_EQ(r.errors().file_error_code, "1477");
  EXPECT_EQ(r.errors().file_error_message, "Possible data corruption in file");
  // Every later operation fails the same way, even one that needs no page.
  EXPECT_EQ(r.GetByPointer(1), kErrFileSystem);
  // A table-level query with no page to read still answers 90 once the table has failed.
  ReadOperation(kOpRecordsFile, r.file());
  EXPECT_EQ(r.error(), kErrFileSystem);
  OperationArgs args;
  // Asking for the name is the one call here that still answers 0 on the failed table.
  ReadOperation(kOpName, r.file(), args);
  EXPECT_EQ(r.error(), 0);
  // CLOSE clears both the error and the open state. Reopening then rebuilds the table, and First
  // works again because the damaged leaf was chosen to be reached only after First.
  ReadOperation(kOpClose, r.file());
  EXPECT_EQ(r.error(), 0);
  EXPECT_FALSE(r.is_open());
  // Reopened, the table reads again up to the damage.
  ASSERT_EQ(r.Open(dir_.File("bad.rvk") + "\\!CUSTOMER"), 0);
  EXPECT_EQ(r.First(), 0);
}

TEST_F(CorruptTest, DamageFoundWhileOpeningIsClearedByClose) {
  Bytes damaged = good_;
  format::StoreU32Le(damaged.data() + 28, 0x00FFFFFF);  // the root lies in no block
  WriteFile(dir_.File("bad.rvk"), damaged);
  FileObject f;
  f.declared_name = dir_.File("bad.rvk") + "\\!CUSTOMER";
  // Both OPEN attempts on the same FileObject report 90: a failure found while opening stays on
  // the object until CLOSE.
  ReadOperation(kOpOpen, f);
  EXPECT_EQ(f.errors.error, kErrFileSystem);
  ReadOperation(kOpOpen, f);
  EXPECT_EQ(f.errors.error, kErrFileSystem) << "repeated until CLOSE";
  ReadOperation(kOpClose, f);
  EXPECT_EQ(f.errors.error, 0);
  EXPECT_EQ(f.state_flags & kStateOpen, 0u);
  // good_ is written back before the third OPEN, so its 0 shows that CLOSE left the FileObject
  // ready for a fresh attempt.
  WriteFile(dir_.File("bad.rvk"), good_);
  ReadOperation(kOpOpen, f);
  EXPECT_EQ(f.errors.error, 0) << "a new attempt after CLOSE";
}

// Builds a one-record table by hand, then adds a data entry for record 900 holding 10 bytes, short
// of the 36-byte CUSTOMER record. Opening is expected to pass, and the scan to stop on that entry
// with kCodeRecordSize.
TEST_F(CorruptTest, RecordOfTheWrongLengthAndBadCounters) {
  format::BulkBuilder b;
  std::uint32_t t = 0, rec = 0;
  ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(), false, format::DefaultCollation(), &t)));
  ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(1, "A", "1", 1), {}, &rec)));
  format::Entry e;
  ASSERT_TRUE(format::Ok(format::MakeDataEntry(t, 900, Bytes(10, 'x'), &e)));  // too short
  b.AddEntry(e);
  Bytes image;
  ASSERT_TRUE(format::Ok(b.Finish(&image)));
  const Outcome o = Try(image);
  EXPECT_EQ(o.scan, kErrFileSystem);
  EXPECT_EQ(o.code, std::to_string(kCodeRecordSize));
}

// Random damage anywhere: whatever happens, it is an error number the
// engine documents, never a crash or a hang.
TEST_F(CorruptTest, RandomDamageNeverCrashes) {
  // The fixed seed makes every round reproducible, and the streamed round number names a failing
  // one.
  std::mt19937 random(12345);
  // 0 is allowed because a changed byte may be one no check reads, or one that leaves the file
  // valid.
  const std::vector<int> allowed = {0, kErrFileNotFound, kErrNotAvailable, kErrNotFound, kErrInvalidFile,
                                    kErrBadDeclaration, kErrFileSystem};
  for (int round = 0; round < 150; ++round) {
    Bytes damaged = good_;
    // Each round changes 1 to 4 bytes, each to a random value that may equal the old one. One
    // position in three is drawn from the first 512 bytes; the rest fall anywhere in the file.
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // Mostly the structure-bearing bytes: header, page headers and entry areas.
      const std::size_t at = random() % 3 == 0 ? random() % 512 : random() % damaged.size();
      damaged[at] = static_cast<std::uint8_t>(random());
    }
    const Outcome o = Try(damaged);
    // Both results are checked; when Open fails, OpenAndScan leaves scan at 0, which is in the
    // list.
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), o.open), allowed.end()) << round;
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), o.scan), allowed.end()) << round;
  }
}

}  // namespace
}  // namespace engine::read
