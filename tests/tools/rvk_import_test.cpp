// `rvk import` and `rvk send`, run as the program: a table created from a
// schema, good rows stored and bad ones reported by line with nothing of
// them stored, imports into an existing table, schema errors, and SEND
// answers.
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

#include "tools/rvk/import_commands.h"

namespace {

namespace fs = std::filesystem;

std::string RvkPath() {
  // The program lies beside the tests in the build tree.
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  return (fs::path(std::string(self, static_cast<std::size_t>(n))).parent_path().parent_path() / "tools/rvk/rvk")
      .string();
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class RvkImport : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/rvk_import_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    rvk_ = RvkPath();
    ASSERT_TRUE(fs::exists(rvk_)) << "build the rvk target first: " << rvk_;
    Write("schema.json", R"({"fields": [{"name": "ITE:ID", "type": "LONG"},
                {"name": "ITE:NAME", "type": "STRING", "size": 10},
                {"name": "ITE:PRICE", "type": "DECIMAL", "digits": 7, "places": 2}],
     "keys": [{"name": "ITE:KEYID", "fields": ["ITE:ID"], "primary": true},
              {"name": "ITE:KEYNAME", "fields": ["ITE:NAME", "-ITE:ID"], "duplicates": true, "nocase": true}]})");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  Outcome Rvk(const std::string& args) {
    Outcome r;
    const std::string cmd = "cd '" + dir_.string() + "' && '" + rvk_ + "' " + args + " >out.txt 2>err.txt";
    const int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = Slurp(dir_ / "out.txt");
    r.err = Slurp(dir_ / "err.txt");
    return r;
  }

  fs::path dir_;
  std::string rvk_;
};

TEST_F(RvkImport, StoresGoodRowsAndReportsBadOnesByLine) {
  Write("items.csv",
        "ITE:PRICE,ITE:ID,ITE:NAME\r\n"
        "1.50,1,apple\r\n"
        "2,2,\"pear, red\"\r\n"       // quoted comma
        "3,3,\"say \"\"hi\"\"\"\r\n"  // doubled quotes
        "4,4,\"two\nlines\"\r\n"      // a line break inside quotes: the next row is line 7
        "1.234,5,fig\r\n"             // line 7: too many places
        "1,6,much too long\r\n"       // line 8
        "1,1,dup\r\n"                 // line 9: duplicate ID
        "x,7,bad\r\n"                 // line 10
        "1,8\r\n"                     // line 11: a value missing
        "1,99999999999,big\r\n"       // line 12: out of LONG's range
        "-0.5,9,\"caf\xC3\xA9\"\r\n"  // stored as one byte per character
        "\r\n"
        "1,10,\"open\r\n");           // line 15: the quote never closes
  const Outcome r = Rvk("import 'db.rvk\\!ITEMS' items.csv --schema schema.json");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("created table ITEMS"), std::string::npos);
  EXPECT_NE(r.out.find("imported 5 rows into ITEMS; 7 bad rows not stored"), std::string::npos) << r.out;
  for (const char* line : {"line 7: ITE:PRICE", "line 8: ITE:NAME", "line 9: the row creates a duplicate key",
                           "line 10: ITE:PRICE", "line 11: 2 values for 3 fields", "line 12: ITE:ID",
                           "line 15: a quoted field is not closed"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  const Outcome dump = Rvk("dump 'db.rvk\\!ITEMS' --key ITE:KEYID");
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "ITE:ID,ITE:NAME,ITE:PRICE\n"
            "1,apple,1.50\n"
            "2,\"pear, red\",2.00\n"
            "3,\"say \"\"hi\"\"\",3.00\n"
            "4,\"two\nlines\",4.00\n"
            "9,caf\xC3\xA9,-0.50\n");
  const Outcome check = Rvk("check db.rvk");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("table ITEMS: 5 records, key 1 5, key 2 5"), std::string::npos) << check.out;

  // The dump imports back into another table of the same file unchanged.
  Write("again.csv", dump.out);
  const Outcome again = Rvk("import 'db.rvk\\!COPY' again.csv --schema schema.json");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Rvk("dump 'db.rvk\\!COPY' --key ITE:KEYID").out, dump.out);
  // An existing table needs no schema; fields not named stay empty.
  Write("more.csv", "ite:id\n20\n");
  const Outcome more = Rvk("import 'db.rvk\\!ITEMS' more.csv");
  EXPECT_EQ(more.status, 0) << more.err;
  EXPECT_NE(Rvk("dump 'db.rvk\\!ITEMS'").out.find("\n20,,0.00\n"), std::string::npos);
}

