#include "engine/write/key_build.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>

#include "engine/format/entry_kinds.h"
#include "engine/format/key_encoding.h"
#include "engine/format/oem.h"
#include "engine/format/block_map.h"
#include <unistd.h>
#include "engine/read/codes.h"
#include "engine/read/physical_files.h"
#include "engine/read/table_names.h"
#include "engine/read/table_open.h"
#include "engine/write/commit.h"
#include "engine/write/deferred_build.h"
#include "engine/write/external_sort.h"
#include "engine/write/key_maintenance.h"
#include "engine/write/memory_index.h"
#include "engine/write/record_operation.h"
#include "engine/write/table_ops.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {

using format::ByteView;
using format::Bytes;
using format::Entry;
using read::FileObject;
using read::TableState;

namespace {

std::uint32_t RecordOf(const Entry& e) {
  std::uint32_t r = 0;
  if (format::InternalCode c = format::KeyEntryRecord(e, &r); !format::Ok(c)) Corrupt(c);
  return r;
}

bool StartsWith(ByteView key, const Bytes& prefix) {
  return key.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), key.begin());
}

// Removes the key's entries of records at or above `start`; the count of
// those that stay.
std::uint32_t TrimKey(read::FileContext& c, std::uint32_t table, std::uint8_t k, std::uint32_t start) {
  const Bytes prefix = format::TablePrefix(table, k);
  Bytes after = prefix;
  Entry e;
  std::uint32_t kept = 0;
  while (c.FindNext(after, &e) && StartsWith(e.key(), prefix)) {
    after.assign(e.key().begin(), e.key().end());
    if (RecordOf(e) >= start) Remove(c, after);
    else ++kept;
  }
  return kept;
}

// The key entry of a sorted item, built in place (the layout of
// format::MakeKeyEntry: T k value [RecNo when duplicates] | [RecNo otherwise]).
void KeyEntryOfItem(std::uint32_t table, std::uint8_t k, ByteView value, bool duplicates, std::uint32_t r,
                    Entry* out) {
  const std::size_t key_length = format::kTablePrefix + value.size() + (duplicates ? 4 : 0);
  if (format::kTablePrefix + value.size() + 4 > format::kMaxEntryLength) Corrupt(format::InternalCode::kEntryTooLong);
  std::uint8_t* bytes = out->bytes.ResizeForOverwrite(duplicates ? key_length : key_length + 4);
  format::StoreU32Be(bytes, table);
  bytes[4] = k;
  std::copy(value.begin(), value.end(), bytes + format::kTablePrefix);
  format::StoreU32Be(bytes + format::kTablePrefix + value.size(), r);
  out->key_length = static_cast<std::uint16_t>(key_length);
  out->child = 0;
}

std::size_t SortMemory(const BuildOptions& options) {
  return options.sort_memory != 0 ? options.sort_memory : kSortMemoryLimit;
}

int Percent(int position, int keys, std::uint64_t done, std::uint64_t to_index) {
  double p = std::round((position - 1) * 100.0 / keys);
  if (done > 0 && keys <= 100 && to_index > 0) p += std::round(100.0 * done / (static_cast<double>(to_index) * keys));
  return static_cast<int>(p);
}

}  // namespace

int SortFailed(read::FileContext& file, int error) {
  WriteStateOf(file).failure = "Writing the temporary file of the key build failed (" +
                               std::error_code(error, std::generic_category()).message() +
                               "); the key is not complete";
  return error;
}

