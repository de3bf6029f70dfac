// A table whose stored definition is damaged (sizes that do not fit their
// types, element counts and offsets that leave the record) is refused at
// OPEN with 90 and its internal code, by the reader and by the writing
// commands alike, and the file is left as it was: no buffer is ever sized
// from the damaged items (run under the sanitizers).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/entry/entry.h"
#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/format/definition_stream.h"
#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "tools/rvk/commands.h"
#include "tools/rvk/import_commands.h"
#include "tools/rvk/write_commands.h"

namespace {

namespace fs = std::filesystem;
using engine::format::Bytes;
using engine::format::FieldDef;
using engine::format::InternalCode;
using engine::format::TableDefinition;

// LONG ID, STRING(10) NAME, DECIMAL(7,2) PRICE; a key on ID and one on NAME.
TableDefinition Items() {
  namespace f = engine::format;
  TableDefinition d;
  // 18 bytes is the LONG at 0 (4), the STRING at 4 (10) and the DECIMAL at 14 (4), so the last
  // field ends exactly at the record's end.
  d.record_length = 18;
  d.fields = {
      {.type = f::kTypeLong, .offset = 0, .name = "ITE:ID", .size = 4, .ordinal = 0},
      {.type = f::kTypeString, .offset = 4, .name = "ITE:NAME", .size = 10, .ordinal = 1, .element_size = 10,
       .picture = "@s10"},
      {.type = f::kTypeDecimal, .offset = 14, .name = "ITE:PRICE", .size = 4, .ordinal = 2, .places = 2,
       .decimal_size = 4},
  };
  // Each component's first value is a field index: ITE:KEYID covers field 0 as the primary key,
  // and ITE:KEYNAME covers field 1 with duplicates allowed.
  d.keys = {{.name = "ITE:KEYID", .label = "", .attributes = f::KeyDef::kPrimary, .components = {{0, 0}}},
            {.name = "ITE:KEYNAME", .label = "", .attributes = f::KeyDef::kDuplicates, .components = {{1, 0}}}};
  return d;
}

// The file of an empty table ITEMS whose definition stream is written from
// `def` as it is (no checks), so any damage can be stored.
Bytes FileWith(const TableDefinition& def) {
  namespace f = engine::format;
  f::BulkBuilder b;
  // Every entry carries this table number, which also becomes the file's last number.
  constexpr std::uint32_t t = 1;
  f::Entry e;
  EXPECT_EQ(f::MakeTableNameEntry("ITEMS", t, &e), InternalCode::kOk);
  b.AddEntry(e);
  const Bytes stream = f::WriteDefinition(def);
  // The stream is split into chunks numbered from 0, and the last chunk may be short: a stream of
  // two and a half chunk sizes gives three entries.
  for (std::size_t at = 0, i = 0; at < stream.size(); at += f::kDefinitionChunkSize, ++i) {
    const std::size_t n = std::min(f::kDefinitionChunkSize, stream.size() - at);
    EXPECT_EQ(f::MakeDefinitionChunk(t, static_cast<std::uint16_t>(i), f::ByteView(stream.data() + at, n), &e),
              InternalCode::kOk);
    b.AddEntry(e);
  }
  b.AddEntry(f::MakeLocaleEntry(t, false, f::DefaultCollation().bytes()));
  // One counter for the data and one per key, numbered 0 onward, each starting at zero, as for an
  // empty table with all its keys.
  b.AddEntry(f::MakeCounterEntry(t, f::kKindData, 0, 0));
  for (std::size_t k = 0; k < def.keys.size(); ++k) b.AddEntry(f::MakeCounterEntry(t, static_cast<std::uint8_t>(k), 0, 0));
  b.SetLastNumber(t);
  Bytes file;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value; a failure is recorded and the bytes are still returned.
  EXPECT_EQ(b.Finish(&file), InternalCode::kOk);
  return file;
}

Bytes Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file in binary, so it can be compared byte for byte.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Damage {
  // Each entry has a description for the trace, a change applied to a fresh copy of Items() and
  // the internal code Open must report.
  const char* what;
  std::function<void(TableDefinition&)> apply;
  InternalCode code;
};

TEST(DamagedDefinition, IsRefusedAtOpenByReaderAndWritersAndChangesNothing) {
  using IC = InternalCode;
  // The expected codes split the damages: decimal_size 37 or 0, too many places and a zero-byte
  // CString report an element-size code, while decimal_size 5, the string element sizes, a 2-byte
  // LONG and counts 0 or 3 report a field-size code.
  const Damage damages[] = {
      {"DECIMAL(73,2) in 4 bytes", [](TableDefinition& d) { d.fields[2].decimal_size = 37; }, IC::kDefinitionElementSize},
      {"decimal element size 0", [](TableDefinition& d) { d.fields[2].decimal_size = 0; }, IC::kDefinitionElementSize},
      {"decimal with more places than digits", [](TableDefinition& d) { d.fields[2].places = 9; },
       IC::kDefinitionElementSize},
      {"DECIMAL(9,2) in 4 bytes", [](TableDefinition& d) { d.fields[2].decimal_size = 5; }, IC::kDefinitionFieldSize},
      {"string element size 0", [](TableDefinition& d) { d.fields[1].element_size = 0; }, IC::kDefinitionFieldSize},
      {"string element size 15000 in 10 bytes", [](TableDefinition& d) { d.fields[1].element_size = 15000; },
       IC::kDefinitionFieldSize},
      {"zero-terminated string of 0 bytes",
       [](TableDefinition& d) {
         d.fields[1].type = engine::format::kTypeCString;
         d.fields[1].element_size = 0;
         d.fields[1].size = 0;
       },
       IC::kDefinitionElementSize},
      {"LONG of 2 bytes", [](TableDefinition& d) { d.fields[0].size = 2; }, IC::kDefinitionFieldSize},
      {"element count 0", [](TableDefinition& d) { d.fields[0].element_count = 0; }, IC::kDefinitionFieldSize},
      {"LONG array of 3 in 4 bytes", [](TableDefinition& d) { d.fields[0].element_count = 3; },
       IC::kDefinitionFieldSize},
      {"field past the record", [](TableDefinition& d) { d.fields[2].offset = 16; },
       IC::kDefinitionFieldOutsideRecord},
      {"key on a missing field", [](TableDefinition& d) { d.keys[1].components[0].field = 9; },
       IC::kDefinitionBadComponentField},
  };
  char templ[] = "/tmp/damaged_def_XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const fs::path dir = templ;
  // Two rows; the second price, 12345.67, uses all five integer digits that DECIMAL(7,2) allows.
  std::ofstream(dir / "items.csv") << "ITE:ID,ITE:NAME,ITE:PRICE\n1,apple,1.50\n2,pear,12345.67\n";
  const std::string csv = (dir / "items.csv").string();
  const std::string path = (dir / "db.rvk").string();
  // The table ITEMS inside the file is named by appending \!ITEMS to the path.
  const std::string table = path + "\\!ITEMS";

  // The undamaged fixture takes every command: the damage alone is refused.
  {
    const Bytes good = FileWith(Items());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
    std::ostringstream out, err;
    // The baseline runs import, build, dump and check, so the rows and indexes it writes make a
    // file the damaged runs later overwrite.
    EXPECT_EQ(rvk::Import(table, csv, "", {}, out, err), 0) << err.str();
    EXPECT_EQ(rvk::Build(table, {}, out, err), 0) << err.str();
    EXPECT_EQ(rvk::Dump(table, {}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("2,pear,12345.67"), std::string::npos) << out.str();
    // check takes the file path, not the table name.
    EXPECT_EQ(rvk::Check(path, {}, out, err), 0) << out.str();
  }

  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // A fresh copy for each case, so each file carries exactly one damage.
    TableDefinition def = Items();
    d.apply(def);
    const Bytes bad = FileWith(def);
    // trunc replaces the whole file, including the rows the baseline imported.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bad.data()), bad.size());

    engine::entry::TableReader reader;
    // Open fails with the generic file-system error; the specific reason is in file_error_code as
    // the decimal value of the InternalCode.
    EXPECT_EQ(reader.Open(table, "", "", engine::read::kAccessReadWrite | engine::read::kDenyNone),
              engine::read::kErrFileSystem);
    EXPECT_EQ(reader.file().errors.file_error_code, std::to_string(static_cast<int>(d.code)));
    reader.Close();

    using Command = std::function<int(std::ostream&, std::ostream&)>;
    // Import runs first, so any write it made would be caught by the byte comparison after the
    // loop.
    const std::pair<const char*, Command> commands[] = {
        {"import", [&](std::ostream& o, std::ostream& e) { return rvk::Import(table, csv, "", {}, o, e); }},
        {"build", [&](std::ostream& o, std::ostream& e) { return rvk::Build(table, {}, o, e); }},
        {"dump", [&](std::ostream& o, std::ostream& e) { return rvk::Dump(table, {}, o, e); }},
        {"schema", [&](std::ostream& o, std::ostream& e) { return rvk::Schema(table, {}, o, e); }},
        {"check", [&](std::ostream& o, std::ostream& e) { return rvk::Check(path, {}, o, e); }},
    };
    for (const auto& [name, run] : commands) {
      std::ostringstream out, err;
      EXPECT_NE(run(out, err), 0) << name;
      // Each command must print at least something on one of the two streams.
      EXPECT_FALSE(err.str().empty() && out.str().empty()) << name << " says nothing";
    }
    // One comparison after all five commands shows that none of them changed a byte of the damaged
    // file.
    EXPECT_EQ(Slurp(path), bad) << "the damaged file was changed";
  }
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing at the end of the test.
  fs::remove_all(dir, ec);
}

}  // namespace
