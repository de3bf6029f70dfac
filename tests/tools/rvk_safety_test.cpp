// rvk run as the program against what breaks scripts: output that cannot
// be written, table names that are not file names, driver command values
// that do not parse or fit, a byte-order mark, and text with control
// characters that must come back from import exactly as dump wrote it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One rvk run's exit code with its captured output and error text; status stays -1 when the
// process did not exit normally.
struct Outcome {
  int status = -1;
  std::string out, err;
};

class RvkSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so templ holds the created folder's name
    // afterwards.
    char templ[] = "/tmp/rvk_safety_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    char self[PATH_MAX] = {};
    // readlink adds no terminating NUL, so one byte is kept spare and the returned length n builds
    // the string.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // rvk is looked up two folders above the test executable: /a/build/tests/rvk_safety_test gives
    // /a/build/tools/rvk/rvk.
    rvk_ = (fs::path(std::string(self, static_cast<size_t>(n))).parent_path().parent_path() / "tools/rvk/rvk").string();
    ASSERT_TRUE(fs::exists(rvk_)) << "build the rvk target first: " << rvk_;
    // Every import here uses this schema: a LONG id, a 24-byte STRING text and a primary key on
    // the id.
    Write("schema.json", R"({"fields": [{"name": "T:ID", "type": "LONG"}, {"name": "T:TEXT", "type": "STRING", "size": 24}],
                             "keys": [{"name": "T:KEYID", "fields": ["T:ID"], "primary": true}]})");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  // Runs rvk in the test's folder; its output goes to `out_to` (out.txt by default).
  Outcome Rvk(const std::string& args, const std::string& out_to = "out.txt") {
    Outcome r;
    // Arguments are pasted into the shell line unquoted, so callers quote table names themselves;
    // stdout goes to out_to and stderr always to err.txt in the test folder.
    const std::string cmd = "cd '" + dir_.string() + "' && '" + rvk_ + "' " + args + " >" + out_to + " 2>err.txt";
    const int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    // Output sent elsewhere, such as /dev/full, is not read back, leaving out empty.
    if (out_to == "out.txt") r.out = Slurp(dir_ / "out.txt");
    r.err = Slurp(dir_ / "err.txt");
    return r;
  }
  void Import(const std::string& table, const std::string& csv) {
    Write("rows.csv", csv);
    // Inside single quotes the shell keeps the backslash, so rvk receives db.RVK\!T and the rows
    // go to table T.
    const Outcome r = Rvk("import 'db.RVK\\!" + table + "' rows.csv --schema schema.json");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  fs::path dir_;
  std::string rvk_;
};

TEST_F(RvkSafety, OutputThatCannotBeWrittenFailsTheCommand) {
  Import("T", "T:ID,T:TEXT\n1,one\n2,two\n");
  // /dev/full accepts opens but fails every write with ENOSPC, so each command's output write must
  // fail.
  ASSERT_TRUE(fs::exists("/dev/full"));
  for (const std::string args : {"dump db.RVK --format csv", "dump db.RVK --format json", "check db.RVK",
                                 "schema db.RVK", "tables db.RVK", "info db.RVK"}) {
    const Outcome r = Rvk(args, "/dev/full");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << args << ": " << r.err;
    // The first newline being the last character means stderr carries exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one message: " << r.err;
  }
}

TEST_F(RvkSafety, TableNamesNeverBecomePaths) {
  // A table name made of parent-folder steps; the export must keep it inside the target folder.
  Import("../../PWNED", "T:ID,T:TEXT\n1,evil\n");
  Import("a\tb", "T:ID,T:TEXT\n2,tab\n");  // stored upper-cased
  // Only deep/er is created here; the out folder under it is left to the export.
  fs::create_directories(dir_ / "deep/er");
  const Outcome r = Rvk("export db.RVK deep/er/out");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "PWNED.csv"));
  EXPECT_FALSE(fs::exists(dir_ / "deep/PWNED.csv"));
  // Each '.' and '/' of the name is written as %2E and %2F, so the whole name stays one file name.
  const fs::path encoded = dir_ / "deep/er/out/%2E%2E%2F%2E%2E%2FPWNED.csv";
  ASSERT_TRUE(fs::exists(encoded)) << r.out;
  EXPECT_NE(Slurp(encoded).find("evil"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "deep/er/out/A%09B.csv"));
  EXPECT_NE(r.out.find("written as %XX"), std::string::npos) << r.out;
  // Counting regular files under deep catches both an escaped file and a leftover temporary.
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "deep")) files += e.is_regular_file();
  EXPECT_EQ(files, 2) << "nothing but the two exports, no temporary left";
}

TEST_F(RvkSafety, SendRefusesValuesThatDoNotParseOrFit) {
  Import("T", "T:ID,T:TEXT\n1,one\n");
  // The table file's bytes before any refused command, compared after all of them.
  const std::string before = Slurp(dir_ / "db.RVK");
  struct Case {
    const char* command;
    const char* fragment;
  };
  // FLAGS=abc and a 20-digit value expect the range text, 4294967296 (one above 4294967295)
  // expects its own text quoted back, 12x and an empty value expect "whole number".
  for (const Case c : {Case{"FLAGS=abc", "from -2147483648 to 4294967295"},
                       Case{"FLAGS=99999999999999999999", "from -2147483648 to 4294967295"},
                       Case{"FLAGS=4294967296", "not \"4294967296\""}, Case{"FLAGS=12x", "whole number"},
                       Case{"FLAGS=", "whole number"}, Case{"FULLBUILD=maybe", "ON or OFF"},
                       Case{"READLEASE=-1", "from 0 to 1000"}, Case{"READLEASE=5ms", "not \"5ms\""},
                       Case{"BOGUS=1", "unknown driver command"}}) {
    const Outcome r = Rvk(std::string("send 'db.RVK\\!T' '") + c.command + "'");
    EXPECT_EQ(r.status, 1) << c.command;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << c.command << ": " << r.err;
  }
  EXPECT_EQ(Slurp(dir_ / "db.RVK"), before) << "a refused command changed the file";
  // A value in range is accepted, and FLAGS without a value reads it back.
  ASSERT_EQ(Rvk("send 'db.RVK\\!T' FLAGS=-1").status, 0);
  const Outcome r = Rvk("send 'db.RVK\\!T' FLAGS");
  EXPECT_EQ(r.out, "-1\n");
  EXPECT_EQ(Rvk("send 'db.RVK\\!T' READLEASE").out, "5\n") << "the lease bound's default";
}

