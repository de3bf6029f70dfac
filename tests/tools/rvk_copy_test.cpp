// rvk copy onto a private PostgreSQL server: values keep their types
// exactly; a field, memo or value the server cannot hold is refused by name
// and leaves no table; a damaged file stops the copy with the file's error
// and leaves no half table; an existing table is kept unless replaced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_database.h"
#include "engine/format/bulk_builder.h"
#include "tests/support/postgres_server.h"
#include "tools/rvk/commands.h"
#include "tools/rvk/copy_commands.h"
#include "tools/rvk/import_commands.h"

namespace {

namespace fs = std::filesystem;
namespace ef = engine::format;

// Collects one copy's status and both of its streams so a test can check all three after the call;
// the status stays -1 until Copy stores the real one.
struct CopyRun {
  int exit_code = -1;
  std::string out, err;
};

// Each test gets a fresh temporary folder and a database named "copy" on the test server; Copy and
// Sql both address that database by name, so it must exist before either runs.
class RvkCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a running server every later step would fail, so SetUp stops here and reports the
    // server's own error.
    ASSERT_TRUE(server_.Ok()) << server_.Error();
    char templ[] = "/tmp/rvk_copy_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_TRUE(server_.CreateDatabase("copy")) << server_.Error();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Progress is turned off so err holds only the command's messages, which the tests search for
  // exact phrases.
  CopyRun Copy(const std::string& source, rvk::CopyOptions c = {}) {
    std::ostringstream out, err;
    rvk::Options o;
    o.progress = 0;
    CopyRun r;
    r.exit_code = rvk::Copy(source, server_.Uri("copy"), c, o, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  std::string Sql(const std::string& sql) { return server_.Query("copy", sql); }
  // to_regclass yields NULL rather than an error for a missing table, so this query always answers
  // with a single "t" or "f".
  bool TableThere(const std::string& table) { return Sql("SELECT to_regclass('" + table + "') IS NOT NULL") == "t"; }

  // A table file made by the bulk builder from a definition and images.
  std::string Build(const std::string& name, const ef::TableDefinition& def, const std::vector<ef::Bytes>& images,
                    const std::vector<std::vector<ef::Bytes>>& memos = {}) {
    // AddTable hands back a table number that every AddRecord needs; records past the end of memos
    // get no memo, so a call without memos gives memo-less records.
    ef::BulkBuilder b;
    std::uint32_t table = 0;
    EXPECT_EQ(b.AddTable(name, def, false, ef::DefaultCollation(), &table), ef::InternalCode{});
    for (size_t i = 0; i < images.size(); ++i) {
      std::uint32_t record = 0;
      EXPECT_EQ(b.AddRecord(table, images[i], i < memos.size() ? memos[i] : std::vector<ef::Bytes>{}, &record),
                ef::InternalCode{});
    }
    // Finish yields the whole file as bytes, written as NAME.RVK in the folder and returned as the
    // path to copy.
    ef::Bytes file;
    EXPECT_EQ(b.Finish(&file), ef::InternalCode{});
    const std::string path = (dir_ / (name + ".RVK")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    return path;
  }

  testsupport::PostgresServer server_;
  fs::path dir_;
};

TEST_F(RvkCopy, ValuesKeepTheirTypesExactly) {
  std::ofstream(dir_ / "schema.json") << R"({"fields": [
      {"name": "V:ID", "type": "LONG"}, {"name": "V:B", "type": "BYTE"}, {"name": "V:S", "type": "SHORT"},
      {"name": "V:US", "type": "USHORT"}, {"name": "V:UL", "type": "ULONG"}, {"name": "V:DAY", "type": "DATE"},
      {"name": "V:R", "type": "REAL"}, {"name": "V:PRICE", "type": "DECIMAL", "digits": 7, "places": 2},
      {"name": "V:BIG", "type": "DECIMAL", "digits": 15, "places": 4},
      {"name": "V:TEXT", "type": "STRING", "size": 12}],
     "keys": [{"name": "V:BYID", "fields": ["V:ID"], "primary": true},
              {"name": "V:BYTEXT", "fields": ["V:TEXT", "-V:PRICE"], "duplicates": true, "nocase": true,
               "optional": true}]})";
  // The rows sit at each type's limits, such as LONG's -2147483648 and SHORT's -32768 and 32767,
  // plus text with leading spaces, a tab, backslashes and an empty value, so any narrowing or
  // trimming in the copy changes a result below.
  std::ofstream(dir_ / "rows.csv") << "V:ID,V:B,V:S,V:US,V:UL,V:DAY,V:R,V:PRICE,V:BIG,V:TEXT\n"
                                      "1,255,-32768,65535,4294967295,80000,-1.5,-99999.99,12345678901.2345,\"  lead\"\n"
                                      "2,0,0,0,0,0,0,0.00,-0.0001,\"tab\tback\\\\\"\n"
                                      "-2147483648,1,32767,1,1,1,0.1,0.01,0,\"\"\n";
  // A table is named as the file path, then a backslash and "!", then the table name.
  const std::string table = (dir_ / "values.RVK").string() + "\\!VALUES";
  std::ostringstream out, err;
  ASSERT_EQ(rvk::Import(table, (dir_ / "rows.csv").string(), (dir_ / "schema.json").string(), {}, out, err), 0)
      << err.str();
  const CopyRun r = Copy(table);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "values: 3 records copied\n");
  struct Case {
    const char* column;
    const char* type;
    // Values are joined in recno order, so an empty last value shows as a trailing "|", as in the
    // text case's third row.
    const char* values;  // by record number, "|" between
  };
  // Each column type must hold its field's whole range: USHORT's 65535 is above smallint's 32767,
  // so it maps to integer, and ULONG's 4294967295 is above integer's 2147483647, so it maps to
  // bigint.
  for (const Case& c : {
           Case{"id", "integer", "1|2|-2147483648"},
           Case{"b", "smallint", "255|0|1"},
           Case{"s", "smallint", "-32768|0|32767"},
           Case{"us", "integer", "65535|0|1"},
           Case{"ul", "bigint", "4294967295|0|1"},
           Case{"day", "bigint", "80000|0|1"},
           Case{"r", "double precision", "-1.5|0|0.1"},
           Case{"price", "numeric(7,2)", "-99999.99|0.00|0.01"},
           Case{"big", "numeric(15,4)", "12345678901.2345|-0.0001|0.0000"},
           Case{"text", "character varying(12)", "  lead|tab\tback\\\\|"},
       }) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(Sql("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = 'values'::regclass"
                  " AND attname = '" + std::string(c.column) + "'"),
              c.type);
    // "values" is quoted because VALUES is an SQL keyword.
    EXPECT_EQ(Sql("SELECT string_agg(" + std::string(c.column) + "::text, '|' ORDER BY recno) FROM \"values\""),
              c.values);
  }
  // Each key an index with its components, directions and case rule; the
  // optional key leaves out the row whose text is blank.
  EXPECT_EQ(Sql("SELECT indexdef FROM pg_indexes WHERE indexname = 'values_bytext'"),
            "CREATE INDEX values_bytext ON public.\"values\" USING btree (text__ci, price DESC, recno) WHERE "
            "(((text)::text <> ''::text) OR (price <> (0)::numeric))");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_indexes WHERE tablename = 'values'"), "4");  // recno, 2 keys, unique
}

