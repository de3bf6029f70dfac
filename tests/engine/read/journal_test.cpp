// A pending commit journal is read in place: the pages it replaces are read
// from their journal images; a broken journal leaves the old state.
#include <gtest/gtest.h>

#include "engine/format/block_map.h"
#include "engine/format/collation.h"
#include "engine/format/header.h"
#include "engine/read/table_reader.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;
using format::Bytes;

// Two images built with different `changed_name` differ only in record 17's name. `WithJournal`
// checks that this leaves exactly one differing page. "Before" and "Afterx" have the same length,
// so only that content differs.
Bytes Build(const std::string& changed_name) {
  format::BulkBuilder b;
  std::uint32_t t = 0, rec = 0;
  EXPECT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(), false, format::DefaultCollation(), &t)));
  for (int i = 1; i <= 30; ++i)
    EXPECT_TRUE(format::Ok(
        b.AddRecord(t, CustomerRecord(i, i == 17 ? changed_name : "N" + std::to_string(i), "1", 1), {}, &rec)));
  Bytes image;
  EXPECT_TRUE(format::Ok(b.Finish(&image)));
  return image;
}

// The old file with a journal of the new file's differing pages and header.
Bytes WithJournal(const Bytes& old_file, const Bytes& new_file, bool complete) {
  // The pages are compared at the same offsets in both images, so the journal can only be built
  // when both files share one page layout.
  EXPECT_EQ(old_file.size(), new_file.size()) << "same layout expected";
  Bytes out = old_file;
  // The journal starts right after the old file's last byte, so the file's existing pages stay
  // where they were.
  const std::uint32_t start = static_cast<std::uint32_t>(out.size());
  format::FileHeader h;
  EXPECT_EQ(format::DecodeHeader(new_file, &h), format::HeaderResult::kOk);
  int journaled = 0;
  // Each block class k holds pages of k * 256 bytes, and n steps by k so each block is compared
  // once as a whole. For example, with k = 2 a block starting at page 10 covers pages 10 and 11,
  // 512 bytes.
  for (int k = 1; k < format::kBlockCount; ++k)
    for (std::uint32_t n = h.block_start[k]; n < h.block_end[k]; n += k) {
      const std::size_t at = format::PageOffset(n), size = static_cast<std::size_t>(k) * 256;
      if (std::equal(old_file.begin() + at, old_file.begin() + at + size, new_file.begin() + at)) continue;
      out.insert(out.end(), new_file.begin() + at, new_file.begin() + at + size);
      ++journaled;
    }
  EXPECT_EQ(journaled, 1);
  // The new header is appended after the page images, so the journal ends with the state it
  // commits.
  Bytes header(new_file.begin(), new_file.begin() + format::kHeaderSize);
  out.insert(out.end(), header.begin(), header.end());
  // A broken journal is made by recording an end 4096 bytes past where the file really ends.
  const std::uint32_t end = static_cast<std::uint32_t>(out.size()) + (complete ? 0 : 4096);
  // The journal's start and end are stored little-endian into the old header at offsets 6 and 10,
  // which marks the journal as pending.
  format::StoreU32Le(out.data() + 6, start);
  format::StoreU32Le(out.data() + 10, end);
  return out;
}

TEST(Journal, PendingJournalIsReadInPlaceAndABrokenOneIgnored) {
  const Bytes old_file = Build("Before");
  const Bytes new_file = Build("Afterx");
  TempDir dir;
  for (bool complete : {true, false}) {
    WriteFile(dir.File("j.rvk"), WithJournal(old_file, new_file, complete));
    TableReader r(ReadHalfAlone());
    ASSERT_EQ(r.Open(dir.File("j.rvk") + "\\!CUSTOMER"), 0);
    // Key 0 is CUSTNO, so this finds the record whose name the journal replaced.
    ASSERT_EQ(r.GetByKey(0, {"17"}), 0);
    EXPECT_EQ(r.Field("CUS:NAME").text, complete ? "Afterx" : "Before");
    // Key 1 orders by name. The walk goes through the name index, and must still find all 30
    // records whichever state was read.
    r.SetOrder(1);
    int count = 0;
    for (int e = r.First(); e == 0; e = r.Next()) ++count;
    EXPECT_EQ(count, 30);
  }
}


TEST(ChangeCounter, ChangesByAnotherWriterAreSeenAtTheNextOperation) {
  TempDir dir;
  const std::string path = dir.File("c.rvk");
  WriteFile(path, Build("Before"));
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(path + "\\!CUSTOMER"), 0);
  // This first lookup reads and caches the old state.
  ASSERT_EQ(r.GetByKey(0, {"17"}), 0);
  EXPECT_EQ(r.Field("CUS:NAME").text, "Before");
  // Another writer commits: same file, a higher change counter.
  Bytes newer = Build("Afterx");
  format::StoreU32Le(newer.data() + 24, 3);
  // The file is rewritten under the open reader without closing it. The next lookup must not
  // answer from the pages cached by the first one.
  WriteFile(path, newer);
  ASSERT_EQ(r.GetByKey(0, {"17"}), 0);
  EXPECT_EQ(r.Field("CUS:NAME").text, "Afterx");
}

}  // namespace
}  // namespace engine::read
