// Naming, opening, closing, sharing of physical files, and errors at open.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/format/collation.h"
#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/physical_files.h"
#include "engine/read/table_names.h"
#include "engine/read/table_reader.h"
#include "engine/read/table_state.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;

// Two tables in one file: CUSTOMER (5 records) and ARCHIVE (3 records, same layout).
std::string TwoTableFile(const TempDir& dir, const std::string& name) {
  // Both tables use the same definition. CUSTNO values 1..5 and 101..103 tell which table a read
  // reached.
  format::BulkBuilder b;
  std::uint32_t c = 0, a = 0, rec = 0;
  EXPECT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(), false, format::DefaultCollation(), &c)));
  EXPECT_TRUE(format::Ok(b.AddTable("ARCHIVE", CustomerDefinition(), false, format::DefaultCollation(), &a)));
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(format::Ok(b.AddRecord(c, CustomerRecord(i, "C", "1.00", 1), {}, &rec)));
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(format::Ok(b.AddRecord(a, CustomerRecord(100 + i, "A", "2.00", 2), {}, &rec)));
  format::Bytes image;
  EXPECT_TRUE(format::Ok(b.Finish(&image)));
  const std::string path = dir.File(name);
  WriteFile(path, image);
  return path;
}

TEST(TableNames, SplitAndComplete) {
  TempDir dir;
  // The directory's name holds a literal backslash and "!", which POSIX allows in a file name.
  std::filesystem::create_directory(dir.File("odd\\!dir"));
  // The table part is upper-cased, and the file part is kept as given.
  const TableName plain = SplitTableName("DATA\\!Customer");
  EXPECT_EQ(plain.file, "DATA");
  EXPECT_EQ(plain.table, "CUSTOMER");
  // A name without a table part gets the table UNNAMED.
  EXPECT_EQ(SplitTableName("orders.rvk").table, "UNNAMED");
  // A directory whose name holds "\!" is not split.
  const TableName odd = SplitTableName(dir.File("odd\\!dir") + "/f\\!items");
  EXPECT_EQ(odd.file, dir.File("odd\\!dir") + "/f");
  EXPECT_EQ(odd.table, "ITEMS");
  // A name with no extension gets ".RVK". A name that has an extension keeps it.
  EXPECT_EQ(CompleteFileName(dir.File("DATA")), dir.File("DATA.RVK"));
  EXPECT_EQ(CompleteFileName(dir.File("x.dat")), dir.File("x.dat"));
  // Once a lower-case ".rvk" file exists, completion picks it over ".RVK".
  WriteFile(dir.File("lower.rvk"), {});
  EXPECT_EQ(CompleteFileName(dir.File("lower")), dir.File("lower.rvk"));
  // A relative name is made absolute.
  EXPECT_EQ(CompleteFileName("rel")[0], '/');
}

TEST(Open, TablesOfOneFileShareOneHandle) {
  TempDir dir;
  const std::string path = TwoTableFile(dir, "two.rvk");
  std::vector<std::string> names;
  ASSERT_EQ(TableReader::ListTables(ReadHalfAlone(), path, "", &names), 0);
  // The list comes back in name order, ARCHIVE first, even though CUSTOMER was added first.
  EXPECT_EQ(names, (std::vector<std::string>{"ARCHIVE", "CUSTOMER"}));

  // The count is process-wide, so the test checks the change from `before` rather than an absolute
  // value.
  const std::size_t before = OpenPhysicalFileCount();
  TableReader a(ReadHalfAlone()), c(ReadHalfAlone());
  ASSERT_EQ(a.Open(path + "\\!archive", "", "", kAccessRead | kDenyNone), 0);
  // The second open asks for write access on the same file, so the shared handle is reopened
  // read/write and both readers keep one physical file.
  ASSERT_EQ(c.Open(path + "\\!CUSTOMER", "", "", kAccessReadWrite | kDenyNone), 0);
  EXPECT_EQ(OpenPhysicalFileCount(), before + 1);
  EXPECT_EQ(a.file().state->file, c.file().state->file);
  EXPECT_TRUE(c.file().state->file->writable());  // reopened read/write
  EXPECT_EQ(a.RecordCount(), 3u);
  EXPECT_EQ(c.RecordCount(), 5u);
  ASSERT_EQ(a.First(), 0);
  EXPECT_EQ(a.Field("CUS:CUSTNO").text, "101");
  // The physical file stays open while any table on it is open, and is closed only with the last
  // one.
  a.Close();
  EXPECT_EQ(OpenPhysicalFileCount(), before + 1);
  c.Close();
  EXPECT_EQ(OpenPhysicalFileCount(), before);
}