int SortItemsOfKeys(TableState& t, FileObject& file, const std::vector<KeyFeed>& feeds, const BuildOptions& options,
                    const std::function<int(std::uint64_t done)>& percent) {
  read::FileContext& c = *t.file;
  // One scan from the lowest start; each key takes the records from its own.
  std::uint32_t start = 0;
  std::size_t widest = 0;
  for (const KeyFeed& f : feeds) {
    if (f.start != 0 && (start == 0 || f.start < start)) start = f.start;
    widest = std::max<std::size_t>(widest, f.spec->ValueSize());
  }
  Bytes item(widest + 4);
  Bytes value;
  const Bytes data_prefix = format::TablePrefix(t.table_number, format::kKindData);
  Bytes after = data_prefix;
  if (start > 1) {
    after = format::DataKey(t.table_number, start);
    after.pop_back();  // just below record `start`: FindNext then finds it first
  }
  Entry e;
  std::uint64_t done = 0;
  const std::uint32_t mask = static_cast<std::uint32_t>(256 * (options.progress ? options.progress->granularity : 1) - 129);
  while (c.FindNext(after, &e, &t.data_cursor) && StartsWith(e.key(), data_prefix)) {
    after.assign(e.key().begin(), e.key().end());
    std::uint32_t r = 0;
    if (format::InternalCode code = format::DataEntryRecord(e, &r); !format::Ok(code)) Corrupt(code);
    file.record.assign(e.data().begin(), e.data().end());
    if (file.record.size() != t.desc.record_length)
      throw format::CorruptionError(static_cast<format::InternalCode>(read::kCodeRecordSize));
    if (t.oem) format::ConvertRecordStrings(t.def, format::OemDirection::kToAnsi, file.record.data(), file.record.size());
    ++done;
    const bool refused = options.filter && options.filter(file.record) == 1;
    for (const KeyFeed& f : feeds) {
      if (refused || r < f.start) continue;
      if ((f.key->attributes & format::KeyDef::kOptional) && format::IsBlankKey(*f.spec, file.record)) continue;
      value.clear();
      if (format::InternalCode code = format::EncodeKeyValue(*f.spec, file.record, t.collation, t.oem, &value);
          !format::Ok(code))
        Corrupt(code);
      std::copy(value.begin(), value.end(), item.begin());
      format::StoreU32Be(item.data() + value.size(), r);
      if (!f.sort->Put(item.data())) return SortFailed(c, f.sort->error());
    }
    if (options.progress && options.progress->report && ((0u - static_cast<std::uint32_t>(done)) & mask) == 0) {
      if (options.progress->report(percent(done))) return read::kErrBuildCancelled;
    }
  }
  return read::kOk;
}

int SortKeyItems(TableState& t, FileObject& file, const read::KeyDesc& key, const format::KeySpec& spec,
                 std::uint32_t start, const BuildOptions& options,
                 const std::function<int(std::uint64_t done)>& percent, ExternalSort* sort) {
  return SortItemsOfKeys(t, file, {KeyFeed{&key, &spec, start == 0 ? 1 : start, sort}}, options, percent);
}

int BuildOneKey(TableState& t, FileObject& file, std::size_t k, int position, int keys, const BuildOptions& options,
                ExternalSort* sorted) {
  read::FileContext& c = *t.file;
  const read::KeyDesc& key = t.desc.keys[k];
  const auto which = static_cast<std::uint8_t>(k);
  const bool full = (t.op_flags & read::kFlagFullBuild) != 0;
  format::CounterValue counter;
  ReadCounter(c, t.table_number, which, &counter);
  const std::uint32_t start = full ? 1 : counter.lowest_unindexed;
  if (start == 0) return read::kOk;  // complete

  const bool index = (key.attributes & format::KeyDef::kIndex) != 0;
  const std::uint32_t kept = index || full ? TrimKey(c, t.table_number, which, start) : counter.count;
  format::CounterValue records;
  ReadCounter(c, t.table_number, format::kKindData, &records);
  const std::uint64_t to_index = records.count > kept ? records.count - kept : 0;

  const format::KeySpec& spec = t.key_specs[k];
  const std::size_t value_size = spec.ValueSize();
  std::unique_ptr<ExternalSort> own;
  if (sorted == nullptr) {
    own = std::make_unique<ExternalSort>(value_size + 4, SortMemory(options));
    if (int result = SortKeyItems(t, file, key, spec, start, options,
                                  [&](std::uint64_t done) { return Percent(position, keys, done, to_index); },
                                  own.get());
        result != read::kOk)
      return result;
    sorted = own.get();
  }
  ExternalSort& sort = *sorted;
  if (!sort.Finish()) return SortFailed(c, sort.error());

  std::uint32_t inserted = 0;
  std::uint32_t duplicate = 0;
  read::Cursor& cursor = t.key_cursors[k];
  cursor.Reset();
  Entry existing;
  FileWriteState& s = WriteStateOf(c);
  // The last flush of each commit below runs while the next entries go in;
  // the commit's writer range is given back when that flush is over, and
  // none is left running when this build ends.
  struct OverlapEnds {
    read::FileContext& c;
    FileWriteState& s;
    ~OverlapEnds() {
      s.overlap_last_flush = false;
      EndOverlappedFlush(c);
    }
  } overlap_ends{c, s};
  // Items come in key order: they are taken in runs of distinct key parts
  // (an item whose key part equals the one before it duplicates it), and a
  // run goes into the cursor's leaf in one step as far as it fits before the
  // leaf's next entry; the others go one by one, each next to the previous.
  constexpr std::size_t kRunLength = 64;
  std::vector<Entry> run;
  run.reserve(kRunLength);
  const std::uint8_t* next = sort.Take();
  while (next != nullptr) {
    run.clear();
    while (next != nullptr && run.size() < kRunLength) {
      const std::uint32_t r = format::LoadU32Be(next + value_size);
      Entry entry;
      KeyEntryOfItem(t.table_number, which, ByteView(next, value_size), key.AllowsDuplicates(), r, &entry);
      next = sort.Take();
      if (!run.empty() && format::CompareKeys(run.back().key(), entry.key()) == 0) {
        duplicate = LowerMarker(duplicate, r);
        continue;
      }
      run.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < run.size();) {
      if (const std::size_t m = InsertRunAtCursor(c, cursor, run, i); m > 0) {
        // Into a leaf that was dirty already: the dirty page count is as it was.
        i += m;
        inserted += static_cast<std::uint32_t>(m);
        continue;
      }
      Entry& entry = run[i++];
      if (!TakeIfAbsent(c, cursor, entry)) {
        const std::uint32_t r = RecordOf(entry);
        if (c.FindExact(entry.key(), &existing) && RecordOf(existing) != r) duplicate = LowerMarker(duplicate, r);
        continue;
      }
      ++inserted;
      if (c.cache().dirty_count() >= kBuildCommitPages && !s.in_transaction) {
        // Other processes see the key grow; it stays incomplete meanwhile.
        WriteCounter(c, t.table_number, which, format::CounterValue{kept + inserted, start});
        s.overlap_last_flush = true;
        const int err = CommitFile(c);
        s.overlap_last_flush = false;
        if (err != read::kOk) return err;
      }
    }
  }
  if (const int e = sort.error(); e != 0) {
    // Items were lost with the run that could not be read back: what went
    // in stays, and the key stays incomplete from where this build began.
    WriteCounter(c, t.table_number, which, format::CounterValue{kept + inserted, start});
    return SortFailed(c, e);
  }
  WriteCounter(c, t.table_number, which, format::CounterValue{kept + inserted, duplicate});
  return duplicate != 0 ? read::kErrDuplicateKey : read::kOk;
}

