#include "engine/read/table_open.h"
#include "engine/read/memory_keys.h"

#include <unistd.h>

#include <exception>

#include "engine/format/block_map.h"
#include "engine/format/definition_stream.h"
#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/read/memos.h"
#include "engine/read/physical_files.h"
#include "engine/read/reading.h"
#include "engine/read/table_names.h"

namespace engine::read {
namespace {

using format::Bytes;
using format::Entry;

bool StartsWithNoCase(const std::string& s, std::size_t at, const std::string& word) {
  if (s.size() < at + word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
  return true;
}

// The stored definition stream: chunks (T, 0xFA, n) in order; a missing
// chunk reads as 512 zero bytes.
Bytes ReadDefinitionStream(TableState& t) {
  format::DefinitionAssembler assembler;
  Bytes after = format::TablePrefix(t.table_number, format::kKindDefinition);
  Entry e;
  while (t.file->FindNext(after, &e) && InFamily(e, t.table_number, format::kKindDefinition)) {
    std::uint16_t chunk = 0;
    if (format::InternalCode c = format::ParseDefinitionChunk(e, &chunk); !format::Ok(c))
      throw format::CorruptionError(c);
    if (format::InternalCode c = assembler.Add(chunk, e.data()); !format::Ok(c))
      throw format::CorruptionError(c);
    after.assign(e.key().begin(), e.key().end());
  }
  return assembler.stream();
}

int AdoptDefinition(TableState& t, FileObject& file) {
  const Bytes stream = ReadDefinitionStream(t);
  // Verify mode when the declaration has a record or memos; else read mode.
  if (t.desc.record_length != 0 || !t.desc.memos.empty()) {
    format::DefinitionMismatch mismatch;
    const format::TableDefinition mine = ToDefinition(t.desc);
    if (format::InternalCode c = format::VerifyDefinition(stream, mine, !t.decimal_check_off, &mismatch);
        !format::Ok(c))
      throw format::CorruptionError(c);
    if (!mismatch.matched()) {
      DeclarationError e{mismatch.item, mismatch.code, mismatch.word, mismatch.ordinal, mismatch.message};
      ReportDeclarationError(e, &file.errors);
      return kErrBadDeclaration;
    }
    if (format::CheckDefinition(mine) != format::InternalCode::kOk) {
      ReportDeclarationError({format::DefinitionItem::kFile, 0, "SIZE", 0, {}}, &file.errors);
      return kErrBadDeclaration;
    }
    t.def = mine;
    t.read_mode = false;
  } else {
    format::TableDefinition stored;
    if (format::InternalCode c = format::ReadDefinition(stream, &stored); !format::Ok(c))
      throw format::CorruptionError(c);
    t.desc = FromDefinition(stored, t.desc.attributes);
    t.def = stored;
    t.read_mode = true;
  }
  t.key_specs.assign(t.def.keys.size(), {});
  for (std::size_t k = 0; k < t.def.keys.size(); ++k)
    if (format::InternalCode c = format::KeySpecFromDefinition(t.def, k, &t.key_specs[k]); !format::Ok(c))
      throw format::CorruptionError(c);
  return kOk;
}

}  // namespace

void TakeNamesFromFileObject(TableState& t, const FileObject& file) {
  if (!t.name_set) t.full_name = file.declared_name;
  if (!t.owner_set) t.owner = file.owner;
  if (!t.options_set) t.options = file.driver_string;
}

void ApplyDriverOptions(TableState& t, const std::string& options) {
  std::size_t at = options.find('/');
  while (at != std::string::npos) {
    const std::size_t next = options.find('/', at + 1);
    const std::string sw = options.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (StartsWithNoCase(sw, 0, "DECIMALCHECK")) {
      std::size_t p = 12;
      while (p < sw.size() && sw[p] == ' ') ++p;
      if (p < sw.size() && sw[p] == '=') {
        ++p;
        while (p < sw.size() && sw[p] == ' ') ++p;
        t.decimal_check_off = StartsWithNoCase(sw, p, "OFF");
      }
    }
    at = next;
  }
}

int CreateTableState(FileObject& file, const WriteSide& side) {
  auto t = std::make_shared<TableState>();
  t->side = &side;
  DeclarationError error;
  const int r = BuildDescriptors(file, &t->desc, &error);
  if (r == kErrBadDeclaration) ReportDeclarationError(error, &file.errors);
  if (r != kOk) return r;
  t->oem = file.oem;
  t->def = ToDefinition(t->desc);
  file.state = std::move(t);
  file.declaration_changed = false;
  return kOk;
}

std::vector<std::string> ListTableNames(FileContext& file) {
  std::vector<std::string> names;
  Bytes after{format::kKindTableName};
  Entry e;
  while (file.FindNext(after, &e) && !e.key().empty() && e.key()[0] == format::kKindTableName) {
    names.emplace_back(e.key().begin() + 1, e.key().end());
    after.assign(e.key().begin(), e.key().end());
  }
  return names;
}

int OpenTable(TableState& t, FileObject& file, int mode) {
  const TableName split = SplitTableName(t.full_name);
  if (split.file.empty()) return kErrBadFileName;
  if ((mode & 3) == kAccessWriteOnly) return kErrAccessDenied;
  t.side->ApplyDriverOptions(t, t.options);
  if (t.read_mode) {
    // The descriptors of an earlier open came from the file: start again
    // from the declaration.
    DeclarationError error;
    if (int r = BuildDescriptors(file, &t.desc, &error); r != kOk) {
      if (r == kErrBadDeclaration) ReportDeclarationError(error, &file.errors);
      return r;
    }
    t.read_mode = false;
  }
  t.file_name = CompleteFileName(split.file);
  t.table_name = split.table;
  int r = AcquirePhysicalFile(t.file_name, mode, (t.desc.attributes & kAttrPerThread) != 0, t.owner, *t.side,
                              &t.physical);
  if (r != kOk) return r;
  t.file = t.physical->context.get();
  t.access_mode = mode;
  try {
    r = t.file->ValidateHeader();
    if (r == kOk) {
      Entry name_entry;
      std::string name;
      if (!t.file->FindExact(format::TableNameKey(t.table_name), &name_entry)) {
        r = kErrFileNotFound;
      } else if (format::InternalCode c = format::ParseTableName(name_entry, &name, &t.table_number); !format::Ok(c)) {
        throw format::CorruptionError(c);
      }
    }
    if (r == kOk) r = AdoptDefinition(t, file);
    if (r == kOk) {
      file.record.assign(t.desc.record_length, 0);
      t.last_read.assign(t.desc.record_length, 0);
      t.key_cursors.assign(t.desc.keys.size(), Cursor{});
      AllocateMemoStates(t);
      Entry locale;
      if (t.file->FindExact(format::LocaleKey(t.table_number), &locale)) {
        format::LocaleValue v;
        if (format::InternalCode c = format::ParseLocale(locale, &v); !format::Ok(c)) throw format::CorruptionError(c);
        t.collation = format::CollationBlock(v.collation);
        t.oem = v.oem;
      } else {
        t.collation = format::DefaultCollation();
        t.oem = (t.desc.attributes & kAttrOem) != 0;
      }
    }
  } catch (...) {
    t.file->EndOperation();
    t.file = nullptr;
    ReleasePhysicalFile(&t.physical);
    throw;
  }
  if (r != kOk) {
    t.file->EndOperation();
    t.file = nullptr;
    ReleasePhysicalFile(&t.physical);
    return r;
  }
  t.full_name = FullTableName(t.file_name, t.table_name);
  file.name = t.full_name;
  // FULLBUILD, set by the driver string's switches above or by SEND before
  // the open, belongs to the table state and outlives the open.
  t.op_flags = kFlagOpen | (t.op_flags & kFlagFullBuild);
  t.has_search = false;
  t.current_record = 0;
  t.held_record = 0;
  t.corruption = 0;
  return kOk;
}

int CommitBeforeClose(TableState& t) {
  if (t.file == nullptr || t.corruption != 0) return kOk;
  return t.side->CommitBeforeClose(t);
}

int CloseTable(TableState& t, FileObject& file) {
  int result = kOk;
  // Damage met on the way (the final commit, the cut) still closes the
  // table: everything is released, then the failure goes to the entry.
  std::exception_ptr failure;
  if (t.file != nullptr) {
    try {
      ReleaseHeld(t);
      if (t.corruption != 0) {
        t.file->locks().ReleaseAll();
      } else if ((result = CommitBeforeClose(t)) != kOk) {
        // The changes could not be written: the file is left as it was on
        // disk, uncut, and the error goes to the caller.
      } else if (t.physical && t.physical->uses == 1 && t.file->writable() &&
                 t.file->share_class() != ShareClass::kFullyShared) {
        // Cut what lies past the logical end (journal leftovers) only when no
        // other process can be writing a journal there right now (the open
        // denies writing to others) and no journal is pending: cutting a live
        // journal would lose its commit.
        t.file->EndOperation();
        if (t.file->ValidateHeader() == kOk && !t.file->header().JournalPending() &&
            t.file->header().HasRoot()) {
          const std::uint64_t end = format::FileEnd(t.file->header());
          if (t.file->FileSize() > end) (void)::ftruncate(t.file->fd(), static_cast<off_t>(end));
        }
      }
    } catch (...) {
      failure = std::current_exception();
      t.file->locks().ReleaseAll();
    }
    t.file->EndOperation();
  }
  t.file = nullptr;
  ReleasePhysicalFile(&t.physical);
  DropMemoryKeys(t);
  t.has_search = false;
  t.current_record = 0;
  t.key_cursors.clear();
  t.data_cursor.Reset();
  t.counter_cursor.Reset();
  t.memo_cursor.Reset();
  t.memos.clear();
  t.op_flags &= kFlagFullBuild;  // only a build clears FULLBUILD
  t.corruption = 0;
  // A closed table reports the platform's declared name again.
  if (!t.name_set) t.full_name = file.declared_name;
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace engine::read
