// The whole-file check, orphaned key entries, and the rvk shell (run as a program).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/format/collation.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_reader.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;
using format::Bytes;

// CUSTOMER with 5 records, plus damage: a key entry naming record 999, a
// data record without key entries, memo chunks of a missing record.
std::string DamagedFile(const TempDir& dir) {
  // Builds the file with the bulk builder. The five AddRecord calls make sound records. Each
  // AddEntry then adds one hand-made entry that no record backs, and the tests below expect the
  // check to report each of them.
  format::BulkBuilder b;
  std::uint32_t t = 0, rec = 0;
  EXPECT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(true), false, format::DefaultCollation(), &t)));
  for (int i = 1; i <= 5; ++i)
    EXPECT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(10 * i, "N" + std::to_string(i), "1", 1), {}, &rec)));
  // The key value comes from key 0's spec for a record with CUSTNO 25, so the orphan key entry
  // sorts between the records numbered 20 and 30.
  format::KeySpec spec;
  format::KeySpecFromDefinition(CustomerDefinition(true), 0, &spec);
  Bytes value;
  format::EncodeKeyValue(spec, CustomerRecord(25, "", "0", 0), format::DefaultCollation(), false, &value);
  format::Entry e;
  // This key entry names record 999, which no AddRecord call created; the check reports it as
  // "names missing record 999".
  EXPECT_TRUE(format::Ok(format::MakeKeyEntry(t, 0, value, false, 999, &e)));
  b.AddEntry(e);
  // Record 500 is added as a raw data entry with no key entries. The check reports it as missing
  // from key 1 and counts 6 records against a counter of 5.
  EXPECT_TRUE(format::Ok(format::MakeDataEntry(t, 500, CustomerRecord(60, "Lost", "1", 1), &e)));
  b.AddEntry(e);
  // These memo chunks belong to record 777, which does not exist.
  EXPECT_TRUE(format::Ok(format::MakeMemoChunk(t, 777, 0, 0, Bytes{'x'}, &e)));
  b.AddEntry(e);
  Bytes image;
  EXPECT_TRUE(format::Ok(b.Finish(&image)));
  WriteFile(dir.File("damaged.rvk"), image);
  return dir.File("damaged.rvk");
}

// Matches by substring, so a test checks one fact without fixing the whole wording of a problem
// line.
bool Mentions(const CheckReport& r, const std::string& text) {
  for (const std::string& p : r.problems)
    if (p.find(text) != std::string::npos) return true;
  return false;
}

// A fill target of 300 keeps pages small, so 200 records spread over at least three levels. Each
// of the two keys holds one entry per record.
TEST(FileCheck, SoundFilePassesWithItsFigures) {
  TempDir dir;
  format::BulkOptions options;
  options.fill_target = 300;
  const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 200, options, /*memos=*/true);
  CheckReport report;
  ASSERT_EQ(CheckFile(ReadHalfAlone(), f.path, "", &report), 0);
  // Streams the first problem only when the expectation fails.
  EXPECT_TRUE(report.ok()) << report.problems.front();
  EXPECT_GE(report.levels, 3);
  ASSERT_EQ(report.tables.size(), 1u);
  EXPECT_EQ(report.tables[0].name, "CUSTOMER");
  EXPECT_EQ(report.tables[0].records, 200u);
  EXPECT_EQ(report.tables[0].key_entries, (std::vector<std::uint32_t>{200, 200}));
}

TEST(FileCheck, FindsEveryKindOfInconsistency) {
  TempDir dir;
  CheckReport report;
  ASSERT_EQ(CheckFile(ReadHalfAlone(), DamagedFile(dir), "", &report), 0);
  EXPECT_TRUE(Mentions(report, "names missing record 999")) << report.problems.size();
  EXPECT_TRUE(Mentions(report, "record 500 has no entry in key 1"));
  EXPECT_TRUE(Mentions(report, "counter of records says 5, found 6"));
  EXPECT_TRUE(Mentions(report, "memo chunks of missing record 777"));
  CheckReport missing;
  // A file that cannot be opened returns an error code instead of 0 with a filled report.
  EXPECT_EQ(CheckFile(ReadHalfAlone(), dir.File("none.rvk"), "", &missing), kErrFileNotFound);
}