TEST_F(RvkImport, RefusesWhatItCannotImportWithoutTouchingTheFile) {
  Write("items.csv", "ITE:ID,ITE:NAME\n1,a\n");
  Write("unknown.csv", "ITE:ID,ITE:COLOUR\n1,red\n");
  struct Case {
    const char* what;
    const char* schema;  // nullptr: no --schema
    const char* csv;
    const char* message;
  };
  const Case cases[] = {
      {"missing table, no schema", nullptr, "items.csv", "give --schema to create it"},
      {"not JSON", "{\"fields\": [", "items.csv", "offset"},
      {"unknown type", R"({"fields": [{"name": "A:X", "type": "TEXT"}]})", "items.csv", "unknown type TEXT"},
      {"string without size", R"({"fields": [{"name": "A:X", "type": "STRING"}]})", "items.csv", "\"size\" is missing"},
      {"places beyond digits", R"({"fields": [{"name": "A:X", "type": "DECIMAL", "digits": 3, "places": 4}]})",
       "items.csv", "\"places\" must be a whole number from 0 to 3"},
      {"key on no field",
       R"({"fields": [{"name": "A:X", "type": "LONG"}], "keys": [{"name": "A:K", "fields": ["A:Y"]}]})", "items.csv",
       "no field A:Y"},
      {"unknown column", R"({"fields": [{"name": "ITE:ID", "type": "LONG"}]})", "unknown.csv", "no field ITE:COLOUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "db.rvk");
    std::string args = std::string("import 'db.rvk\\!T' ") + c.csv;
    if (c.schema) {
      Write("bad.json", c.schema);
      args += " --schema bad.json";
    }
    const Outcome r = Rvk(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (std::string(c.what) != "unknown column") {
      EXPECT_FALSE(fs::exists(dir_ / "db.rvk"));
    }
  }
}

TEST_F(RvkImport, SendPrintsTheAnswerBeforeTheAssignment) {
  Write("items.csv", "ITE:ID\n1\n");
  ASSERT_EQ(Rvk("import 'db.rvk\\!CUSTOMER' items.csv --schema schema.json").status, 0);
  ASSERT_EQ(Rvk("import 'db.rvk\\!ORDERS' items.csv --schema schema.json").status, 0);
  struct Case {
    const char* command;
    int status;
    const char* out;
  };
  const Case cases[] = {
      {"'FLAGS=12'", 0, "0\n"},   {"FLAGS", 0, "12\n"},         {"'PNM='", 0, "CUSTOMER\n"},
      {"PNM=CUSTOMER", 0, "ORDERS\n"}, {"PNM=ORDERS", 0, "\n"}, {"fullbuild=on", 0, "OFF\n"},
      {"IMPORTFILE", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome r = Rvk(std::string("send 'db.rvk\\!CUSTOMER' ") + c.command);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// Stopped between rows (Ctrl-C in the program): the good rows read so far
// are committed and readable, nothing after them is stored, and the status
// says the import did not finish.
TEST_F(RvkImport, StopKeepsTheRowsStoredSoFar) {
  std::string csv = "ITE:ID,ITE:NAME\n";
  for (int i = 1; i <= 10; ++i) csv += std::to_string(i) + (i == 2 ? ",much too long\n" : ",n\n");
  Write("items.csv", csv);
  int rows = 0;
  std::ostringstream out, err;
  const std::string table = (dir_ / "db.rvk").string() + "\\!ITEMS";
  EXPECT_EQ(rvk::Import(table, (dir_ / "items.csv").string(), (dir_ / "schema.json").string(), {}, out, err,
                        [&] { return ++rows > 4; }),
            1);
  EXPECT_NE(err.str().find("stopped after line 5; the good rows up to it are stored"), std::string::npos) << err.str();
  EXPECT_NE(out.str().find("imported 3 rows into ITEMS; 1 bad row not stored"), std::string::npos) << out.str();
  const Outcome dump = Rvk("dump 'db.rvk\\!ITEMS' --key ITE:KEYID");
  EXPECT_EQ(dump.out, "ITE:ID,ITE:NAME,ITE:PRICE\n1,n,0.00\n3,n,0.00\n4,n,0.00\n");
  EXPECT_EQ(Rvk("check db.rvk").status, 0);
}

// Four imports started together into a file that does not exist yet, each
// with the schema: one creates the table (the others find it), all four
// store every row, waiting for each other's batches, and beside them a dump
// reads the file. The file then holds every row and passes the check.
TEST_F(RvkImport, ConcurrentImportsIntoOneFileAllStoreEveryRow) {
  constexpr int kImports = 4, kRows = 4000;
  for (int p = 0; p < kImports; ++p) {
    std::string csv = "ITE:ID,ITE:NAME,ITE:PRICE\n";
    for (int i = 0; i < kRows; ++i) {
      const int id = p * 100000 + i;
      csv += std::to_string(id) + ",n" + std::to_string(id % 977) + "," + std::to_string(i % 500) + ".25\n";
    }
    Write("rows" + std::to_string(p) + ".csv", csv);
  }
  std::string cmd = "cd '" + dir_.string() + "' && { ";
  for (int p = 0; p < kImports; ++p) {
    const std::string n = std::to_string(p);
    cmd += "'" + rvk_ + "' import 'db.rvk\\!ITEMS' rows" + n + ".csv --schema schema.json >out" + n + " 2>err" + n +
           "; echo $? >status" + n + " & ";
  }
  // A reader beside them: it may find the file still without the table.
  cmd += "sleep 0.2; '" + rvk_ + "' dump 'db.rvk\\!ITEMS' >/dev/null 2>&1; wait; }";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int created = 0;
  for (int p = 0; p < kImports; ++p) {
    const std::string n = std::to_string(p);
    EXPECT_EQ(Slurp(dir_ / ("status" + n)), "0\n") << Slurp(dir_ / ("err" + n));
    const std::string out = Slurp(dir_ / ("out" + n));
    EXPECT_NE(out.find("imported 4000 rows into ITEMS\n"), std::string::npos) << out;
    if (out.find("created table ITEMS") != std::string::npos) ++created;
  }
  EXPECT_EQ(created, 1);
  const Outcome check = Rvk("check db.rvk");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("table ITEMS: 16000 records, key 1 16000, key 2 16000"), std::string::npos) << check.out;
  const Outcome tables = Rvk("tables db.rvk");
  EXPECT_EQ(tables.out, "ITEMS\n");
  const Outcome dump = Rvk("dump 'db.rvk\\!ITEMS' --key ITE:KEYID");
  std::istringstream lines(dump.out);
  std::string line;
  std::getline(lines, line);  // the header
  std::vector<int> ids;
  while (std::getline(lines, line)) ids.push_back(std::stoi(line));
  std::vector<int> expected;
  for (int p = 0; p < kImports; ++p)
    for (int i = 0; i < kRows; ++i) expected.push_back(p * 100000 + i);
  EXPECT_EQ(ids, expected);
}

}  // namespace
