/*
 * Copies engine tables onto a PostgreSQL server, either one table or every .RVK file of a folder.
 * For each table, MakePlan turns the field and key descriptors into server columns and index
 * statements. Inside one BEGIN/COMMIT, CopyTable then drops the old table when replacing, creates
 * the new one, streams rows built by RecordLine through COPY FROM STDIN, builds the indexes and
 * writes a meta row. String key components also get bytea key columns filled with the engine's
 * component encoding. Every failure returns before COMMIT is sent, and Progress reports the row
 * count on stderr while rows flow.
 */
#include "tools/rvk/copy_commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>

#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/read/table_names.h"
#include "engine/read/table_state.h"
#include "platform/files/postgres_connection.h"
#include "platform/files/postgres_schema.h"
#include "tools/rvk/table_open.h"

namespace rvk {
namespace {

namespace ef = engine::format;
using engine::entry::TableReader;
using engine::read::Descriptors;
using engine::read::FieldDesc;
using platform::QuoteIdentifier;

// One column of the server table: a field's value, or a key column (the
// engine's encoding of a string field in a key's case rule).
struct Column {
  std::string name;
  std::string sql_type;
  // The index into the descriptors' fields that this column's value comes from; MakePlan always
  // sets it.
  int field = -1;
  // True for a bytea column holding the encoded key form of a string field rather than the field's
  // text.
  bool key_column = false;
  // The key's case rule, handed to EncodeComponent when RecordLine fills the column.
  bool no_case = false;
};

// The columns come after the record-number column, in the same order COPY lines give their values.
// The index statements run only after all rows are in.
struct Plan {
  std::string table;  // server table name
  std::vector<Column> columns;
  std::vector<std::string> indexes;  // CREATE INDEX statements
};

// Reads a T from record bytes that may be unaligned; memcpy avoids misaligned access and aliasing,
// and the bytes keep the host's byte order.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The server has no unsigned types, so unsigned 16-bit values widen to integer and unsigned 32-bit
// ones to bigint. Any unlisted type returns empty with *why set.
std::string SqlType(const FieldDesc& f, std::string* why) {
  switch (f.type) {
    case ef::kTypeByte:
    case ef::kTypeShort: return "smallint";
    case ef::kTypeUShort:
    case ef::kTypeLong: return "integer";
    case ef::kTypeULong:
    case ef::kTypeDate:
    case ef::kTypeTime: return "bigint";
    case ef::kTypeSReal: return "real";
    case ef::kTypeReal: return "double precision";
    case ef::kTypeDecimal:
    case ef::kTypePDecimal:
      // The first nibble of a decimal holds the sign, so decimal_size bytes give 2*size-1 digits;
      // size 5 with 2 places gives numeric(9,2).
      return "numeric(" + std::to_string(2 * f.decimal_size - 1) + "," + std::to_string(f.places) + ")";
    // A size of zero still gives varchar(1), since the server rejects varchar(0).
    case ef::kTypeString: return "varchar(" + std::to_string(std::max<uint32_t>(f.size, 1)) + ")";
    case ef::kTypeCString:
    // CSTRING and PSTRING spend one byte on the terminator or the length, so size 21 gives
    // varchar(20), and sizes 0 and 1 give varchar(1).
    case ef::kTypePString: return "varchar(" + std::to_string(std::max<uint32_t>(f.size, 2) - 1) + ")";
    default: break;
  }
  *why = "its type (" + std::to_string(f.type) + ") has no server type";
  return "";
}

// The plan of the server table, or the reason a field or key cannot be mapped.
bool MakePlan(const Descriptors& d, const std::string& table, Plan* plan, std::string* why) {
  // On false, plan may already hold some columns and indexes; CopyTable then abandons it.
  plan->table = platform::ServerTableName(table);
  if (!d.memos.empty()) {
    const auto& m = d.memos.front();
    *why = "memo " + (m.label.empty() ? m.name : m.label) + " cannot be copied (memos and blobs have no mapping)";
    return false;
  }
  // The set starts with the record-number column, so a field whose server name collides with it
  // fails instead of making a second column of that name.
  std::set<std::string> names{platform::kServerRecordColumn};
  auto add = [&](Column c, const std::string& what) {
    if (!names.insert(c.name).second) {
      *why = what + " would make column " + c.name + " twice";
      return false;
    }
    plan->columns.push_back(std::move(c));
    return true;
  };
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDesc& f = d.fields[i];
    if (f.type == ef::kTypeGroup) continue;  // its members carry its bytes
    const std::string what = "field " + f.name;
    if (f.element_count > 1) return *why = what + " cannot be copied: arrays have no mapping", false;
    if (f.overlays != 0) return *why = what + " cannot be copied: it overlays another field", false;
    std::string type_why;
    const std::string type = SqlType(f, &type_why);
    if (type.empty()) return *why = what + " cannot be copied: " + type_why, false;
    // Value columns follow field order; key columns are appended only after all of them.
    if (!add(Column{platform::ServerColumnName(f.name), type, static_cast<int>(i)}, what)) return false;
  }
  for (const auto& k : d.keys) {
    const std::string key_name = k.label.empty() ? k.name : k.label;
    const std::string what = "key " + key_name;
    if (k.WithoutComponents()) return *why = what + " cannot be copied: an index without components", false;
    const bool no_case = (k.attributes & ef::KeyDef::kNoCase) != 0;
    std::vector<std::string> order, blank_tests;
    for (const auto& c : k.components) {
      // The component's field number is bounds-checked before indexing, so a key naming a missing
      // field cannot read past the descriptors.
      if (c.field >= d.fields.size()) return *why = what + " names no field", false;
      const FieldDesc& f = d.fields[c.field];
      if (f.type == ef::kTypeGroup) return *why = what + " cannot be copied: component " + f.name + " is a group", false;
      if (f.element_count > 1) return *why = what + " cannot be copied: component " + f.name + " is an array", false;
      std::string column = platform::ServerColumnName(f.name);
      // A string component is indexed through its key column, not its text, so the server orders
      // it by the engine's encoding. A column name already in the set is not added again, so keys
      // naming the same field with the same case rule share one column.
      if (ef::IsStringType(f.type)) {
        // The blank test reads the text column, so it sees the field's trimmed text rather than
        // its encoded bytes.
        blank_tests.push_back(QuoteIdentifier(column) + " <> ''");
        column = platform::ServerKeyColumnName(f.name, no_case);
        if (names.insert(column).second)
          plan->columns.push_back(Column{column, "bytea", static_cast<int>(c.field), true, no_case});
      } else {
        blank_tests.push_back(QuoteIdentifier(column) + " <> 0");
      }
      // A nonzero direction makes that component descend in the server index.
      order.push_back(QuoteIdentifier(column) + (c.direction ? " DESC" : ""));
    }
    std::string where;
    // An optional key leaves out rows whose components are all blank. The partial index keeps a
    // row when any component is non-blank; two components a (string) and b (number) give WHERE
    // ("a" <> '' OR "b" <> 0).
    if ((k.attributes & ef::KeyDef::kOptional) != 0 && !blank_tests.empty()) {
      where = " WHERE (";
      for (size_t i = 0; i < blank_tests.size(); ++i) where += (i ? " OR " : "") + blank_tests[i];
      where += ")";
    }
    std::string list;
    for (size_t i = 0; i < order.size(); ++i) list += (i ? ", " : "") + order[i];
    const std::string index = platform::ServerIndexName(plan->table, key_name);
    const std::string on = " ON " + QuoteIdentifier(plan->table) + " (";
    // Every key gets a non-unique index that ends in the record column, so rows with equal keys
    // keep record order.
    plan->indexes.push_back("CREATE INDEX " + QuoteIdentifier(index) + on + list + (list.empty() ? "" : ", ") +
                            QuoteIdentifier(platform::kServerRecordColumn) + ")" + where);
    // A key that forbids duplicates also gets a unique index over its components alone, named with
    // _unique and carrying the same WHERE, so blank optional keys may repeat.
    if (!k.AllowsDuplicates() && !list.empty())
      plan->indexes.push_back("CREATE UNIQUE INDEX " + QuoteIdentifier(index + "_unique") + on + list + ")" + where);
  }
  return true;
}

// The record number is the primary key. Every column is NOT NULL, since RecordLine writes a value
// into each one.
std::string CreateTable(const Plan& plan) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(plan.table) + " (" +
                    QuoteIdentifier(platform::kServerRecordColumn) + " bigint PRIMARY KEY";
  for (const Column& c : plan.columns) sql += ", " + QuoteIdentifier(c.name) + " " + c.sql_type + " NOT NULL";
  return sql + ")";
}