TEST(Open, NameOfOpenAndClosedTables) {
  TempDir dir;
  const std::string path = TwoTableFile(dir, "two.rvk");
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(path + "\\!archive"), 0);
  OperationArgs args;
  ReadOperation(kOpName, r.file(), args);
  // An open table reports its stored, upper-case table name.
  EXPECT_EQ(args.result, path + "\\!ARCHIVE");
  EXPECT_EQ(r.file().name, path + "\\!ARCHIVE");
  r.Close();
  ReadOperation(kOpName, r.file(), args);
  EXPECT_EQ(args.result, path + "\\!archive");  // the declared name again

  // A single UNNAMED table reports the bare path.
  format::BulkBuilder b;
  std::uint32_t t = 0;
  ASSERT_TRUE(format::Ok(b.AddTable("UNNAMED", CustomerDefinition(), false, format::DefaultCollation(), &t)));
  format::Bytes image;
  ASSERT_TRUE(format::Ok(b.Finish(&image)));
  WriteFile(dir.File("plain.rvk"), image);
  TableReader u(ReadHalfAlone());
  // The bare path finds the file through extension completion, and the name reported is the
  // completed path.
  ASSERT_EQ(u.Open(dir.File("plain")), 0) << "default extension .RVK / .rvk";
  ReadOperation(kOpName, u.file(), args);
  EXPECT_EQ(args.result, dir.File("plain.rvk"));
}

TEST(Open, ErrorsAtOpen) {
  TempDir dir;
  const std::string path = TwoTableFile(dir, "two.rvk");
  // 100 bytes is too short for a header, so this file is invalid rather than missing.
  WriteFile(dir.File("short.rvk"), format::Bytes(100, 0));
  format::Bytes bad_magic = ReadFile(path);
  // Offset 14 is where the header's magic lies, so this file fails validation.
  bad_magic[14] = 'X';
  WriteFile(dir.File("magic.rvk"), bad_magic);
  WriteFile(dir.File("empty.rvk"), {});
  const std::size_t files_before = OpenPhysicalFileCount();
  struct Case {
    std::string name;
    int mode;
    int error;
  } cases[] = {
      {path + "\\!NOSUCH", 0x40, kErrFileNotFound},
      {dir.File("missing.rvk"), 0x40, kErrFileNotFound},
      {dir.File("nodir/x.rvk"), 0x40, kErrFileNotFound},
      {dir.File("short.rvk"), 0x40, kErrInvalidFile},
      {dir.File("magic.rvk"), 0x40, kErrInvalidFile},
      {dir.File("empty.rvk"), 0x40, kErrFileNotFound},  // a new, empty file holds no table
      {"", 0x40, kErrBadFileName},
      {path + "\\!CUSTOMER", kAccessWriteOnly | 0x40, kErrAccessDenied},
  };
  // A failed open must leave the reader closed; the check after the loop also shows it leaves no
  // physical file open.
  for (const Case& c : cases) {
    TableReader r(ReadHalfAlone());
    EXPECT_EQ(r.Open(c.name, "", "", c.mode), c.error) << c.name;
    EXPECT_FALSE(r.is_open());
  }
  EXPECT_EQ(OpenPhysicalFileCount(), files_before);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(path + "\\!CUSTOMER"), 0);
  OperationArgs args;
  // Opening a table that is already open reports an error and leaves the table open.
  ReadOperation(kOpOpen, r.file(), args);
  EXPECT_EQ(r.error(), kErrAlreadyOpen);
  EXPECT_TRUE(r.is_open());
}

TEST(Open, OperationsOnAClosedTable) {
  // A file object that was never opened.
  FileObject file;
  file.declared_name = "nothing";
  // Each of these operations fails with not-open rather than touching state that does not exist.
  for (int code : {kOpNext, kOpSetFile, kOpGetFilePtr, kOpRecordsFile, kOpBytes, kOpBlobYield}) {
    ReadOperation(code, file);
    EXPECT_EQ(file.errors.error, kErrNotOpen) << code;
  }
  ReadOperation(kOpClose, file);
  EXPECT_EQ(file.errors.error, kErrNotOpen);
  ReadOperation(kOpUnsupported107, file);
  EXPECT_EQ(file.errors.error, kErrUnsupported);
  // This operation returns 0 even on a closed table.
  EXPECT_EQ(ReadOperation(kOpQueryView, file), 0);
  OperationArgs args;
  args.property = 29512;
  // With the operation code in `index`, the property reads "1" for `kOpNext`.
  args.index = kOpNext;
  ReadOperation(kOpGetProperty, file, args);
  EXPECT_EQ(args.result, "1");
  args.index = 35;  // STARTRAN is served without being listed
  ReadOperation(kOpGetProperty, file, args);
  EXPECT_EQ(args.result, "");
  args.property = 29453;
  args.index = 0;
  // This property can be read without an open table.
  ReadOperation(kOpGetProperty, file, args);
  EXPECT_EQ(args.result, "RAVELOCK");
}

