/*
 * Implements rvk's read-side commands on top of the engine's table reader and file checker. A name
 * as typed goes through ResolveTable, which picks the table, then OpenTable, which opens it;
 * Schema and Dump build on that, while Tables, Check and Info work on the whole file. Failures go
 * through Describe, which turns an engine error number into a sentence, and Fail, which prints it
 * as one line "rvk: NAME: message" and returns exit code 1. Check adds a per-record scan of
 * decimal fields when the file's structure is sound.
 */
#include "tools/rvk/commands.h"
#include "tools/rvk/table_open.h"

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <ostream>

#include "engine/entry/entry.h"
#include "engine/format/block_map.h"
#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "engine/read/table_names.h"
#include "engine/read/value_text.h"
#include "platform/errors/error_texts.h"

namespace rvk {

using engine::read::Descriptors;
using engine::read::ErrorState;
using engine::entry::TableReader;

// `name` is what the user gave (FILE or FILE\!TABLE): a folder under that
// name is told as such.
std::string Describe(int error, const ErrorState& e, const std::string& table, const std::string& name) {
  using namespace engine::read;
  // Every message ends with the engine number in parentheses, e.g. " (2)".
  const std::string code = " (" + std::to_string(error) + ")";
  std::error_code ec;
  // Tested before the switch: a folder under the file's name gives the invalid-file error, which
  // would otherwise read as a bad file or password. Only the file part of FILE\!TABLE is tested,
  // after CompleteFileName, so a bare name like "folder" is caught too.
  if (error == kErrInvalidFile &&
      std::filesystem::is_directory(CompleteFileName(SplitTableName(name).file), ec))
    return "a folder, not a table file" + code;
  switch (error) {
    case kErrFileNotFound:
      // Without a table name the file itself is missing; with one, the message says the file lacks
      // that table.
      return (table.empty() ? "file not found" : "no table " + table + " in the file") + code;
    case kErrPathNotFound: return "path not found (a folder of the path is missing or is a file)" + code;
    case kErrInvalidFile:
      return "not a table file (too short or wrong magic), or the password is wrong" + code;
    case kErrBadFileName: return "no file name given" + code;
    case kErrBadDeclaration:
      // The engine's message and code are appended only when each is non-empty.
      return "the table's definition cannot be used" + (e.file_error_message.empty() ? "" : ": " + e.file_error_message) +
             (e.file_error_code.empty() ? "" : " (" + e.file_error_code + ")");
    case kErrFileSystem:
      return "possible data corruption in file (internal code " + e.file_error_code + "); File System Error" + code;
    // Any other number falls back to the platform's text for it plus the number.
    default: return EngineText(error);
  }
}

// Always returns 1, so callers can return its result directly as the exit code.
int Fail(std::ostream& err, const std::string& file, const std::string& message) {
  err << "rvk: " << file << ": " << message << "\n";
  return 1;
}

// The table to use: the one named after "\!", else the file's only table
// (or UNNAMED among several).
int ResolveTable(const std::string& name, const Options& o, std::string* full, std::string* table,
                 std::ostream& err) {
  const engine::read::TableName split = engine::read::SplitTableName(name);
  // An explicit table is taken only when the separator is present and splitting yields a file part
  // different from the whole name; otherwise the name is treated as a file and its tables are
  // listed.
  if (name.find(engine::read::kTableSeparator) != std::string::npos && split.file != name) {
    *full = name;
    *table = split.table;
    return 0;
  }
  std::vector<std::string> tables;
  ErrorState e;
  const int r = TableReader::ListTables(name, o.password, &tables, &e);
  if (r != 0) return Fail(err, name, Describe(r, e, "", name));
  if (tables.empty()) return Fail(err, name, "the file holds no table");
  std::string chosen;
  // A single table is chosen outright; among several, the default table wins if present. E.g.
  // tables A and B, neither the default, give "the file holds 2 tables (A, B); name one as
  // db.RVK\!TABLE".
  if (tables.size() == 1) chosen = tables[0];
  for (const std::string& t : tables)
    if (t == engine::read::kDefaultTable) chosen = t;
  if (chosen.empty()) {
    std::string list;
    for (std::size_t i = 0; i < tables.size(); ++i) list += (i ? ", " : "") + tables[i];
    return Fail(err, name, "the file holds " + std::to_string(tables.size()) + " tables (" + list + "); name one as " +
                               name + "\\!TABLE");
  }
  *full = name + engine::read::kTableSeparator + chosen;
  *table = chosen;
  return 0;
}

int OpenTable(const std::string& name, const Options& o, TableReader* reader, std::string* table, std::ostream& err) {
  std::string full;
  // ResolveTable has already printed its message, so only the exit code is passed on.
  if (ResolveTable(name, o, &full, table, err) != 0) return 1;
  const int r = reader->Open(full, o.password);
  // Open errors are described with the resolved table, so a missing table reads as "no table T in
  // the file".
  if (r != 0) return Fail(err, name, Describe(r, reader->errors(), *table, name));
  return 0;
}

namespace {

std::string TypeText(const engine::read::FieldDesc& f) {
  std::string t = engine::read::TypeName(f.type);
  // Digits are shown as 2*decimal_size-1: a 4-byte decimal with 2 places prints "(7,2)".
  if (f.type == engine::format::kTypeDecimal || f.type == engine::format::kTypePDecimal)
    return t + "(" + std::to_string(2 * f.decimal_size - 1) + "," + std::to_string(f.places) + ")";
  // Strings show the size of one element, not of the whole dimensioned field.
  if (engine::format::IsStringType(f.type)) return t + "(" + std::to_string(f.element_size) + ")";
  return t;
}

}  // namespace

std::string EngineText(int error) { return platform::ErrorText(error) + " (" + std::to_string(error) + ")"; }

int Tables(const std::string& file, const Options& o, std::ostream& out, std::ostream& err) {
  std::vector<std::string> tables;
  ErrorState e;
  const int r = TableReader::ListTables(file, o.password, &tables, &e);
  if (r != 0) return Fail(err, file, Describe(r, e, "", file));
  for (const std::string& t : tables) out << t << "\n";
  return 0;
}

int Schema(const std::string& name, const Options& o, std::ostream& out, std::ostream& err) {
  TableReader reader;
  std::string table;
  if (OpenTable(name, o, &reader, &table, err) != 0) return 1;
  const Descriptors& d = reader.descriptors();
  // A header line of counts, then one line per field, memo and key, each numbered from 1.
  out << "table " << table << ": record length " << d.record_length << ", " << d.fields.size() << " fields, "
      << d.memos.size() << " memos and blobs, " << d.keys.size() << " keys, " << reader.RecordCount() << " records\n";
  out << "fields:\n";
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    const auto& f = d.fields[i];
    out << "  " << i + 1 << " " << f.name << " " << TypeText(f);
    if (f.type == engine::format::kTypeGroup) out << " of " << f.member_count << " fields";
    if (f.element_count > 1) out << " DIM(" << f.element_count << ")";
    out << " offset " << f.offset << " size " << f.size;
    // An overlaid field names the field whose bytes it shares.
    if (f.overlay) out << " over field " << f.overlays;
    if (!f.picture.empty()) out << " picture " << f.picture;
    out << "\n";
  }
  if (!d.memos.empty()) out << "memos:\n";
  for (std::size_t i = 0; i < d.memos.size(); ++i) {
    const auto& m = d.memos[i];
    // Shown by label when set, else by name; a blob has no size, a memo its maximum size.
    out << "  " << i + 1 << " " << (m.label.empty() ? m.name : m.label) << " "
        << (m.IsBlob() ? "BLOB" : "MEMO(" + std::to_string(m.max_size) + ")") << (m.IsBinary() ? " binary" : "")
        << "\n";
  }
  if (!d.keys.empty()) out << "keys:\n";
  for (std::size_t i = 0; i < d.keys.size(); ++i) {
    const auto& k = d.keys[i];
    using engine::format::KeyDef;
    out << "  " << i + 1 << " " << (k.label.empty() ? k.name : k.label) << " "
        << ((k.attributes & KeyDef::kIndex) ? "INDEX" : "KEY");
    if (k.attributes & KeyDef::kPrimary) out << " primary";
    if (k.attributes & KeyDef::kDuplicates) out << " duplicates";
    if (k.attributes & KeyDef::kOptional) out << " optional";
    if (k.attributes & KeyDef::kNoCase) out << " nocase";
    out << ":";
    for (const auto& c : k.components)
      out << " " << (c.direction ? "-" : "+") << (c.field < d.fields.size() ? d.fields[c.field].name : "?");
    out << "\n";
  }
  return 0;
}