// Appends text in COPY's text format.
void AppendEscaped(std::string* out, const uint8_t* p, size_t n) {
  // Backslash, tab, LF and CR are the bytes COPY's text format reads as escapes or separators;
  // every other byte passes unchanged.
  for (size_t i = 0; i < n; ++i) {
    switch (p[i]) {
      case '\\': *out += "\\\\"; break;
      case '\t': *out += "\\t"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      default: out->push_back(static_cast<char>(p[i]));
    }
  }
}

// A string field's text without its padding (trailing blanks and NULs).
// False when a NUL stands inside the text: the server cannot hold it.
bool StringText(const FieldDesc& f, const uint8_t* p, std::string* out) {
  // STRING uses all size bytes, CSTRING stops at the first NUL, and PSTRING takes its length from
  // byte 0.
  size_t start = 0, n = f.size;
  if (f.type == ef::kTypeCString) {
    n = 0;
    while (n < f.size && p[n] != 0) ++n;
  } else if (f.type == ef::kTypePString) {
    start = 1;
    // A length byte larger than the field allows is capped: with size 11 and p[0] = 200, n is 10.
    n = f.size == 0 ? 0 : std::min<size_t>(p[0], f.size - 1);
  }
  p += start;
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  // A NUL still inside the text after trimming cannot go into varchar, so the record fails rather
  // than having its text cut.
  if (std::memchr(p, 0, n) != nullptr) return false;
  AppendEscaped(out, p, n);
  return true;
}

