/*
 * Does whole-table work on files that hold tables as keyed entries, where every entry of a table
 * starts with its 4-byte big-endian table number. Table names map to numbers through name entries,
 * and new numbers are issued from the file header. Create and remove acquire the physical file
 * themselves and run a body through WriteFile: start write, body, then commit or discard, end
 * write. Empty writes through RunWrite on the file the table has open, and stream and flush only
 * switch a state flag, flushing at the end. DeleteTableEntries, the definition and counter writers
 * and WriteLocale are the pieces they share.
 */
#include "engine/write/table_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/format/definition_stream.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/numbering.h"
#include "engine/read/codes.h"
#include "engine/read/descriptors.h"
#include "engine/read/physical_files.h"
#include "engine/read/table_names.h"
#include "engine/write/commit.h"
#include "engine/write/record_operation.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {

using format::Bytes;
using format::Entry;
using read::FileObject;
using read::TableState;

void DeleteTableEntries(read::FileContext& c, std::uint32_t table) {
  // Searching before table+1 lands on the table's greatest entry: for table 5 the search is before
  // 00 00 00 06.
  Bytes above(4);
  format::StoreU32Be(above.data(), table + 1);
  read::Cursor cursor;
  Entry e;
  if (!c.FindPrev(above, &e, &cursor)) return;
  auto ours = [&](format::ByteView key) { return key.size() >= 4 && format::TableNumberOf(key) == table; };
  // A table with no entries leaves the file unchanged.
  if (!ours(e.key())) return;
  // Removing backwards from the greatest entry keeps the cursor on the
  // predecessor, so the whole run goes without a search per entry.
  while (true) {
    RemoveAtCursor(c, cursor);
    if (!cursor.placed || !ours(cursor.key)) break;
  }
}

namespace {

// The serialised definition is cut into chunks of kDefinitionChunkSize, numbered from 0. A stream
// of two and a half chunk sizes gives three entries, the last one partial.
void WriteDefinitionChunks(read::FileContext& c, std::uint32_t table, const format::TableDefinition& def) {
  const Bytes stream = format::WriteDefinition(def);
  for (std::size_t at = 0, i = 0; at < stream.size(); at += format::kDefinitionChunkSize, ++i) {
    const std::size_t n = std::min(format::kDefinitionChunkSize, stream.size() - at);
    Entry e;
    if (format::InternalCode code = format::MakeDefinitionChunk(
            table, static_cast<std::uint16_t>(i), format::ByteView(stream.data() + at, n), &e);
        !format::Ok(code))
      Corrupt(code);
    Insert(c, e);
  }
}

}  // namespace

void WriteDefinitionAndCounters(read::FileContext& c, std::uint32_t table, const format::TableDefinition& def) {
  WriteDefinitionChunks(c, table, def);
  // One data counter, plus one counter per key whose kind is the key's index: three keys give
  // kinds 0, 1 and 2. Every counter starts at 0, 0.
  Insert(c, format::MakeCounterEntry(table, format::kKindData, 0, 0));
  for (std::size_t k = 0; k < def.keys.size(); ++k)
    Insert(c, format::MakeCounterEntry(table, static_cast<std::uint8_t>(k), 0, 0));
}

void RewriteDefinition(read::FileContext& c, std::uint32_t table, const format::TableDefinition& def) {
  // Each search starts again from the prefix, since the entry just removed is gone. The loop ends
  // at the first entry outside the prefix.
  const Bytes prefix = format::TablePrefix(table, format::kKindDefinition);
  Entry e;
  while (c.FindNext(prefix, &e) && e.key().size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), e.key().begin()))
    Remove(c, Bytes(e.key().begin(), e.key().end()));
  WriteDefinitionChunks(c, table, def);
}

void WriteLocale(read::FileContext& c, std::uint32_t table, bool oem, const format::CollationBlock& collation) {
  const Bytes key = format::LocaleKey(table);
  Entry old;
  // The old locale entry is removed first, so the table keeps exactly one.
  if (c.FindExact(key, &old)) Remove(c, key);
  Insert(c, format::MakeLocaleEntry(table, oem, collation.bytes()));
}