int Dump(const std::string& name, const Options& o, std::ostream& out, std::ostream& err) {
  TableReader reader;
  std::string table;
  if (OpenTable(name, o, &reader, &table, err) != 0) return 1;
  const Descriptors& d = reader.descriptors();
  if (!o.key.empty()) {
    int key = reader.FindKey(o.key);
    // A key not found by name may be given as its 1-based number: digits only, at most three so
    // stoi cannot overflow, and within the key count. E.g. "2" in a table of three keys selects
    // index 1.
    if (key < 0 && o.key.find_first_not_of("0123456789") == std::string::npos && o.key.size() < 4 &&
        std::stoi(o.key) >= 1 && static_cast<std::size_t>(std::stoi(o.key)) <= d.keys.size())
      key = std::stoi(o.key) - 1;
    // The refusal lists every key by label or name so the user can pick one.
    if (key < 0) {
      std::string list;
      for (std::size_t i = 0; i < d.keys.size(); ++i)
        list += (i ? ", " : "") + (d.keys[i].label.empty() ? d.keys[i].name : d.keys[i].label);
      return Fail(err, name, "no key " + o.key + " in table " + table + (list.empty() ? "" : " (keys: " + list + ")"));
    }
    reader.SetOrder(key);
  }
  std::vector<std::size_t> columns;
  // Group fields are left out of the columns; only non-group fields get a value per record.
  for (std::size_t i = 0; i < d.fields.size(); ++i)
    if (d.fields[i].type != engine::format::kTypeGroup) columns.push_back(i);
  const bool json = o.format == "json";
  if (json) {
    out << "[";
  } else {
    // The CSV header uses the field names, escaped the same way as values.
    for (std::size_t c = 0; c < columns.size(); ++c) out << (c ? "," : "") << engine::read::CsvField(d.fields[columns[c]].name);
    out << "\n";
  }
  bool first = true;
  int e = reader.First();
  // A failed write stops the dump at once (a full disk takes no more).
  for (; e == 0 && out; e = reader.Next()) {
    if (json) {
      // Each object starts on its own line, with a comma before all but the first.
      out << (first ? "\n  {" : ",\n  {");
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const engine::read::ValueText v = reader.Field(columns[c]);
        out << (c ? ", " : "") << engine::read::JsonString(d.fields[columns[c]].name) << ": ";
        // Null values become JSON null, numbers are written bare, everything else as a JSON
        // string.
        if (v.kind == engine::read::ValueKind::kNull) out << "null";
        else if (v.kind == engine::read::ValueKind::kNumber) out << v.text;
        else out << engine::read::JsonString(v.text);
      }
      out << "}";
    } else {
      for (std::size_t c = 0; c < columns.size(); ++c) out << (c ? "," : "") << engine::read::CsvField(reader.Field(columns[c]).text);
      out << "\n";
    }
    first = false;
  }
  // The closing bracket is written only while output still works; an empty table gives "[]".
  if (json && out) out << (first ? "]\n" : "\n]\n");
  // Flushing pushes buffered text out so a write error shows in the stream state before the check
  // below.
  out.flush();
  if (!out) {
    // errno is read right after the failure; when it is 0 only the generic sentence is printed.
    // With /dev/full it gives "No space left on device".
    const int why = errno;
    return Fail(err, name,
                std::string("the dump could not be written") + (why != 0 ? std::string(": ") + std::strerror(why) : "") +
                    "; it is incomplete");
  }
  // kErrNotAvailable is taken as the normal end of the records; any other code stopped the scan
  // early and is reported. A failed write has already returned above, so it is reported instead of
  // this.
  if (e != engine::read::kErrNotAvailable) return Fail(err, name, Describe(e, reader.errors(), table, name));
  return 0;
}