std::string RealText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// One record as a COPY line; false with *why when a value cannot go.
bool RecordLine(TableReader& reader, const Descriptors& d, const Plan& plan, const engine::read::TableState& state,
                uint32_t recno, std::string* line, std::string* why) {
  const uint8_t* image = reader.record().data();
  *line += std::to_string(recno);
  std::vector<uint8_t> encoded;
  for (const Column& c : plan.columns) {
    line->push_back('\t');
    const FieldDesc& f = d.fields[static_cast<size_t>(c.field)];
    const uint8_t* p = image + f.offset;
    if (c.key_column) {
      // The field is encoded as a single key component with the key's case rule and the table's
      // collation and OEM flag, into a buffer of the field's size.
      ef::KeyComponentSpec spec{f.type, f.offset, f.size, false};
      encoded.assign(f.size, 0);
      ef::EncodeComponent(spec, p, c.no_case, state.collation, state.oem, encoded.data());
      static const char* hex = "0123456789abcdef";
      *line += "\\\\x";
      for (uint8_t b : encoded) {
        line->push_back(hex[b >> 4]);
        line->push_back(hex[b & 15]);
      }
      continue;
    }
    switch (f.type) {
      case ef::kTypeByte: *line += std::to_string(p[0]); break;
      case ef::kTypeShort: *line += std::to_string(Load<int16_t>(p)); break;
      case ef::kTypeUShort: *line += std::to_string(Load<uint16_t>(p)); break;
      case ef::kTypeLong: *line += std::to_string(Load<int32_t>(p)); break;
      case ef::kTypeULong:
      case ef::kTypeDate:
      // DATE and TIME are read as unsigned 32-bit values, which fits the bigint column SqlType
      // chose.
      case ef::kTypeTime: *line += std::to_string(Load<uint32_t>(p)); break;
      case ef::kTypeSReal: *line += RealText(Load<float>(p)); break;
      case ef::kTypeReal: *line += RealText(Load<double>(p)); break;
      case ef::kTypeDecimal:
      case ef::kTypePDecimal: {
        // Decimals are rendered by the reader rather than from the nibbles here; any result that
        // is not a number stops the copy.
        const engine::read::ValueText v = reader.Field(static_cast<size_t>(c.field));
        if (v.kind != engine::read::ValueKind::kNumber) return *why = "field " + f.name + " holds no valid decimal", false;
        *line += v.text;
        break;
      }
      // Only string types reach this branch, because MakePlan rejects every type SqlType cannot
      // map.
      default:
        if (!StringText(f, p, line)) return *why = "field " + f.name + " holds a NUL inside its text", false;
    }
  }
  line->push_back('\n');
  return true;
}

// Writes "what: rows of total records" to err at most once per 200 ms, plus once on the last call;
// it writes nothing when shown is false.
class Progress {
 public:
  Progress(std::ostream& err, bool shown, std::string what, uint32_t total)
      : err_(err), shown_(shown), what_(std::move(what)), total_(total) {}
  void Update(uint64_t rows, bool last = false) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - shown_at_ < std::chrono::milliseconds(200)) return;
    shown_at_ = now;
    // A terminal gets one line rewritten in place, a log one line each.
    err_ << (terminal_ ? "\r" : "") << what_ << ": " << rows << " of " << total_ << " records"
         << (last || !terminal_ ? "\n" : "") << std::flush;
  }

 private:
  std::ostream& err_;
  bool shown_;
  std::string what_;
  uint32_t total_;
  // Fixed at construction: on a terminal the line is rewritten with \r, otherwise each update gets
  // its own line.
  bool terminal_ = ::isatty(STDERR_FILENO) == 1;
  std::chrono::steady_clock::time_point shown_at_{};
};