TEST_F(RvkSafety, ByteOrderMarkAndControlCharactersSurviveDumpAndImport) {
  // The header line begins with a UTF-8 byte-order mark.
  Import("T", "\xEF\xBB\xBFT:ID,T:TEXT\n1,plain\n");
  // A NUL, tab, CR and LF, BEL, DEL, comma and quotes, and two low control bytes; the length
  // argument keeps the embedded NUL of the first value.
  const std::vector<std::string> hostile = {std::string("nul\0in", 7), "tab\there", "cr\rlf\n", "bell\x07", "del\x7F",
                                            "comma,\"quote\"", std::string("\x01\x02", 2)};
  std::string rows = "T:ID,T:TEXT\n";
  for (size_t i = 0; i < hostile.size(); ++i) {
    std::string quoted = "\"";
    // Each value is wrapped in quotes with inner quotes doubled, the CSV way; ids start at 2
    // because 1 holds the plain row.
    for (char ch : hostile[i]) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    rows += std::to_string(i + 2) + "," + quoted + "\"\n";
  }
  Import("T", rows);
  const Outcome first = Rvk("dump db.RVK");
  ASSERT_EQ(first.status, 0) << first.err;
  // A quote right before the first three characters shows each value was written as a quoted
  // field; for the two-byte value substr takes both bytes.
  for (size_t i = 0; i < hostile.size(); ++i)
    EXPECT_NE(first.out.find("\"" + hostile[i].substr(0, 3)), std::string::npos) << "unquoted: " << hostile[i];
  // Dumped text imported into a new table dumps the same again.
  Write("again.csv", first.out);
  // The copy must accept the dump as input, and dumping the copy must give identical bytes.
  ASSERT_EQ(Rvk("import 'copy.RVK\\!T' again.csv --schema schema.json").status, 0);
  const Outcome second = Rvk("dump copy.RVK");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
}

TEST_F(RvkSafety, ErrorsNameTheFileAndTheEngineText) {
  // A folder named like a table file, and a plain file used below as if it were a folder.
  fs::create_directories(dir_ / "folder.RVK");
  Write("plain.txt", "x");
  struct Case {
    std::string args;
    std::string fragment;
  };
  // The second case expects the folder to be recognised from the bare name "folder" as well.
  for (const Case& c : {Case{"dump folder.RVK", "folder.RVK: a folder, not a table file (36)"},
                        Case{"check folder", "folder: a folder, not a table file (36)"},
                        Case{"dump plain.txt/inner.RVK", "path not found"},
                        Case{"tables missing.RVK", "missing.RVK: file not found (2)"}}) {
    const Outcome r = Rvk(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << c.args << ": " << r.err;
    // No message may carry the generic "error " wording.
    EXPECT_EQ(r.err.find("error "), std::string::npos) << c.args << ": " << r.err;
  }
}

// A packed decimal whose nibbles are not digits is a problem for check,
// named with its record and field, while dump goes on (showing it empty).
TEST_F(RvkSafety, CheckReportsInvalidPackedDecimals) {
  // DECIMAL of 7 digits and 2 places; TEXT is 12 bytes, so the 12-character marker fills it
  // exactly and the price follows it.
  Write("price.json", R"({"fields": [{"name": "T:ID", "type": "LONG"}, {"name": "T:TEXT", "type": "STRING", "size": 12},
                                     {"name": "T:PRICE", "type": "DECIMAL", "digits": 7, "places": 2}],
                          "keys": [{"name": "T:KEYID", "fields": ["T:ID"], "primary": true}]})");
  Write("rows.csv", "T:ID,T:TEXT,T:PRICE\n1,MARKERMARKER,12.34\n2,other,1.00\n");
  ASSERT_EQ(Rvk("import 'p.RVK\\!T' rows.csv --schema price.json").status, 0);
  // Before the edit the file passes check.
  ASSERT_EQ(Rvk("check p.RVK").status, 0);
  std::string bytes = Slurp(dir_ / "p.RVK");
  const size_t at = bytes.find("MARKERMARKER");
  ASSERT_NE(at, std::string::npos);
  // The four bytes after the marker are row 1's price, 12.34; the assertion stops the test if the
  // record layout differs.
  ASSERT_EQ(bytes.substr(at + 12, 4), std::string("\x00\x00\x12\x34", 4)) << "the record image moved";
  bytes[at + 15] = '\x3F';  // a nibble of 15
  Write("p.RVK", bytes);
  const Outcome check = Rvk("check p.RVK");
  // The altered byte makes check fail, naming the field and a record.
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("field T:PRICE: invalid packed decimal"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(" record "), std::string::npos) << check.out;
  const Outcome dump = Rvk("dump p.RVK");
  EXPECT_EQ(dump.status, 0) << dump.err;
  // Dump still succeeds and prints the untouched second row.
  EXPECT_NE(dump.out.find("2,other,1.00"), std::string::npos) << dump.out;
}

}  // namespace