int ParseComponentText(const std::string& text, const read::Descriptors& desc,
                       std::vector<read::KeyComponentDesc>* out, const format::CollationBlock& collation) {
  // A blank before the comma is part of the name, which then names no field.
  auto same_name = [&](const std::string& field_name, const std::string& name) {
    return format::SameNameNoCase(collation, field_name, name);
  };
  out->clear();
  if (text.empty()) return read::kErrBadIndexString;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    std::string element = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::size_t p = 0;
    while (p < element.size() && element[p] == ' ') ++p;
    std::uint8_t direction = 0;
    if (p < element.size() && (element[p] == '+' || element[p] == '-')) direction = element[p++] == '-' ? 1 : 0;
    // The name ends exactly at the comma or the end: a blank before the
    // comma makes it name no field.
    const std::string name = element.substr(p);
    bool found = false;
    for (const read::FieldDesc& f : desc.fields) {
      if (same_name(f.name, name) || same_name(f.label, name)) {
        out->push_back(read::KeyComponentDesc{f.ordinal, direction});
        found = true;
        break;
      }
    }
    if (!found || name.empty()) return read::kErrBadIndexString;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return read::kOk;
}

namespace {

// The definition with key k's components replaced, and the key's spec: 76
// when the components are too long together or not usable in a key.
int ComponentsFit(const TableState& t, std::size_t k, const std::vector<read::KeyComponentDesc>& components,
                  format::TableDefinition* def, format::KeySpec* spec) {
  *def = t.def;
  def->keys[k].components.clear();
  std::uint64_t total = 0;
  for (const read::KeyComponentDesc& c : components) {
    if (t.desc.fields[c.field].element_count >= 2) return read::kErrBadIndexString;
    def->keys[k].components.push_back(
        format::KeyComponentDef{static_cast<std::uint16_t>(c.field), static_cast<std::uint16_t>(c.direction)});
    total += t.desc.fields[c.field].size;
  }
  if (total > format::kMaxKeyValueSize) return read::kErrBadIndexString;
  if (!format::Ok(format::KeySpecFromDefinition(*def, k, spec))) return read::kErrBadIndexString;
  return read::kOk;
}

// Gives stored key k new components. In one commit the key loses every
// entry, its counter says empty and incomplete from record 1, and the
// stored definition names the new components, so the file is sound whatever
// becomes of the build that follows (a key incomplete from some record is
// read as far as it goes). Then the table state and the platform's key
// declaration take the new components, so a later open of the same
// declaration agrees with the file.
int ChangeStoredComponents(TableState& t, FileObject& file, std::size_t k,
                           const std::vector<read::KeyComponentDesc>& components, const format::TableDefinition& def,
                           const format::KeySpec& spec) {
  read::FileContext& c = *t.file;
  const auto which = static_cast<std::uint8_t>(k);
  TrimKey(c, t.table_number, which, 1);
  RewriteDefinition(c, t.table_number, def);
  WriteCounter(c, t.table_number, which, format::CounterValue{0, 1});
  if (int e = CommitNow(t); e != read::kOk) {
    DiscardChanges(c);
    return e;
  }
  t.def = def;
  t.desc.keys[k].components = components;
  t.key_specs[k] = spec;
  t.key_cursors[k].Reset();
  if (k < file.keys.size()) {
    std::vector<int>& declared = file.keys[k].components;
    declared.clear();
    for (const read::KeyComponentDesc& d : components) {
      const int n = static_cast<int>(d.field) + 1;
      declared.push_back(d.direction != 0 ? -n : n);
    }
  }
  return read::kOk;
}

// Runs `build` on the table, opening a closed table read/write deny-write
// for it and closing it again (keeping the first error).
template <class F>
int WithTableForBuild(TableState& t, FileObject& file, bool need_exclusive, F build) {
  const bool was_open = t.IsOpen();
  if (!was_open) {
    const int r = read::OpenTable(t, file, read::kAccessReadWrite | read::kDenyWrite);
    if (r != read::kOk) return r;
    t.access_mode = read::kAccessReadWrite | read::kDenyWrite;
  } else {
    if ((t.access_mode & 3) != read::kAccessReadWrite) return read::kErrAccessDenied;
    if (need_exclusive && (file.state_flags & (read::kStateExclusive | read::kStateLocked)) == 0)
      return read::kErrExclusive;
    if (file.state_flags & read::kStateTransaction) return read::kErrInTransaction;
  }
  int r = read::kOk;
  try {
    r = RunWrite(t, file, [&]() -> int { return build(); });
  } catch (...) {
    if (!was_open) read::CloseTable(t, file);
    throw;
  }
  if (!was_open) {
    // Closing writes the build: its commit error is the build's result.
    const int closed = read::CloseTable(t, file);
    if (r == read::kOk) r = closed;
  }
  return r;
}

}  // namespace