namespace {

// Packed decimals whose nibbles are not digits: the structure holds, but
// the value is unreadable (other commands show it empty). One problem per
// field of a record, with the record number.
void CheckDecimals(const std::string& file, const Options& o, engine::read::CheckReport* report) {
  for (const auto& t : report->tables) {
    TableReader reader;
    // A table that cannot be opened is skipped by this scan.
    if (reader.Open(file + engine::read::kTableSeparator + t.name, o.password) != 0) continue;
    const Descriptors& d = reader.descriptors();
    std::vector<std::size_t> decimals;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
      if (d.fields[i].type == engine::format::kTypeDecimal || d.fields[i].type == engine::format::kTypePDecimal)
        decimals.push_back(i);
    if (decimals.empty()) continue;
    for (int e = reader.First(); e == 0; e = reader.Next()) {
      for (const std::size_t i : decimals) {
        // A decimal field whose value reads as null is reported, one line per field per record.
        if (reader.Field(i).kind != engine::read::ValueKind::kNull) continue;
        report->problems.push_back("table " + t.name + " record " + std::to_string(reader.record_number()) +
                                   " field " + d.fields[i].name + ": invalid packed decimal (a nibble is not a digit)");
      }
    }
  }
}

}  // namespace

int Check(const std::string& file, const Options& o, std::ostream& out, std::ostream& err) {
  engine::read::CheckReport report;
  const int r = engine::entry::CheckFile(engine::read::CompleteFileName(file), o.password, &report);
  if (r != 0) return Fail(err, file, Describe(r, ErrorState{}, "", file));
  // The decimal scan runs only when the structural check found no problem.
  if (report.ok()) CheckDecimals(file, o, &report);
  // Notes are printed whether or not problems were found.
  for (const std::string& n : report.notes) out << "note: " << n << "\n";
  if (!report.ok()) {
    for (const std::string& p : report.problems) out << file << ": " << p << "\n";
    // E.g. "1 problem found" or "2 problems found"; the exit code is 1.
    out << report.problems.size() << " problem" << (report.problems.size() == 1 ? "" : "s") << " found\n";
    return 1;
  }
  out << "OK\n";
  out << "file size " << report.file_size << " bytes, " << report.pages << " pages in " << report.levels
      << " levels (" << report.block_pages << " page slots), " << report.entries << " entries\n";
  for (const auto& t : report.tables) {
    out << "table " << t.name << ": " << t.records << " records";
    for (std::size_t k = 0; k < t.key_entries.size(); ++k) out << ", key " << k + 1 << " " << t.key_entries[k];
    if (t.memo_chunks) out << ", " << t.memo_chunks << " memo chunks";
    out << "\n";
  }
  return 0;
}

