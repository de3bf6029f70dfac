// Record writing through the operation entry against an in-memory model,
// the duplicate check and its undo, memos and blobs, and whole-table
// operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <unistd.h>

#include "engine/entry/entry.h"
#include "engine/format/entry_kinds.h"
#include "engine/read/file_check.h"
#include "engine/read/physical_files.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;

// The cast to unsigned char keeps toupper defined for bytes above 127. The upper-casing copies the
// no_case ordering of KEYNAME.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct ModelRecord {
  std::int32_t id;
  std::string name;
};
using Model = std::map<std::uint32_t, ModelRecord>;

// Both keys in both directions equal the model, and the file is sound.
void ExpectMatches(const std::string& name, const std::string& path, const Model& model) {
  // The expected orders come from the model: by_id sorts on the ids, which are unique in the
  // model, and by_name sorts on the upper-cased name with ties in record-number order.
  std::vector<Row> by_id, by_name;
  for (const auto& [r, m] : model) by_id.push_back(Row{r, m.id, m.name});
  by_name = by_id;
  std::sort(by_id.begin(), by_id.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
  std::stable_sort(by_name.begin(), by_name.end(), [](const Row& a, const Row& b) {
    const std::string x = Upper(a.name), y = Upper(b.name);
    return x != y ? x < y : a.record < b.record;
  });
  EXPECT_EQ(ReadInOrder(name, 0, false), by_id);
  EXPECT_EQ(ReadInOrder(name, 1, false), by_name);
  // Reversing both lists requires the backward walks to be exact mirrors, including the order of
  // duplicate names.
  std::reverse(by_id.begin(), by_id.end());
  std::reverse(by_name.begin(), by_name.end());
  EXPECT_EQ(ReadInOrder(name, 0, true), by_id);
  EXPECT_EQ(ReadInOrder(name, 1, true), by_name);
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems.front());
}

TEST(RecordWrite, RandomOperationsMatchTheModel) {
  TempDir dir;
  const std::string path = dir.File("items.rvk");
  const std::string name = path + "\\!ITEMS";
  ItemsTable t(name, false);
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  // The fixed seed makes every run pick the same operations.
  std::mt19937 rng(7);
  const char* names[] = {"apple", "Apple", "pear", "PLUM", "fig", "kiwi", "Lime"};
  Model model;
  std::uint32_t last_number = 1;  // the table's own number is 1 in a new file
  // Passing 0 as except excludes nothing, because record numbers start above 1.
  auto id_held = [&](std::int32_t id, std::uint32_t except) {
    for (const auto& [r, m] : model)
      if (m.id == id && r != except) return true;
    return false;
  };
  auto pick = [&]() {
    auto it = model.begin();
    // This is called only behind a non-empty check, because the modulo would divide by zero on an
    // empty model.
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it->first;
  };
  for (int batch = 0; batch < 25 * Scale(); ++batch) {
    bool appended = false;
    for (int i = 0; i < 60; ++i) {
      const int what = static_cast<int>(rng() % 100);
      // Ids span -20..99, only 120 values, so duplicate ids are frequent.
      const std::int32_t id = static_cast<std::int32_t>(rng() % 120) - 20;
      // "apple" and "Apple" are equal under the no_case key, which makes duplicate KEYNAME values.
      const std::string nm = names[rng() % 7];
      // what 0-39 is ADD, 40-47 APPEND, 48-74 PUT, 75-96 DELETE and 99 EMPTY. A failed condition
      // falls through to the next one, so after an APPEND a roll under 40 also appends, and a PUT
      // or DELETE roll with an empty model or after an APPEND does nothing.
      if (what < 40 && !appended) {  // ADD (after an APPEND a duplicate shows only at the build)
        t.Set(id, nm);
        const int e = t.Op(read::kOpAdd);
        // The count goes up before the outcome is checked, because a refused ADD uses a number
        // too.
        ++last_number;
        if (id_held(id, 0)) {
          ASSERT_EQ(e, read::kErrDuplicateKey);
        } else {
          ASSERT_EQ(e, kOk);
          ASSERT_EQ(t.Pointer(), last_number) << "a refused ADD uses its number too";
          model[t.Pointer()] = {id, nm};
        }
      } else if (what < 48) {  // APPEND (unique ids only, so the build succeeds)
        // A skipped APPEND takes no number, so last_number stays as it is.
        if (id_held(id, 0)) continue;
        t.Set(id, nm);
        ASSERT_EQ(t.Op(read::kOpAppend), kOk);
        ++last_number;
        model[t.Pointer()] = {id, nm};
        appended = true;
      } else if (what < 75 && !model.empty() && !appended) {  // PUT
        const std::uint32_t r = pick();
        // Loading record r makes it the current record, which the following PUT rewrites.
        ASSERT_EQ(t.Op(read::kOpGetFilePtr, r), kOk);
        t.Set(id, nm);
        const int e = t.Op(read::kOpPut);
        // Record r itself is excluded, so a PUT that keeps its own id is allowed.
        if (id_held(id, r)) {
          ASSERT_EQ(e, read::kErrDuplicateKey);
        } else {
          ASSERT_EQ(e, kOk);
          model[r] = {id, nm};
        }
      } else if (what < 97 && !model.empty() && !appended) {  // DELETE
        const std::uint32_t r = pick();
        ASSERT_EQ(t.Op(read::kOpGetFilePtr, r), kOk);
        ASSERT_EQ(t.Op(read::kOpDelete), kOk);
        model.erase(r);
      } else if (what >= 99) {  // EMPTY
        // last_number is not reset here, so the test expects numbering to go on past an EMPTY.
        ASSERT_EQ(t.Op(read::kOpEmpty), kOk);
        model.clear();
        appended = false;
      }
    }
    // One BUILDfile per batch that appended comes before the count and key walks are compared.
    if (appended) {
      ASSERT_EQ(t.Op(read::kOpBuildFile), kOk);
    }
    ASSERT_EQ(static_cast<std::size_t>(entry::Operation(read::kOpRecordsFile, t.file)), model.size());
    ExpectMatches(name, path, model);
  }
}