TEST(FileCheck, DamagedPagesAreReportedNotFatal) {
  TempDir dir;
  format::BulkOptions options;
  options.fill_target = 300;
  const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 100, options);
  Bytes image = ReadFile(f.path);
  // Flips bits in one byte every 2500 bytes, starting at offset 2000. The check still returns 0
  // and lists the damage as problems.
  for (std::size_t at = 2000; at < image.size(); at += 2500) image[at] ^= 0x5A;
  WriteFile(f.path, image);
  CheckReport report;
  ASSERT_EQ(CheckFile(ReadHalfAlone(), f.path, "", &report), 0);
  EXPECT_FALSE(report.ok());
}

// Reads the file built by DamagedFile.
TEST(Orphans, NextPassesOverAKeyEntryWithoutRecordButRegetKeyFails) {
  TempDir dir;
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(DamagedFile(dir) + "\\!CUSTOMER"), 0);
  r.SetOrder(0);
  std::vector<std::string> seen;
  // The orphan entry for CUSTNO 25 lies between 20 and 30 in key order. Next steps over it, so
  // only the five real records are seen.
  for (int e = r.First(); e == 0; e = r.Next()) seen.push_back(r.Field("CUS:CUSTNO").text);
  EXPECT_EQ(seen, (std::vector<std::string>{"10", "20", "30", "40", "50"}));
  // Builds the position: the record number 999 as 4 big-endian bytes, then the same key value as
  // the orphan entry. The position points at that entry exactly.
  std::string position(4, '\0');
  format::StoreU32Be(reinterpret_cast<std::uint8_t*>(position.data()), 999);
  Bytes value;
  format::KeySpec spec;
  format::KeySpecFromDefinition(CustomerDefinition(true), 0, &spec);
  format::EncodeKeyValue(spec, CustomerRecord(25, "", "0", 0), format::DefaultCollation(), false, &value);
  position.append(value.begin(), value.end());
  OperationArgs args;
  args.key = 0;
  args.text = position;
  // Regetting by that key must fail, because record 999 does not exist.
  ReadOperation(kOpRegetKey, r.file(), args);
  EXPECT_EQ(r.error(), kErrNotFound);
}

// ---- rvk, run as a program ----

std::string RvkPath() {
  // readlink does not null-terminate its result. Reading at most size minus 1 bytes leaves room
  // for the terminator that is stored below.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = 0;
  // Goes two directories up from the test binary's folder. For example, /b/tests/engine/check_test
  // gives /b/tools/rvk/rvk.
  return (std::filesystem::path(self).parent_path().parent_path() / "tools" / "rvk" / "rvk").string();
}

// status stays -1 when popen fails or the child does not exit normally.
struct RvkRun {
  int status = -1;
  std::string out;
};

RvkRun Rvk(const std::string& arguments) {
  RvkRun run;
  // Merging stderr into stdout lets the tests match error messages in out.
  const std::string command = RvkPath() + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  // Keeps only a normal exit's status; a child killed by a signal gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class RvkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp skips every test of this fixture when the tool is absent.
    if (!std::filesystem::exists(RvkPath())) GTEST_SKIP() << "rvk is not built";
    format::BulkBuilder b;
    std::uint32_t t = 0, a = 0, rec = 0;
    ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(), false, format::DefaultCollation(), &t)));
    ASSERT_TRUE(format::Ok(b.AddTable("ARCHIVE", CustomerDefinition(), false, format::DefaultCollation(), &a)));
    // The records exercise CSV quoting (a comma and quotes), the 0xE9 byte (dumped as UTF-8 c3 a9)
    // and exponent formatting. They are inserted in the order 2, 1, 3, so a plain dump and a keyed
    // dump differ.
    ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(2, "Smith, \"Jo\"", "-3.50", 0.1), {}, &rec)));
    ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(1, "Adams", "12.00", 2.5e-7), {}, &rec)));
    ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(3, "caf\xe9", "0.05", -1), {}, &rec)));
    Bytes image;
    ASSERT_TRUE(format::Ok(b.Finish(&image)));
    path_ = dir_.File("shop.rvk");
    WriteFile(path_, image);
  }
  // Single quotes keep the shell from touching the backslash and the exclamation mark in table
  // paths.
  std::string Quoted(const std::string& s) { return "'" + s + "'"; }
  TempDir dir_;
  std::string path_;
};