int BuildFile(TableState& t, FileObject& file, bool pack, const BuildOptions& options) {
  if (int deferred = 0; DeferBuildIfMarked(t, file, BuildRequest{pack ? read::kOpPack : read::kOpBuildFile}, &deferred))
    return deferred;
  int r = WithTableForBuild(t, file, true, [&]() -> int {
    if (t.op_flags & read::kFlagFullBuild) {
      t.collation = format::DefaultCollation();
      WriteLocale(*t.file, t.table_number, t.oem, t.collation);
    }
    int keys = 0;
    for (const read::KeyDesc& key : t.desc.keys)
      if (!(key.attributes & format::KeyDef::kIndex)) ++keys;
    // Without a progress window or a filter, one scan of the data records
    // feeds the sorts of all keys to build (each from its own start); the
    // keys are then built one after the other as before. With a progress
    // window each key reads the records itself, so that its reports and
    // cancel points stay those of its own scan.
    std::vector<std::unique_ptr<ExternalSort>> sorts(t.desc.keys.size());
    if (options.progress == nullptr && !options.filter) {
      std::vector<KeyFeed> feeds;
      for (std::size_t k = 0; k < t.desc.keys.size(); ++k) {
        const read::KeyDesc& key = t.desc.keys[k];
        if (key.attributes & format::KeyDef::kIndex) continue;
        format::CounterValue counter;
        ReadCounter(*t.file, t.table_number, static_cast<std::uint8_t>(k), &counter);
        const std::uint32_t start = (t.op_flags & read::kFlagFullBuild) ? 1 : counter.lowest_unindexed;
        if (start == 0) continue;  // complete: nothing to read for it
        sorts[k] = std::make_unique<ExternalSort>(t.key_specs[k].ValueSize() + 4, SortMemory(options));
        feeds.push_back(KeyFeed{&key, &t.key_specs[k], start, sorts[k].get()});
      }
      if (feeds.size() > 1) {
        if (int e = SortItemsOfKeys(t, file, feeds, options, [](std::uint64_t) { return 0; }); e != read::kOk)
          return e;
      } else {
        for (auto& sort : sorts) sort.reset();
      }
    }
    for (std::size_t k = 0; k < t.desc.keys.size(); ++k) {
      if (t.desc.keys[k].attributes & format::KeyDef::kIndex) continue;
      const int e = BuildOneKey(t, file, k, static_cast<int>(k) + 1, keys, options, sorts[k].get());
      sorts[k].reset();  // its temporary file goes at once
      if (e != read::kOk) return e;
    }
    return read::kOk;
  });
  if (pack && r == read::kOk && t.IsOpen() && t.file != nullptr) r = CommitNow(t);
  if (pack && r == read::kOk && t.IsOpen() && t.file != nullptr) {
    // Cut only what the commit left behind the logical end.
    const std::uint64_t end = format::FileEnd(t.file->header());
    if (!t.file->header().JournalPending() && t.file->FileSize() > end)
      (void)::ftruncate(t.file->fd(), static_cast<off_t>(end));
  }
  if (!pack) t.op_flags &= ~read::kFlagFullBuild;
  return r;
}