TEST(RecordWrite, DuplicateKeyChangesNothing) {
  TempDir dir;
  const std::string path = dir.File("dup.rvk");
  ItemsTable t(path + "\\!ITEMS", false);
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  t.Set(1, "one");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  const std::uint32_t first = t.Pointer();
  t.Set(2, "two");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  const EntryMap before = ReadAllEntries(path);

  t.Set(1, "other");  // KEYNAME would change first, then KEYID refuses
  // The ADD is refused, and every entry still equals the snapshot, so the KEYNAME change made
  // before KEYID refused is undone.
  EXPECT_EQ(t.Op(read::kOpAdd), read::kErrDuplicateKey);
  EXPECT_EQ(ReadAllEntries(path), before);

  // first + 1 is record "two"; giving it id 1 collides with record first.
  ASSERT_EQ(t.Op(read::kOpGetFilePtr, first + 1), kOk);
  t.Set(1, "renamed");
  EXPECT_EQ(t.Op(read::kOpPut), read::kErrDuplicateKey);
  EXPECT_EQ(ReadAllEntries(path), before);

  // The refused ADD used its number: the next record gets the one after.
  t.Set(3, "three");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  // first and first + 1 were added, and the refused ADD took first + 2, so this one gets first +
  // 3.
  EXPECT_EQ(t.Pointer(), first + 3);
}

TEST(RecordWrite, OptionalKeyLeavesBlankRecordsOut) {
  TempDir dir;
  const std::string path = dir.File("opt.rvk");
  ItemsTable t(path + "\\!ITEMS", false, true);
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  t.Set(1, "");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  t.Set(2, "x");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  // With optional_name set, the blank name of record 1 is left out of KEYNAME, so only "x" is
  // listed.
  EXPECT_EQ(ReadInOrder(path + "\\!ITEMS", 1, false).size(), 1u);
  t.Set(5, "");
  read::OperationArgs a;
  a.key = 1;
  EXPECT_EQ(entry::Operation(read::kOpDuplicateKey, t.file, a), 0) << "a blank optional value is never a duplicate";
  t.Set(1, "y");  // record 1 holds it; the current record is the other one
  a.key = 0;
  EXPECT_EQ(entry::Operation(read::kOpDuplicateKey, t.file, a), 1);
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok());
}