TEST_F(RvkTest, TablesAndDumps) {
  RvkRun tables = Rvk("tables " + path_);
  EXPECT_EQ(tables.status, 0);
  EXPECT_EQ(tables.out, "ARCHIVE\nCUSTOMER\n");

  // The table name is given in lower case and still matches CUSTOMER.
  RvkRun csv = Rvk("dump " + Quoted(path_ + "\\!customer"));
  EXPECT_EQ(csv.status, 0) << csv.out;
  EXPECT_EQ(csv.out,
            "CUS:CUSTNO,CUS:NAME,CUS:BALANCE,CUS:RATE\n"
            "2,\"Smith, \"\"Jo\"\"\",-3.50,0.1\n"
            "1,Adams,12.00,2.5e-07\n"
            "3,caf\xc3\xa9,0.05,-1\n");
  RvkRun by_key = Rvk("dump " + Quoted(path_ + "\\!CUSTOMER") + " --key CUS:KEYCUSTNO");
  // Skips the header line. The keyed dump must put CUSTNO 1 first, while a plain dump starts with
  // 2.
  EXPECT_EQ(by_key.out.substr(by_key.out.find('\n') + 1, 2), "1,");
  RvkRun json = Rvk("dump " + Quoted(path_ + "\\!CUSTOMER") + " --format json");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("{\"CUS:CUSTNO\": 2, \"CUS:NAME\": \"Smith, \\\"Jo\\\"\", \"CUS:BALANCE\": -3.50, \"CUS:RATE\": 0.1}"),
            std::string::npos)
      << json.out;
}

TEST_F(RvkTest, ClearErrorsNameTheFile) {
  // A path without a table name fails when the file holds more than one table. The message lists
  // the tables.
  RvkRun several = Rvk("dump " + path_);
  EXPECT_EQ(several.status, 1);
  EXPECT_NE(several.out.find(path_ + ": the file holds 2 tables (ARCHIVE, CUSTOMER)"), std::string::npos) << several.out;
  RvkRun missing = Rvk("schema " + dir_.File("none.rvk"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("none.rvk: file not found"), std::string::npos) << missing.out;
  RvkRun no_table = Rvk("dump " + Quoted(path_ + "\\!NOPE"));
  EXPECT_NE(no_table.out.find("no table NOPE in the file"), std::string::npos) << no_table.out;
  RvkRun no_key = Rvk("dump " + Quoted(path_ + "\\!CUSTOMER") + " --key NOKEY");
  EXPECT_EQ(no_key.status, 1);
  EXPECT_NE(no_key.out.find("no key NOKEY"), std::string::npos);
  WriteFile(dir_.File("junk.rvk"), Bytes(600, 'j'));
  RvkRun junk = Rvk("info " + dir_.File("junk.rvk"));
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.out.find("not a table file"), std::string::npos);
  // Usage errors exit with 2, while file and table errors exit with 1.
  EXPECT_EQ(Rvk("frobnicate " + path_).status, 2);
  EXPECT_EQ(Rvk("dump").status, 2);
}

TEST_F(RvkTest, SchemaInfoAndCheck) {
  RvkRun schema = Rvk("schema " + Quoted(path_ + "\\!CUSTOMER"));
  EXPECT_EQ(schema.status, 0);
  EXPECT_NE(schema.out.find("3 CUS:BALANCE DECIMAL(7,2) offset 24 size 4"), std::string::npos) << schema.out;
  EXPECT_NE(schema.out.find("2 CUS:KEYNAME KEY duplicates nocase: +CUS:NAME"), std::string::npos) << schema.out;
  RvkRun info = Rvk("info " + path_);
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("tables 2: ARCHIVE CUSTOMER"), std::string::npos) << info.out;
  RvkRun check = Rvk("check " + path_);
  EXPECT_EQ(check.status, 0);
  // A sound file's check output begins with a bare OK line.
  EXPECT_EQ(check.out.substr(0, 3), "OK\n");
  RvkRun bad = Rvk("check " + DamagedFile(dir_));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("problems found"), std::string::npos);
}

TEST_F(RvkTest, EncipheredFilesNeedThePassword) {
  format::BulkOptions options;
  options.password = "s3cret";
  // Builds a four-record file enciphered with a password.
  const CustomerFile f = MakeCustomerFile(dir_, "locked.rvk", 4, options);
  RvkRun without = Rvk("tables " + f.path);
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.out.find("or the password is wrong"), std::string::npos) << without.out;
  RvkRun with = Rvk("dump " + f.path + " --password s3cret");
  EXPECT_EQ(with.status, 0) << with.out;
  // Five lines are the header plus the four records.
  EXPECT_EQ(std::count(with.out.begin(), with.out.end(), '\n'), 5);
  EXPECT_EQ(Rvk("check " + f.path + " --password s3cret").status, 0);
}

}  // namespace
}  // namespace engine::read