int BuildKey(TableState& t, FileObject& file, int k, const BuildOptions& options) {
  if (int deferred = 0; DeferBuildIfMarked(t, file, BuildRequest{read::kOpBuildKey, k}, &deferred)) return deferred;
  if (k < 0 || static_cast<std::size_t>(k) >= t.desc.keys.size()) return read::kErrBadIndexString;
  const int r = WithTableForBuild(t, file, true, [&]() -> int {
    return BuildOneKey(t, file, static_cast<std::size_t>(k), 1, 1, options);
  });
  t.op_flags &= ~read::kFlagFullBuild;
  return r;
}

int BuildDyn(TableState& t, FileObject& file, int k, const std::string& components, const std::string* filter_text,
             const BuildOptions& options) {
  BuildRequest request{filter_text != nullptr ? read::kOpBuildDynFilter : read::kOpBuildDyn, k, components};
  if (filter_text != nullptr) request.filter = *filter_text;
  if (int deferred = 0; DeferBuildIfMarked(t, file, request, &deferred)) return deferred;
  if (!t.IsOpen()) return read::kErrNotOpen;
  if (file.state_flags & read::kStateTransaction) return read::kErrInTransaction;
  if (k < 0 || static_cast<std::size_t>(k) >= t.desc.keys.size()) return read::kErrBadIndexString;
  std::vector<read::KeyComponentDesc> parsed;
  if (int r = ParseComponentText(components, t.desc, &parsed, t.collation); r != read::kOk) return r;
  BuildOptions with_filter = options;
  if (filter_text != nullptr && !filter_text->empty()) {
    std::string message;
    if (int r = CompileRecordFilter(*filter_text, t.desc, &with_filter.filter, &message); r != read::kOk) {
      file.errors.file_error_message = message;
      return r;
    }
  }
  if (t.desc.keys[k].WithoutComponents()) {
    // Its entries live in memory only; the table file is just read.
    if ((t.access_mode & 3) != read::kAccessReadWrite) return read::kErrAccessDenied;
    t.op_flags &= ~read::kFlagFullBuild;
    return BuildMemoryIndex(t, file, static_cast<std::size_t>(k), parsed, with_filter);
  }
  const bool changed =
      parsed.size() != t.desc.keys[k].components.size() ||
      !std::equal(parsed.begin(), parsed.end(), t.desc.keys[k].components.begin(),
                  [](const read::KeyComponentDesc& a, const read::KeyComponentDesc& b) {
                    return a.field == b.field && a.direction == b.direction;
                  });
  format::TableDefinition changed_def;
  format::KeySpec changed_spec;
  if (changed) {
    if (int r = ComponentsFit(t, static_cast<std::size_t>(k), parsed, &changed_def, &changed_spec); r != read::kOk)
      return r;
    if ((t.access_mode & 3) != read::kAccessReadWrite) return read::kErrAccessDenied;
    // Another table state of this process on the same file could be
    // maintaining the key by its old components.
    if (t.physical && t.physical->uses > 1) return read::kErrExclusive;
  }
  // The key's values are built anew: every entry is rebuilt.
  t.op_flags |= read::kFlagFullBuild;
  // New components of a stored key change the table's stored definition,
  // which every other user of the table maintains the key by: that needs the
  // table to itself.
  const int r = WithTableForBuild(t, file, changed, [&]() -> int {
    if (changed) {
      if (int e = ChangeStoredComponents(t, file, static_cast<std::size_t>(k), parsed, changed_def, changed_spec);
          e != read::kOk)
        return e;
    }
    return BuildOneKey(t, file, static_cast<std::size_t>(k), 1, 1, with_filter);
  });
  t.op_flags &= ~read::kFlagFullBuild;
  return r;
}

}  // namespace engine::write