TEST(RecordWrite, MemosAndBlobsRoundTripInChunks) {
  TempDir dir;
  const std::string path = dir.File("memo.rvk");
  ItemsTable t(path + "\\!ITEMS");
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  const std::string notes(300, 'n');
  std::string photo(20000, '\0');
  // The i * 7 pattern wraps around and varies every byte, so a misplaced chunk would show.
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>(i * 7);
  t.Set(1, "one");
  t.SetNotes(notes);
  ASSERT_EQ(t.SetPhoto(photo), kOk);
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  const std::uint32_t r = t.Pointer();

  // Memo entries are grouped by the key byte at index 9, which here separates NOTES (0) from PHOTO
  // (1).
  auto chunks = [&]() {
    std::map<int, std::vector<std::size_t>> sizes;
    for (const auto& [key, e] : ReadAllEntries(path))
      if (format::KindOf(key) == format::EntryKind::kMemo) sizes[key[9]].push_back(e.data().size());
    return sizes;
  };
  // The 300 bytes of notes are stored as 256 + 44. The 20000-byte photo splits into 10240 + 9760,
  // with the first entry 4 bytes larger.
  EXPECT_EQ(chunks()[0], (std::vector<std::size_t>{256, 44}));
  EXPECT_EQ(chunks()[1], (std::vector<std::size_t>{4 + 10240, 9760}));

  // Blanking both memos before reloading proves the values come back from the file.
  t.SetNotes("");
  t.SetPhoto("");
  ASSERT_EQ(t.Op(read::kOpGetFilePtr, r), kOk);
  EXPECT_EQ(t.Notes(), notes);
  EXPECT_EQ(t.Photo(), photo);

  // A rewrite to the full 600 characters (3 chunks), then DELETE removes them.
  t.SetNotes(std::string(600, 'm'));
  ASSERT_EQ(t.Op(read::kOpPut), kOk);
  // 600 characters in entries of at most 256 take three: 256, 256 and 88.
  EXPECT_EQ(chunks()[0].size(), 3u);
  ASSERT_EQ(t.Op(read::kOpGetFilePtr, r), kOk);
  EXPECT_EQ(t.Notes(), std::string(600, 'm'));
  ASSERT_EQ(t.Op(read::kOpDelete), kOk);
  EXPECT_TRUE(chunks().empty());
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok());
}

TEST(RecordWrite, PutAfterWatchSeesAnotherWriter) {
  TempDir dir;
  const std::string path = dir.File("watch.rvk");
  const std::string name = path + "\\!ITEMS";
  ItemsTable a(name, false), b(name, false);
  ASSERT_EQ(a.Op(read::kOpCreate), kOk);
  ASSERT_EQ(a.Open(read::kAccessReadWrite | read::kDenyNone), kOk);
  ASSERT_EQ(b.Open(read::kAccessReadWrite | read::kDenyNone), kOk);
  a.Set(1, "one");
  ASSERT_EQ(a.Op(read::kOpAdd), kOk);
  const std::uint32_t r = a.Pointer();
  // a's WATCH comes before it loads the record, so b's PUT in between makes a's later PUT fail
  // with kErrChanged, and b's name stays.
  ASSERT_EQ(a.Op(read::kOpWatch), kOk);
  ASSERT_EQ(a.Op(read::kOpGetFilePtr, r), kOk);
  ASSERT_EQ(b.Op(read::kOpGetFilePtr, r), kOk);
  b.Set(1, "changed");
  ASSERT_EQ(b.Op(read::kOpPut), kOk);
  a.Set(1, "mine");
  EXPECT_EQ(a.Op(read::kOpPut), read::kErrChanged);
  EXPECT_EQ(ReadInOrder(name, 0, false).front().name, "changed");
}