TEST_F(RvkCopy, WhatCannotBeMappedIsRefusedByName) {
  // The base table is an 8-byte record: a LONG at offset 0 and a four-character string at offset
  // 4; the image holds ID 1 and four spaces of text.
  ef::TableDefinition base;
  base.record_length = 8;
  ef::FieldDef id;
  id.type = ef::kTypeLong;
  id.name = "T:ID";
  id.size = 4;
  base.fields.push_back(id);
  ef::FieldDef text = id;
  text.type = ef::kTypeString;
  text.name = "T:TEXT";
  text.offset = 4;
  text.ordinal = 1;
  text.element_size = 4;
  text.picture = "@s4";
  base.fields.push_back(text);
  ef::Bytes image(8, ' ');
  image[0] = 1, image[1] = image[2] = image[3] = 0;

  // The array variant turns the second field into two LONGs, so the record grows to 4 + 8 = 12
  // bytes.
  ef::TableDefinition array = base;
  array.fields[1] = id;
  array.fields[1].name = "T:PAIR";
  array.fields[1].offset = 4;
  array.fields[1].ordinal = 1;
  array.fields[1].size = 8;  // two LONGs: a stored size is element count x element size
  array.fields[1].element_count = 2;
  array.record_length = 12;
  ef::TableDefinition memo = base;
  ef::MemoDef note;
  note.name = "T:NOTE";
  note.label = "T:NOTE";
  note.max_size = 100;
  memo.memos.push_back(note);
  // The text bytes become 'A', NUL, 'B', space.
  ef::Bytes nul = image;
  nul[5] = 0;  // "A\0B " : text after a NUL
  nul[4] = 'A', nul[6] = 'B';
  struct Case {
    std::string name;
    ef::TableDefinition def;
    ef::Bytes image;
    std::string message;
  };
  for (const Case& c : {Case{"ARRAY", array, ef::Bytes(12, 0), "field T:PAIR cannot be copied: arrays"},
                        Case{"MEMO", memo, image, "memo T:NOTE cannot be copied"},
                        Case{"NUL", base, nul, ": field T:TEXT holds a NUL inside its text"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<ef::Bytes>> memos;
    // Only the memo case gives its two records a memo, each holding "hi".
    if (!c.def.memos.empty()) memos.assign(2, std::vector<ef::Bytes>(1, ef::Bytes{'h', 'i'}));
    // The ARRAY case needs 12-byte images for both records; the other cases pair a plain first
    // record with the case's image second, so the NUL refusal comes after one row was already
    // read, and no table may remain.
    const ef::Bytes first = c.name == "ARRAY" ? c.image : image;
    const std::string file = Build(c.name, c.def, {first, c.image}, memos);
    const CopyRun r = Copy(file);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("rvk: " + file, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The refusal must also remove whatever the copy had begun on the server.
    EXPECT_FALSE(TableThere(c.name)) << "a half table was left";
  }
}

TEST_F(RvkCopy, DamagedFileStopsWithTheFilesErrorAndLeavesNoHalfTable) {
  app::DemoOptions demo;
  demo.customers = 300;
  demo.out = dir_.string();
  app::DemoCounts counts;
  std::string error;
  ASSERT_EQ(app::WriteDemoData(demo, &counts, &error), 0) << error;
  const fs::path items = dir_ / "ITEMS.RVK";
  {
    std::FILE* f = std::fopen(items.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Writing halfway through leaves the file's first records readable, so the copy sends rows
    // before it meets the damage.
    std::fseek(f, static_cast<long>(fs::file_size(items) / 2), SEEK_SET);
    const std::string junk(8192, '\x5A');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  // Small batches: rows were on the server when the damage was met.
  rvk::CopyOptions small;
  // With 100 rows per batch, the required count of at least 100 records proves whole batches
  // reached the server before the failure and were then discarded.
  small.rows_per_batch = 100;
  const CopyRun r = Copy(dir_.string(), small);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("rvk: " + items.string() + ": possible data corruption"), std::string::npos) << r.err;
  // [1-9][0-9]{2,} matches a count of 100 or more, such as "after 100 records" but not "after 99
  // records".
  EXPECT_TRUE(std::regex_search(r.err, std::regex(" after [1-9][0-9]{2,} records \\(nothing of the table was kept\\)")))
      << r.err;
  // The folder's tables go in name order: Customer was whole and stays.
  EXPECT_EQ(Sql("SELECT count(*) FROM customer"), std::to_string(counts.customers));
  EXPECT_FALSE(TableThere("items"));
}

TEST_F(RvkCopy, AnExistingTableIsKeptUnlessReplaced) {
  app::DemoOptions demo;
  demo.customers = 20;
  demo.out = dir_.string();
  app::DemoCounts counts;
  std::string error;
  ASSERT_EQ(app::WriteDemoData(demo, &counts, &error), 0) << error;
  // The first copy creates the table; deleting NY afterwards makes the server's table differ from
  // the file, so the count below shows whether the refused second copy touched it.
  const std::string state = (dir_ / "STATE.RVK").string();
  ASSERT_EQ(Copy(state).exit_code, 0);
  ASSERT_EQ(Sql("DELETE FROM state WHERE statecode = 'NY' RETURNING 1"), "1");
  const CopyRun again = Copy(state);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("table state already exists"), std::string::npos) << again.err;
  // One fewer than the file holds: the refused copy left the edited table as it was.
  EXPECT_EQ(Sql("SELECT count(*) FROM state"), std::to_string(counts.states - 1));
  rvk::CopyOptions replace;
  replace.replace = true;
  // Replace with another name copies alongside and leaves state alone; clearing the name with
  // replace still set then rebuilds state itself.
  replace.table = "states_again";
  ASSERT_EQ(Copy(state, replace).exit_code, 0);
  replace.table = "";
  const CopyRun replaced = Copy(state, replace);
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  // The rebuilt state has the file's full count again, NY included, while states_again still holds
  // its own full copy.
  EXPECT_EQ(replaced.out, "state: " + std::to_string(counts.states) + " records copied\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM state"), std::to_string(counts.states));
  EXPECT_EQ(Sql("SELECT count(*) FROM states_again"), std::to_string(counts.states));
}

}  // namespace
