#include "tools/rvk/import_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/read/table_names.h"
#include "engine/entry/entry.h"
#include "tools/rvk/csv_reader.h"
#include "tools/rvk/field_text.h"
#include "tools/rvk/interrupt_watch.h"
#include "tools/rvk/schema.h"
#include "tools/rvk/send_check.h"

namespace rvk {
namespace {

using engine::entry::TableReader;

int Fail(std::ostream& err, const std::string& name, const std::string& problem) {
  err << "rvk: " << name << ": " << problem << "\n";
  return 1;
}

bool ReadWhole(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return static_cast<bool>(in) || in.eof();
}

// 0 with *exists, or the error of listing the file's tables (a missing
// file is a file without tables).
int TableExists(const std::string& file, const std::string& table, const std::string& password, bool* exists) {
  std::vector<std::string> names;
  const int r = TableReader::ListTables(file, password, &names);
  *exists = r == 0 && std::find(names.begin(), names.end(), table) != names.end();
  return r == engine::read::kErrFileNotFound ? 0 : r;
}

// Creates the table unless another process created it meanwhile: the
// table is built under a name of this process's own and then renamed, and a
// rename finds an existing table (5) in the same step that would insert the
// name. So concurrent imports into a new table never replace each other's
// table (CREATE itself replaces one). *created tells whether this process
// made it.
int CreateFromSchema(const std::string& file, const std::string& table, const std::string& schema_path,
                     const Options& o, std::ostream& err, bool* created) {
  *created = false;
  std::string text, problem;
  if (!ReadWhole(schema_path, &text)) return Fail(err, schema_path, "cannot be read");
  TableSchema schema;
  if (!ParseSchema(text, &schema, &problem)) return Fail(err, schema_path, problem);
  const std::string full = file + engine::read::kTableSeparator + table;
  const std::string own = file + engine::read::kTableSeparator + table + "$" + std::to_string(::getpid());
  engine::read::FileObject f;
  f.declared_name = own;
  f.owner = o.password;
  f.fields = schema.fields;
  f.keys = schema.keys;
  f.record.assign(schema.record_length, 0);
  engine::entry::Operation(engine::read::kOpCreate, f);
  int e = f.errors.error;
  if (e == 0) {
    engine::read::OperationArgs rename;
    rename.text = full;
    engine::entry::Operation(engine::read::kOpRename, f, rename);
    e = f.errors.error;
    if (e == engine::read::kErrAccessDenied) {
      // Another import created it first: that table is the one to fill.
      bool exists = false;
      if (TableExists(file, table, o.password, &exists) == 0 && exists) {
        engine::entry::Operation(engine::read::kOpRemove, f);
        e = 0;
      }
    } else if (e == 0) {
      *created = true;
    } else {
      engine::entry::Operation(engine::read::kOpRemove, f);
    }
  }
  if (f.state) engine::entry::Operation(engine::read::kOpDestroy, f);
  if (e != 0) return Fail(err, full, "the table cannot be created: " + EngineText(e));
  return 0;
}

// Which added rows are on disk. In stream mode a row is stored only when a
// commit takes it: the engine commits when its batch is full (during some
// later ADD) and at FLUSH, and a commit that fails drops every row added
// since the last one. A row counts as stored once the file's commit count
// moves after it was added.
class StoredRows {
 public:
  explicit StoredRows(engine::read::FileObject& file) : file_(file), commits_(Commits()) {}
  // After an ADD (of the row at `line`; `added` when it went in).
  void Added(bool added, int line) {
    // A commit during the ADD came after its change: it took this row when
    // the ADD succeeded (a failed ADD changed nothing).
    if (added) {
      if (pending_ == 0) first_pending_line_ = line;
      ++pending_;
    }
    Settle();
  }
  // After the final FLUSH: what it committed is stored, what is still
  // pending was dropped by a failed commit.
  void Flushed() { Settle(); }
  int stored() const { return stored_; }
  // The first line of the rows added but not stored, 0 when none.
  int first_lost_line() const { return pending_ > 0 ? first_pending_line_ : 0; }