namespace {

// A write on a file the table does not have open: start write, the body,
// commit, end write. Damage drops the changes before unwinding.
template <class F>
int WriteFile(read::FileContext& c, F body) {
  // When StartWrite fails the body is skipped, yet EndWrite and EndOperation still run. Any
  // nonzero body answer, kDeleteFile included, discards the changes instead of committing them.
  int r = StartWrite(c);
  if (r == read::kOk) {
    try {
      EnsureRoot(c);
      r = body();
      if (r == read::kOk) r = CommitFile(c);
      else DiscardChanges(c);
    } catch (...) {
      DiscardChanges(c);
      EndWrite(c);
      c.EndOperation();
      throw;
    }
  }
  EndWrite(c);
  c.EndOperation();
  return r;
}

// The table number named by the file's TableNameEntry, or 0.
std::uint32_t FindTable(read::FileContext& c, const std::string& name) {
  Entry e;
  if (!c.FindExact(format::TableNameKey(name), &e)) return 0;
  std::string n;
  std::uint32_t number = 0;
  if (format::InternalCode code = format::ParseTableName(e, &n, &number); !format::Ok(code)) Corrupt(code);
  return number;
}

// Looks at the first entry after the bare table-name kind byte; it answers true if that entry is
// still a table name, that is, if any name is left.
bool AnyTableName(read::FileContext& c) {
  Entry e;
  const Bytes after{format::kKindTableName};
  return c.FindNext(after, &e) && !e.key().empty() && e.key()[0] == format::kKindTableName;
}

struct Target {
  std::string path;   // completed
  std::string table;
};

Target TargetOf(const std::string& full) {
  const read::TableName split = read::SplitTableName(full);
  return Target{read::CompleteFileName(split.file), split.table};
}

int AcquireFile(const TableState& t, const std::string& path, bool create, std::shared_ptr<read::PhysicalFile>* out) {
  if (create) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // With create, the file is made if missing. ENOENT here means the folder is missing, answered
    // as kErrPathNotFound.
    if (fd < 0) return errno == ENOENT ? read::kErrPathNotFound : read::kErrAccessDenied;
    ::close(fd);
  }
  return read::AcquirePhysicalFile(path, read::kAccessReadWrite | read::kDenyNone,
                                   (t.desc.attributes & read::kAttrPerThread) != 0, t.owner, *t.side, out);
}

// The body's answer when the file is to be deleted (its changes are dropped).
constexpr int kDeleteFile = -1;

}  // namespace

int CreateTable(TableState& t, FileObject& file) {
  // CREATE needs the create permission on the file object.
  if (!file.create) return read::kErrNoCreate;
  const Target target = TargetOf(t.full_name);
  if (target.path.empty()) return read::kErrBadFileName;
  // What OPEN would refuse to read back is not written in the first place.
  if (!format::Ok(format::CheckDefinition(t.def))) {
    // The definition is checked before anything is written, and a bad one is reported as a SIZE
    // error.
    read::ReportDeclarationError({format::DefinitionItem::kFile, 0, "SIZE", 0, {}}, &file.errors);
    return read::kErrBadDeclaration;
  }
  std::shared_ptr<read::PhysicalFile> physical;
  if (int r = AcquireFile(t, target.path, true, &physical); r != read::kOk) return r;
  read::FileContext& c = *physical->context;
  int r = read::kOk;
  try {
    r = WriteFile(c, [&]() -> int {
      // A table of the same name in this file is replaced; other tables in the file are kept.
      if (const std::uint32_t old = FindTable(c, target.table); old != 0) {
        Remove(c, format::TableNameKey(target.table));
        DeleteTableEntries(c, old);
      }
      std::uint32_t number = 0;
      if (format::InternalCode code = format::IssueNumber(&c.mutable_header(), &number); !format::Ok(code))
        Corrupt(code);
      Entry name;
      if (format::InternalCode code = format::MakeTableNameEntry(target.table, number, &name); !format::Ok(code))
        Corrupt(code);
      Insert(c, name);
      WriteDefinitionAndCounters(c, number, t.def);
      // A new table takes the default collation, and the OEM flag from its attributes.
      WriteLocale(c, number, (t.desc.attributes & read::kAttrOem) != 0, format::DefaultCollation());
      return read::kOk;
    });
  } catch (...) {
    read::ReleasePhysicalFile(&physical);
    throw;
  }
  read::ReleasePhysicalFile(&physical);
  return r;
}