int Info(const std::string& file, const Options& o, std::ostream& out, std::ostream& err) {
  engine::read::FileInfo info;
  int code = 0;
  const std::string path = engine::read::CompleteFileName(file);
  // The engine's own code is handed on as file_error_code so Describe can include it, as in the
  // file-system error text.
  const int r = engine::entry::ReadFileInfo(path, o.password, &info, &code);
  if (r != 0) {
    ErrorState e;
    e.file_error_code = std::to_string(code);
    return Fail(err, file, Describe(r, e, "", file));
  }
  const auto& h = info.header;
  out << "file " << path << "\n";
  out << "size " << info.file_size << " bytes (logical end " << engine::format::FileEnd(h) << ")\n";
  out << "enciphered " << (info.enciphered ? "yes" : "no") << "\n";
  out << "change counter " << h.change_counter << "\n";
  out << "last number " << h.last_number << "\n";
  out << "root page " << h.root_page << "\n";
  out << "journal " << (info.journal_pending ? "pending" : "none") << "\n";
  // Block k holds pages of k*256 bytes and counts (end-start)/k slots: block 2 from page 10 to 30
  // holds 512-byte pages in 10 slots. Blocks with no pages are not listed, and the loop starts at
  // 1.
  for (int k = 1; k < engine::format::kBlockCount; ++k)
    if (h.block_end[k] > h.block_start[k])
      out << "block " << k << " (" << k * 256 << "-byte pages): pages " << h.block_start[k] << " to " << h.block_end[k]
          << ", " << (h.block_end[k] - h.block_start[k]) / k << " page slots\n";
  out << "tables " << info.tables.size() << ":";
  for (const std::string& t : info.tables) out << " " << t;
  out << "\n";
  return 0;
}

}  // namespace rvk