// Copies one table; 0 or 1 (the failure written to err).
int CopyTable(const std::string& name, const std::string& server_table, const std::string& location,
              const CopyOptions& c, const Options& o, std::ostream& out, std::ostream& err) {
  TableReader reader;
  std::string table;
  // table receives the table's name within the file, which decides the default server name below.
  if (OpenTable(name, o, &reader, &table, err) != 0) return 1;
  const Descriptors& d = reader.descriptors();
  std::string target = server_table;
  if (target.empty()) {
    // An unnamed table takes its file's name ("data/Customer.RVK" -> customer).
    target = table == engine::read::kDefaultTable
                 ? std::filesystem::path(engine::read::SplitTableName(name).file).stem().string()
                 : table;
  }
  Plan plan;
  std::string why;
  // The plan is made before connecting, so a table that cannot be mapped fails without touching
  // the server.
  if (!MakePlan(d, target, &plan, &why)) return Fail(err, name, why);

  platform::ServerConnection server(location);
  const std::string server_name = server.DisplayName();
  // Each server failure names the step, the server and the table, and returns before COMMIT is
  // sent.
  auto server_failed = [&](const std::string& step) {
    return Fail(err, name, step + " on " + server_name + ", table " + plan.table + ": " + server.Error() +
                               " (nothing of the table was kept)");
  };
  if (!server.Connect()) return Fail(err, name, "cannot connect to " + server_name + ": " + server.Error());
  const std::string quoted = QuoteIdentifier(plan.table);
  // The meta table is created inside the same transaction, so a failed first copy leaves no meta
  // table either.
  if (!server.Execute("BEGIN") ||
      !server.Execute(std::string("CREATE TABLE IF NOT EXISTS ") + platform::kServerMetaTable +
                      " (table_name text PRIMARY KEY, source text NOT NULL, key_collation bytea NOT NULL,"
                      " oem boolean NOT NULL, records bigint NOT NULL, copied_at timestamptz NOT NULL DEFAULT now())"))
    return server_failed("cannot start the copy");
  // to_regclass yields NULL for a missing table instead of raising an error, and it takes the
  // quoted name so case is kept.
  const platform::ServerResult exists = server.Query("SELECT to_regclass('" + quoted + "') IS NOT NULL");
  if (!exists.Ok()) return server_failed("cannot start the copy");
  // The query's single boolean comes back as text, 't' or 'f'.
  if (exists.Value(0, 0)[0] == 't') {
    if (!c.replace)
      return Fail(err, name, "table " + plan.table + " already exists on " + server_name + " (--replace replaces it)");
    // The drop is part of the transaction, so a later failure keeps the old table.
    if (!server.Execute("DROP TABLE " + quoted)) return server_failed("cannot replace the table");
  }
  if (!server.Execute(CreateTable(plan))) return server_failed("cannot create the table");

  // These columns follow plan order, the same order in which RecordLine writes values.
  std::string columns = QuoteIdentifier(platform::kServerRecordColumn);
  for (const Column& col : plan.columns) columns += ", " + QuoteIdentifier(col.name);
  if (!server.CopyBegin("COPY " + quoted + " (" + columns + ") FROM STDIN")) return server_failed("cannot copy");
  // The table state supplies the collation and OEM flag, used both for key columns and for the
  // meta row.
  const engine::read::TableState& state = *reader.file().state;
  // A progress setting of 1 forces the display, a negative setting shows it only on a terminal,
  // and any other value hides it.
  const bool shown = o.progress == 1 || (o.progress < 0 && ::isatty(STDERR_FILENO) == 1);
  Progress progress(err, shown, name + " -> " + plan.table, reader.RecordCount());
  std::string batch;
  uint64_t rows = 0;
  int e = reader.First();
  for (; e == 0; e = reader.Next()) {
    const uint32_t recno = reader.record_number();
    if (!RecordLine(reader, d, plan, state, recno, &batch, &why))
      return Fail(err, name, "record " + std::to_string(recno) + ": " + why + " (nothing of the table was kept)");
    // Rows are sent rows_per_batch at a time, with at least 1 per send, so zero or a negative
    // setting sends every row. With 2000, sends happen at rows 2000, 4000 and so on; progress
    // updates only after a send.
    if (++rows % static_cast<uint64_t>(std::max(c.rows_per_batch, 1)) == 0) {
      if (!server.CopySend(batch)) return server_failed("copy failed");
      batch.clear();
      progress.Update(rows);
    }
  }
  // kErrNotAvailable is how the reader reports that no record is left. Any other code is a read
  // error and stops the copy before COMMIT.
  if (e != engine::read::kErrNotAvailable)
    return Fail(err, name, Describe(e, reader.errors(), table, name) + " after " + std::to_string(rows) +
                               " records (nothing of the table was kept)");
  // The last partial batch is sent before CopyEnd; it is empty only when the row count is zero or
  // a multiple of the batch size.
  if ((!batch.empty() && !server.CopySend(batch)) || !server.CopyEnd()) return server_failed("copy failed");
  progress.Update(rows, true);
  // Indexes are built after the data; a unique index fails here when duplicate keys exist, and the
  // copy is abandoned.
  for (const std::string& index : plan.indexes)
    if (!server.Execute(index)) return server_failed("cannot make an index");
  // The collation goes as a bytea hex literal with one backslash, since this is an SQL string and
  // not a COPY line.
  std::string collation = "\\x";
  static const char* hex = "0123456789abcdef";
  for (uint8_t b : state.collation.bytes()) {
    collation.push_back(hex[b >> 4]);
    collation.push_back(hex[b & 15]);
  }
  std::string source_text;
  // Single quotes in the source name are doubled for the SQL literal.
  for (char ch : name) source_text += ch == '\'' ? std::string("''") : std::string(1, ch);
  // ON CONFLICT makes copying the same table again overwrite its meta row instead of failing.
  if (!server.Execute(std::string("INSERT INTO ") + platform::kServerMetaTable +
                      " (table_name, source, key_collation, oem, records) VALUES ('" + plan.table + "', '" + source_text +
                      "', '" + collation + "', " + (state.oem ? "true" : "false") + ", " + std::to_string(rows) +
                      ") ON CONFLICT (table_name) DO UPDATE SET source = EXCLUDED.source, key_collation ="
                      " EXCLUDED.key_collation, oem = EXCLUDED.oem, records = EXCLUDED.records, copied_at = now()") ||
      !server.Execute("COMMIT"))
    return server_failed("cannot finish the copy");
  // ANALYZE runs after COMMIT and its result is ignored; the copied table already stands.
  server.Execute("ANALYZE " + quoted);
  out << plan.table << ": " << rows << " records copied\n";
  return 0;
}