 private:
  std::uint64_t Commits() const { return engine::entry::Statistics(file_).commits; }
  void Settle() {
    const std::uint64_t now = Commits();
    if (now == commits_) return;
    commits_ = now;
    stored_ += pending_;
    pending_ = 0;
  }
  engine::read::FileObject& file_;
  std::uint64_t commits_;
  int stored_ = 0;
  int pending_ = 0;
  int first_pending_line_ = 0;
};

// The engine's reason for a failure when it gave one, else its number.
std::string ErrorText(const engine::read::ErrorState& e) {
  if (!e.file_error_message.empty()) return e.file_error_message + " (error " + std::to_string(e.error) + ")";
  return "writing failed: " + EngineText(e.error);
}

// A record with every field empty: zeros, blank strings.
engine::format::Bytes BlankRecord(const engine::read::Descriptors& d) {
  engine::format::Bytes record(d.record_length, 0);
  for (const auto& f : d.fields)
    if (f.type == engine::format::kTypeString && !f.overlay && f.offset + f.size <= record.size())
      std::fill(record.begin() + f.offset, record.begin() + f.offset + f.size, ' ');
  return record;
}

}  // namespace

int SendCommand(const std::string& name, const std::string& command, const Options& o, std::ostream& out,
                std::ostream& err) {
  if (std::string problem; !CheckSendCommand(command, &problem)) return Fail(err, name, problem);
  TableReader reader;
  if (int e = reader.Open(name, o.password, "", engine::read::kAccessReadWrite | engine::read::kDenyNone); e != 0)
    return Fail(err, name, "cannot open the table: " + EngineText(e));
  engine::read::OperationArgs args;
  args.text = command;
  engine::entry::Operation(engine::read::kOpSend, reader.file(), args);
  if (int e = reader.error(); e != 0) return Fail(err, name, "SEND " + command + " failed: " + EngineText(e));
  out << args.result << "\n";
  return 0;
}

int Import(const std::string& name, const std::string& csv_path, const std::string& schema_path, const Options& o,
           std::ostream& out, std::ostream& err, std::function<bool()> stop) {
  const engine::read::TableName split = engine::read::SplitTableName(name);
  const std::string full = split.file + engine::read::kTableSeparator + split.table;
  std::string csv;
  if (!ReadWhole(csv_path, &csv)) return Fail(err, csv_path, "cannot be read");
  if (csv.rfind("\xEF\xBB\xBF", 0) == 0) csv.erase(0, 3);  // a UTF-8 byte-order mark is no part of the header
  bool exists = false;
  if (int e = TableExists(split.file, split.table, o.password, &exists); e != 0)
    return Fail(err, split.file, "cannot list its tables: " + EngineText(e));
  if (!exists) {
    if (schema_path.empty())
      return Fail(err, name, "no table " + split.table + " in the file; give --schema to create it");
    bool created = false;
    if (int r = CreateFromSchema(split.file, split.table, schema_path, o, err, &created); r != 0) return r;
    if (created) out << "created table " << split.table << "\n";
  }
  TableReader table;
  if (int e = table.Open(full, o.password, "", engine::read::kAccessReadWrite | engine::read::kDenyNone); e != 0)
    return Fail(err, name, "cannot open the table for writing: " + EngineText(e));
  const engine::read::Descriptors& d = table.descriptors();

  CsvReader reader(csv);
  std::vector<std::string> cells;
  int line = 0;
  std::string problem;
  if (reader.Next(&cells, &line, &problem) != CsvReader::Result::kRecord)
    return Fail(err, csv_path, problem.empty() ? "no header line" : "line 1: " + problem);
  std::vector<int> columns;
  for (const std::string& h : cells) {
    const int f = table.FindField(h);
    if (f < 0) return Fail(err, csv_path, "line " + std::to_string(line) + ": no field " + h + " in table " + split.table);
    if (std::find(columns.begin(), columns.end(), f) != columns.end())
      return Fail(err, csv_path, "line " + std::to_string(line) + ": field " + h + " named twice");
    columns.push_back(f);
  }
  const engine::format::Bytes blank = BlankRecord(d);
  int bad = 0;
  // Stream mode: the engine commits in bounded batches instead of after every
  // row (each commit flushes the disk several times). Ctrl-C stops between
  // rows and what was stored is committed before the import ends.
  InterruptWatch watch;
  if (!stop) stop = [] { return InterruptWatch::Interrupted(); };
  engine::entry::Operation(engine::read::kOpStream, table.file());
  StoredRows rows(table.file());
  bool interrupted = false;
  int failure = 0;  // the error of a write that stopped the import
  std::string failure_text;
  for (;;) {
    if (stop()) {
      interrupted = true;
      break;
    }
    const CsvReader::Result r = reader.Next(&cells, &line, &problem);
    if (r == CsvReader::Result::kEnd) break;
    auto reject = [&](const std::string& why) {
      ++bad;
      err << csv_path << ": line " << line << ": " << why << "; row not stored\n";
    };
    if (r == CsvReader::Result::kError) {
      reject(problem);
      continue;
    }
    if (cells.size() != columns.size()) {
      reject(std::to_string(cells.size()) + " values for " + std::to_string(columns.size()) + " fields");
      continue;
    }
    engine::read::FileObject& f = table.file();
    f.record = blank;
    bool ok = true;
    for (std::size_t c = 0; c < columns.size() && ok; ++c) {
      const auto& field = d.fields[static_cast<std::size_t>(columns[c])];
      std::string why;
      if (!StoreCell(field, cells[c], f.record.data(), f.record.size(), &why)) {
        reject(field.name + ": " + why);
        ok = false;
      }
    }
    if (!ok) continue;
    engine::entry::Operation(engine::read::kOpAdd, f);
    const int e = f.errors.error;
    rows.Added(e == 0, line);
    if (e == engine::read::kErrDuplicateKey) {
      reject("the row creates a duplicate key");
    } else if (e != 0) {
      // Not the row's fault (a full disk, an I/O error, damage): the rows
      // not yet committed may be lost with it, and going on would store
      // later rows after a gap.
      failure = e;
      failure_text = ErrorText(f.errors);
      break;
    }
  }
  engine::entry::Operation(engine::read::kOpFlush, table.file());
  rows.Flushed();
  if (const int e = table.error(); e != 0 && failure == 0) {
    failure = e;
    failure_text = ErrorText(table.file().errors);
  }
  const int stored = rows.stored();
  if (failure != 0) {
    err << "rvk: " << name << ": " << failure_text << "; the import stopped at line " << line << "; " << stored
        << " row" << (stored == 1 ? "" : "s") << " stored";
    if (rows.first_lost_line() != 0) err << "; the rows from line " << rows.first_lost_line() << " on are not stored";
    err << "\n";
  }
  if (interrupted) err << csv_path << ": stopped after line " << line << "; the good rows up to it are stored\n";
  out << "imported " << stored << " row" << (stored == 1 ? "" : "s") << " into " << split.table;
  if (bad) out << "; " << bad << " bad row" << (bad == 1 ? "" : "s") << " not stored";
  out << "\n";
  return bad || interrupted || failure != 0 ? 1 : 0;
}

}  // namespace rvk