TEST(TableOps, CreateReplacesOnlyTheNamedTable) {
  TempDir dir;
  const std::string path = dir.File("two.rvk");
  {
    ItemsTable a(path + "\\!A", false);
    ASSERT_EQ(a.Op(read::kOpCreate), kOk);
    ASSERT_EQ(a.Open(), kOk);
    for (int i = 0; i < 5; ++i) {
      a.Set(i, "a");
      ASSERT_EQ(a.Op(read::kOpAdd), kOk);
    }
  }
  // The scope's end closed A, so no physical file is left open.
  EXPECT_EQ(read::OpenPhysicalFileCount(), 0u);
  ItemsTable b(path + "\\!B", false);
  ASSERT_EQ(b.Op(read::kOpCreate), kOk);
  EXPECT_EQ(read::OpenPhysicalFileCount(), 0u);
  EXPECT_EQ(ReadInOrder(path + "\\!A", 0, false).size(), 5u);
  EXPECT_EQ(ReadInOrder(path + "\\!B", 0, false).size(), 0u);
  ItemsTable a(path + "\\!A", false);
  // Creating A again empties A alone; B in the same file is kept.
  ASSERT_EQ(a.Op(read::kOpCreate), kOk);
  EXPECT_EQ(ReadInOrder(path + "\\!A", 0, false).size(), 0u);
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok());

  // REMOVE of one of two tables keeps the file; of the last deletes it.
  ASSERT_EQ(a.Op(read::kOpRemove), kOk);
  std::vector<std::string> names;
  for (const auto& [key, e] : ReadAllEntries(path)) {
    if (format::KindOf(key) == format::EntryKind::kTableName) {
      // The first key byte is skipped, and the rest is taken as the table name.
      names.emplace_back(key.begin() + 1, key.end());
    } else if (key.size() >= 4) {
      EXPECT_NE(format::TableNumberOf(key), 1u) << "an entry of the removed table A";
    }
  }
  EXPECT_EQ(names, std::vector<std::string>{"B"});
  ASSERT_EQ(b.Op(read::kOpRemove), kOk);
  // Removing the last table also deletes the file.
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(TableOps, CopyAndRenameRenumberIntoTheTarget) {
  TempDir dir;
  const std::string one = dir.File("one.rvk"), two = dir.File("two.rvk");
  ItemsTable a(one + "\\!A", false);
  ASSERT_EQ(a.Op(read::kOpCreate), kOk);
  ASSERT_EQ(a.Open(), kOk);
  for (int i = 0; i < 20; ++i) {
    // i % 3 gives only three names, so KEYNAME holds duplicates across 20 records.
    a.Set(i, "n" + std::to_string(i % 3));
    ASSERT_EQ(a.Op(read::kOpAdd), kOk);
  }
  a.Close();
  ItemsTable other(two + "\\!B", false);
  ASSERT_EQ(other.Op(read::kOpCreate), kOk);
  // rows holds A's KEYNAME order before any copy, for the comparisons below.
  const auto rows = ReadInOrder(one + "\\!A", 1, false);

  auto copy = [&](ItemsTable& t, int code, const std::string& to) {
    read::OperationArgs args;
    args.text = to;
    entry::Operation(code, t.file, args);
    return t.file.errors.error;
  };
  // The copy goes into a file that already holds table B, so its records are renumbered above B's
  // base.
  ASSERT_EQ(copy(a, read::kOpCopy, two + "\\!C"), kOk);
  auto copied = ReadInOrder(two + "\\!C", 1, false);
  ASSERT_EQ(copied.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(copied[i].id, rows[i].id);
    EXPECT_GT(copied[i].record, rows[i].record) << "numbers raised by the target's base";
  }
  // RENAME onto an existing table is refused, while the COPY just after replaces it.
  EXPECT_EQ(copy(a, read::kOpRename, two + "\\!B"), read::kErrAccessDenied);
  ASSERT_EQ(copy(a, read::kOpCopy, two + "\\!B"), kOk);  // replaces B
  EXPECT_EQ(ReadInOrder(two + "\\!B", 0, false).size(), rows.size());
  ASSERT_EQ(copy(a, read::kOpRename, one + "\\!D"), kOk);
  EXPECT_EQ(ReadInOrder(one + "\\!D", 1, false), rows) << "a rename inside the file keeps numbers";
  for (const std::string& f : {one, two}) {
    read::CheckReport report;
    ASSERT_EQ(entry::CheckFile(f, "", &report), 0);
    EXPECT_TRUE(report.ok()) << f << ": " << (report.problems.empty() ? "" : report.problems.front());
  }
}

TEST(TableOps, StreamDefersCommitsUntilFlush) {
  TempDir dir;
  const std::string path = dir.File("stream.rvk");
  const std::string name = path + "\\!ITEMS";
  ItemsTable t(name, false);
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  // After STREAM, the 100 ADDs write no data entries until the FLUSH.
  ASSERT_EQ(t.Op(read::kOpStream), kOk);
  for (int i = 0; i < 100; ++i) {
    t.Set(i, "s");
    ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  }
  auto on_disk = [&]() {
    std::size_t n = 0;
    for (const auto& [key, e] : ReadAllEntries(path)) n += format::KindOf(key) == format::EntryKind::kData;
    return n;
  };
  EXPECT_EQ(on_disk(), 0u) << "nothing committed before FLUSH";
  ASSERT_EQ(t.Op(read::kOpFlush), kOk);
  EXPECT_EQ(on_disk(), 100u);
  EXPECT_EQ(ReadInOrder(name, 0, false).size(), 100u);
}

}  // namespace
}  // namespace engine::write::testing