bool IsTableFile(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  // The extension is upper-cased first, so .rvk, .Rvk and .RVK all count.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::toupper(ch); });
  return ext == ".RVK";
}

}  // namespace

int Copy(const std::string& source, const std::string& location, const CopyOptions& c, const Options& o,
         std::ostream& out, std::ostream& err) {
  // The location is checked before any file is opened.
  if (!platform::IsServerLocation(location)) {
    err << "rvk: " << location << ": not a PostgreSQL connection string (postgresql://... or host=... dbname=...)\n";
    return 2;
  }
  std::error_code ec;
  // A path that is not a directory, or whose check fails, is copied as one table under c.table or
  // its default name.
  if (!std::filesystem::is_directory(source, ec)) return CopyTable(source, c.table, location, c, o, out, err);
  if (!c.table.empty()) {
    err << "rvk: --table names one table; " << source << " is a folder\n";
    return 2;
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(source, ec))
    if (entry.is_regular_file() && IsTableFile(entry.path())) files.push_back(entry.path().string());
  if (ec) return Fail(err, source, ec.message());
  if (files.empty()) return Fail(err, source, "the folder holds no table files");
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    std::vector<std::string> tables;
    engine::read::ErrorState e;
    // A file whose tables cannot be listed stops the folder copy; tables already copied stay
    // committed on the server.
    if (const int r = TableReader::ListTables(file, o.password, &tables, &e)) return Fail(err, file, Describe(r, e, "", file));
    for (const std::string& t : tables) {
      // A file holding one table is named by the file alone; otherwise each table is named as
      // file, separator and table.
      const std::string name = tables.size() == 1 ? file : file + engine::read::kTableSeparator + t;
      // The first failing table stops the folder copy, and earlier tables stay on the server.
      if (CopyTable(name, "", location, c, o, out, err)) return 1;
    }
  }
  return 0;
}

}  // namespace rvk