int EmptyTable(TableState& t, FileObject& file) {
  if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
  // The order of checks decides the error: not open, then no write access in the low two mode
  // bits, then neither exclusive nor locked, then inside a transaction.
  if ((t.access_mode & 3) == 0) return read::kErrAccessDenied;
  if ((file.state_flags & (read::kStateExclusive | read::kStateLocked)) == 0) return read::kErrExclusive;
  if (file.state_flags & read::kStateTransaction) return read::kErrInTransaction;
  // Entries are deleted and rewritten under the same table number; the name entry stays.
  const int r = RunWrite(t, file, [&]() -> int {
    DeleteTableEntries(*t.file, t.table_number);
    WriteDefinitionAndCounters(*t.file, t.table_number, t.def);
    // A fresh locale entry keeps the collation the keys are written with:
    // without one, a later open would take the default collation.
    WriteLocale(*t.file, t.table_number, t.oem, t.collation);
    return read::kOk;
  });
  // Positions are reset whatever RunWrite answered.
  t.current_record = 0;
  t.has_search = false;
  t.data_cursor.Reset();
  t.memo_cursor.Reset();
  for (read::Cursor& k : t.key_cursors) k.Reset();
  file.state_flags &= ~(read::kStateCurrent | read::kStatePositioned | read::kStatePositionedToo);
  return r;
}

int RemoveTable(TableState& t, FileObject&) {
  const Target target = TargetOf(t.full_name);
  if (target.path.empty()) return read::kErrBadFileName;
  std::shared_ptr<read::PhysicalFile> physical;
  if (int r = AcquireFile(t, target.path, false, &physical); r != read::kOk) return r;
  read::FileContext& c = *physical->context;
  bool last = false;
  int r = read::kOk;
  try {
    r = WriteFile(c, [&]() -> int {
      const std::uint32_t number = FindTable(c, target.table);
      if (number == 0) return read::kErrFileNotFound;
      Remove(c, format::TableNameKey(target.table));
      // Worked out after this table's name has gone, so it is true only when no other table is
      // left in the file.
      last = !AnyTableName(c);
      // Nothing of the file is kept: delete it instead, unless another
      // process has it open (it may be adding a table of its own, which
      // must not go with a deleted file); the file then stays without tables.
      if (last && !physical->share.OthersHaveItOpen()) return kDeleteFile;
      DeleteTableEntries(c, number);
      return read::kOk;
    });
  } catch (...) {
    read::ReleasePhysicalFile(&physical);
    throw;
  }
  read::ReleasePhysicalFile(&physical);
  if (r == kDeleteFile) {
    // A file already gone answers kErrFileNotFound; any other unlink failure answers
    // kErrAccessDenied.
    if (::unlink(target.path.c_str()) != 0) return errno == ENOENT ? read::kErrFileNotFound : read::kErrAccessDenied;
    return read::kOk;
  }
  return r;
}

// Only sets the stream flag; nothing is written here.
int StreamTable(TableState& t, FileObject& file) {
  if (!t.IsOpen()) return read::kErrNotOpen;
  file.state_flags |= read::kStateStream;
  return read::kOk;
}

// The flag is cleared before the flush.
int FlushStream(TableState& t, FileObject& file) {
  if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
  file.state_flags &= ~read::kStateStream;
  return FlushTable(t, file);
}

}  // namespace engine::write