TEST(Open, EncipheredFileNeedsItsPassword) {
  TempDir dir;
  format::BulkOptions options;
  options.password = "Secret";
  options.fill_target = 400;
  const CustomerFile f = MakeCustomerFile(dir, "secret.rvk", 40, options, /*memos=*/true);
  {
    TableReader r(ReadHalfAlone());
    ASSERT_EQ(r.Open(f.path + "\\!CUSTOMER", "Secret"), 0);
    int n = 0;
    for (int e = r.First(); e == 0; e = r.Next()) ++n;
    EXPECT_EQ(n, 40);
    // `record_numbers` is in insertion order, so element 4 is record i = 5, whose note starts
    // "note 5".
    ASSERT_EQ(r.GetByPointer(f.record_numbers[4]), 0);
    const format::Bytes note = r.Memo(0);
    EXPECT_EQ(std::string(note.begin(), note.begin() + 6), "note 5");
  }
  // An empty password, one differing only in case, and a longer one are each rejected, and the
  // error given is invalid file.
  for (const char* wrong : {"", "secret", "Secret2"}) {
    TableReader r(ReadHalfAlone());
    EXPECT_EQ(r.Open(f.path + "\\!CUSTOMER", wrong), kErrInvalidFile) << wrong;
  }
}

}  // namespace
}  // namespace engine::read

namespace engine::read {
namespace {

using namespace testing;

TEST(Open, NamesSetThroughPropertiesWinOverTheFileObject) {
  TempDir dir;
  format::BulkOptions options;
  options.password = "pw";
  const CustomerFile f = MakeCustomerFile(dir, "p.rvk", 3, options);
  FileObject file;
  file.declared_name = dir.File("elsewhere.rvk");
  file.owner = "wrong";
  // Returns the file's error code after each set.
  auto set = [&file](int property, const std::string& value) {
    OperationArgs args;
    args.property = property;
    args.text = value;
    ReadOperation(kOpSetProperty, file, args);
    return file.errors.error;
  };
  // The name set here replaces the file object's `declared_name`, which points at a file that does
  // not exist.
  EXPECT_EQ(set(29462, f.path + "\\!customer"), 0);
  // The password comes from this property. Without it the enciphered file would not open.
  EXPECT_EQ(set(29461, "pw"), 0);
  // The property that reads "RAVELOCK" on a closed table refuses to be set.
  EXPECT_EQ(set(29453, "OTHER"), kErrUnsupported);
  ReadOperation(kOpOpen, file);
  ASSERT_EQ(file.errors.error, 0);
  // The name reported after the open is the one set by property, with its table part upper-cased.
  EXPECT_EQ(file.name, f.path + "\\!CUSTOMER");
  ReadOperation(kOpRecordsFile, file);
  EXPECT_EQ(file.errors.error, 0);
  ReadOperation(kOpClose, file);
}

TEST(Open, PerThreadTablesKeepTheirOwnFiles) {
  TempDir dir;
  const CustomerFile f = MakeCustomerFile(dir, "t.rvk", 3);
  const std::size_t before = OpenPhysicalFileCount();
  FileObject file;
  file.declared_name = f.path + "\\!CUSTOMER";
  // A per-thread table keeps its physical file out of the process list. A shared open of the same
  // path then gets a file of its own.
  file.per_thread = true;
  ReadOperation(kOpOpen, file);
  ASSERT_EQ(file.errors.error, 0);
  EXPECT_EQ(OpenPhysicalFileCount(), before) << "not in the process list";
  TableReader shared(ReadHalfAlone());
  ASSERT_EQ(shared.Open(f.path + "\\!CUSTOMER"), 0);
  EXPECT_NE(shared.file().state->file, file.state->file);
  ReadOperation(kOpClose, file);
}

}  // namespace
}  // namespace engine::read
