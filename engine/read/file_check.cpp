/*
 * Checks a table file opened read-only and shared with everyone. After validating the header,
 * Checker walks the tree from the root page. It checks that each page is reached once, that levels
 * step down by one, that index entries equal their child's first key, and that all leaf keys rise
 * strictly in order. During the walk it tallies entries per table by kind. Each table is then
 * checked against its stored definition: counters against tallies, data records against key
 * entries in both directions, and memo chunks against records. Problems are gathered as text, with
 * at most 1000 kept. ReadFileInfo uses the same open to list the header and table names.
 */
#include <sys/stat.h>
#include "engine/read/file_check.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

#include "engine/format/block_map.h"
#include "engine/format/definition_stream.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/key_encoding.h"
#include "engine/format/oem.h"
#include "engine/read/codes.h"
#include "engine/read/file_context.h"
#include "engine/read/share_modes.h"

namespace engine::read {
namespace {

using format::Bytes;
using format::ByteView;
using format::Entry;

// Shows at most the first 24 bytes as lowercase hex; a 30-byte key gives 48 digits followed by
// "...".
std::string Hex(ByteView key) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < key.size() && i < 24; ++i) {
    out += digits[key[i] >> 4];
    out += digits[key[i] & 15];
  }
  if (key.size() > 24) out += "...";
  return out;
}

// Tallies for one table number, filled during the leaf walk. key_entries is keyed by byte 4 of a
// key entry's key, which is the key number.
struct TableInfo {
  std::string name;
  std::uint32_t records = 0;
  std::map<std::uint8_t, std::uint32_t> key_entries;
  std::map<std::uint8_t, format::CounterValue> counters;
  std::uint32_t definition_chunks = 0;
  bool locale = false;
  std::uint32_t memo_chunks = 0;
  std::set<std::uint32_t> memo_records;
};

// Used once per check. last_key_ and have_last_ carry across pages, so the order check covers the
// whole leaf sequence, not just each page.
class Checker {
 public:
  Checker(FileContext& file, CheckReport* report) : file_(file), report_(report) {}

  void Run() {
    const format::FileHeader& h = file_.header();
    // For each block class k from 1, the span is divided by k. For example, start 10 and end 40
    // with k = 3 add 10.
    for (int k = 1; k < format::kBlockCount; ++k)
      if (h.block_end[k] > h.block_start[k]) report_->block_pages += (h.block_end[k] - h.block_start[k]) / k;
    // A file without a root has no entries, so the walk and the table checks are both skipped.
    if (!h.HasRoot()) return;
    // Level -1 leaves the root's level unchecked, and there is no index entry to compare against.
    Walk(h.root_page, -1, nullptr, 1);
    if (!saw_empty_) Problem("the tree does not start with the empty entry");
    // Table checks run only after the full walk, because they compare against tallies that need
    // every leaf.
    for (auto& [number, info] : tables_) CheckTable(number, info);
  }

 private:
  // Caps the list at 1000, so a badly damaged file cannot grow the report without bound.
  void Problem(const std::string& text) {
    if (report_->problems.size() < 1000) report_->problems.push_back(text);
  }

  void Walk(std::uint32_t page_number, int expected_level, const Entry* separator, int depth) {
    // The visited set catches both cycles and pages shared by two parents, and stops the recursion
    // there.
    if (!visited_.insert(page_number).second) {
      Problem("page " + std::to_string(page_number) + " is reached twice");
      return;
    }
    CachedPage* page = nullptr;
    try {
      page = file_.AccessPage(page_number);
    } catch (const format::CorruptionError& e) {
      Problem("page " + std::to_string(page_number) + ": damaged (code " + std::to_string(static_cast<int>(e.code())) + ")");
      return;
    }
    ++report_->pages;
    report_->levels = std::max(report_->levels, depth);
    // A child must sit exactly one level below its parent; a mismatch stops the descent into that
    // page.
    if (expected_level >= 0 && page->level != expected_level) {
      Problem("page " + std::to_string(page_number) + ": level " + std::to_string(page->level) + ", expected " +
              std::to_string(expected_level));
      return;
    }
    if (page->entries.empty()) {
      Problem("page " + std::to_string(page_number) + ": no entries");
      return;
    }
    if (separator != nullptr && format::CompareKeys(separator->key(), page->entries.front().key()) != 0)
      Problem("page " + std::to_string(page_number) + ": index entry " + Hex(separator->key()) +
              " differs from the page's first entry " + Hex(page->entries.front().key()));
    // Copy: deeper pages may push this one out of the cache.
    const std::vector<Entry> entries = page->entries;
    const int level = page->level;
    if (level > 0) {
      for (const Entry& e : entries) Walk(e.child, level - 1, &e, depth + 1);
      return;
    }
    for (const Entry& e : entries) Leaf(e, page_number);
  }

  // Keys must rise strictly, so a duplicate key is reported as out of order too. The very first
  // leaf entry must be the empty entry and is not tallied.
  void Leaf(const Entry& e, std::uint32_t page) {
    ++report_->entries;
    if (have_last_ && format::CompareKeys(last_key_, e.key()) >= 0)
      Problem("page " + std::to_string(page) + ": entry " + Hex(e.key()) + " out of order");
    last_key_.assign(e.key().begin(), e.key().end());
    have_last_ = true;
    const format::EntryKind kind = format::KindOf(e.key());
    if (report_->entries == 1) {
      if (kind == format::EntryKind::kEmpty) saw_empty_ = true;
      return;
    }
    switch (kind) {
      case format::EntryKind::kEmpty:
        Problem("a second empty entry");
        return;
      case format::EntryKind::kTableName: {
        std::string name;
        std::uint32_t number = 0;
        if (!format::Ok(format::ParseTableName(e, &name, &number))) {
          Problem("table name entry " + Hex(e.key()) + ": damaged");
          return;
        }
        // A later name entry for the same number replaces the earlier name.
        names_[number] = name;
        tables_[number].name = name;
        return;
      }
      case format::EntryKind::kTransaction:
        return;
      case format::EntryKind::kUnknown:
        Problem("entry " + Hex(e.key()) + ": unknown kind");
        return;
      default:
        break;
    }
    // Every remaining kind is per table and carries the table number in its key prefix.
    const std::uint32_t table = format::TableNumberOf(e.key());
    TableInfo& info = tables_[table];
    std::uint32_t record = 0;
    switch (kind) {
      case format::EntryKind::kData:
        ++info.records;
        return;
      case format::EntryKind::kKey:
        // A key entry whose record number cannot be read is still counted under its key number.
        if (!format::Ok(format::KeyEntryRecord(e, &record))) Problem("key entry " + Hex(e.key()) + ": damaged");
        ++info.key_entries[e.key()[4]];
        return;
      case format::EntryKind::kCounter: {
        std::uint8_t which = 0;
        format::CounterValue v;
        if (!format::Ok(format::ParseCounter(e, &which, &v))) {
          Problem("counter entry " + Hex(e.key()) + ": damaged");
          return;
        }
        info.counters[which] = v;
        return;
      }
      case format::EntryKind::kDefinition:
        ++info.definition_chunks;
        return;
      case format::EntryKind::kLocale: {
        format::LocaleValue v;
        if (!format::Ok(format::ParseLocale(e, &v))) Problem("locale entry of table " + std::to_string(table) + ": damaged");
        info.locale = true;
        return;
      }
      case format::EntryKind::kMemo: {
        format::MemoChunkKey key;
        if (!format::Ok(format::ParseMemoChunkKey(e, &key))) {
          Problem("memo chunk " + Hex(e.key()) + ": damaged");
          return;
        }
        ++info.memo_chunks;
        info.memo_records.insert(key.record);
        return;
      }
      default:
        return;
    }
  }

  // who is the wording used in problem text, while figures.name is the short label ("#7" for an
  // unnamed table 7). The figures are pushed even when the check throws.
  void CheckTable(std::uint32_t number, TableInfo& info) {
    TableFigures figures;
    figures.number = number;
    figures.records = info.records;
    figures.memo_chunks = info.memo_chunks;
    const std::string who = info.name.empty() ? "table number " + std::to_string(number) : "table " + info.name;
    figures.name = info.name.empty() ? "#" + std::to_string(number) : info.name;
    if (info.name.empty()) Problem(who + ": entries without a table name");
    try {
      CheckTableEntries(number, info, who, &figures);
    } catch (const format::CorruptionError& e) {
      Problem(who + ": damaged (code " + std::to_string(static_cast<int>(e.code())) + ")");
    }
    report_->tables.push_back(std::move(figures));
  }

  // Each section scans one family of entries in key order. It starts FindNext from the family
  // prefix and moves `after` to each key found, stopping at the first entry outside the family.
  void CheckTableEntries(std::uint32_t number, TableInfo& info, const std::string& who, TableFigures* figures) {
    // Definition.
    format::DefinitionAssembler assembler;
    Bytes after = format::TablePrefix(number, format::kKindDefinition);
    Entry e;
    while (file_.FindNext(after, &e) && Family(e, number, format::kKindDefinition)) {
      std::uint16_t chunk = 0;
      if (!format::Ok(format::ParseDefinitionChunk(e, &chunk)) || !format::Ok(assembler.Add(chunk, e.data())))
        Problem(who + ": definition chunk " + Hex(e.key()) + " damaged");
      after.assign(e.key().begin(), e.key().end());
    }
    format::TableDefinition def;
    // Tested after the scan, using the chunk count from the walk.
    if (info.definition_chunks == 0) {
      Problem(who + ": no stored definition");
      return;
    }
    if (format::InternalCode c = format::ReadDefinition(assembler.stream(), &def); !format::Ok(c)) {
      Problem(who + ": stored definition unreadable (code " + std::to_string(static_cast<int>(c)) + ")");
      return;
    }
    if (def.version > format::kMaxDefinitionVersion)
      Problem(who + ": definition of a newer format version " + std::to_string(def.version));
    std::vector<format::KeySpec> specs(def.keys.size());
    for (std::size_t k = 0; k < def.keys.size(); ++k) format::KeySpecFromDefinition(def, k, &specs[k]);
    // The default collation and non-OEM are used unless the table's locale entry parses.
    format::CollationBlock collation = format::DefaultCollation();
    bool oem = false;
    if (file_.FindExact(format::LocaleKey(number), &e)) {
      format::LocaleValue v;
      if (format::Ok(format::ParseLocale(e, &v))) {
        collation = format::CollationBlock(v.collation);
        oem = v.oem;
      }
    }
    figures->key_entries.assign(def.keys.size(), 0);
    for (std::size_t k = 0; k < def.keys.size(); ++k)
      figures->key_entries[k] = info.key_entries.count(static_cast<std::uint8_t>(k)) ? info.key_entries[k] : 0;
    // Entries whose key number is at or beyond the definition's key count belong to no declared
    // key.
    for (const auto& [kind, count] : info.key_entries)
      if (kind >= def.keys.size()) Problem(who + ": entries of key number " + std::to_string(kind) + ", which the definition lacks");

    // Counters.
    auto counter = [&](std::uint8_t which, std::uint32_t actual, const std::string& what) {
      auto it = info.counters.find(which);
      if (it == info.counters.end()) {
        if (actual != 0) Problem(who + ": no counter for " + what);
        return;
      }
      if (it->second.count != actual)
        Problem(who + ": counter of " + what + " says " + std::to_string(it->second.count) + ", found " +
                std::to_string(actual));
    };
    counter(format::kKindData, info.records, "records");
    // Keys marked kIndexNoComponents get no counter check here, and both record checks below skip
    // them too.
    for (std::size_t k = 0; k < def.keys.size(); ++k)
      if (!(def.keys[k].attributes & format::KeyDef::kIndexNoComponents))
        counter(static_cast<std::uint8_t>(k), figures->key_entries[k], "key " + std::to_string(k + 1));

    // Data records against their key entries.
    after = format::TablePrefix(number, format::kKindData);
    std::set<std::uint32_t> records;
    while (file_.FindNext(after, &e) && Family(e, number, format::kKindData)) {
      after.assign(e.key().begin(), e.key().end());
      std::uint32_t record = 0;
      format::DataEntryRecord(e, &record);
      records.insert(record);
      // A record of the wrong length is left out of the key checks but still stays in `records`,
      // so its key entries are not reported as naming a missing record.
      if (e.data().size() != def.record_length) {
        Problem(who + ": record " + std::to_string(record) + " has " + std::to_string(e.data().size()) +
                " bytes, the definition " + std::to_string(def.record_length));
        continue;
      }
      Bytes image(e.data().begin(), e.data().end());
      // In OEM tables the image's strings are converted toward ANSI before the key value is
      // encoded, the same step the reverse check takes.
      if (oem) format::ConvertRecordStrings(def, format::OemDirection::kToAnsi, image.data(), image.size());
      for (std::size_t k = 0; k < def.keys.size(); ++k) {
        const format::KeyDef& key = def.keys[k];
        if (key.attributes & format::KeyDef::kIndexNoComponents) continue;
        // An optional key has no entry for a record whose key fields are blank.
        if ((key.attributes & format::KeyDef::kOptional) && format::IsBlankKey(specs[k], image)) continue;
        auto c = info.counters.find(static_cast<std::uint8_t>(k));
        // A nonzero lowest_unindexed marks a key still being filled: with 500, records 500 and up
        // are skipped, and 0 means the key is complete.
        if (c != info.counters.end() && c->second.lowest_unindexed != 0 && record >= c->second.lowest_unindexed)
          continue;  // not yet in an incomplete key
        Bytes value;
        // A value that cannot be encoded is skipped without a report.
        if (!format::Ok(format::EncodeKeyValue(specs[k], image, collation, oem, &value))) continue;
        const Bytes expected =
            format::KeyEntryKey(number, static_cast<std::uint8_t>(k), value, key.AllowsDuplicates(), record);
        Entry found;
        std::uint32_t named = 0;
        if (!file_.FindExact(expected, &found)) {
          Problem(who + ": record " + std::to_string(record) + " has no entry in key " + std::to_string(k + 1));
        } else if (!format::Ok(format::KeyEntryRecord(found, &named)) || named != record) {
          Problem(who + ": key " + std::to_string(k + 1) + " entry " + Hex(found.key()) + " names record " +
                  std::to_string(named) + " instead of " + std::to_string(record));
        }
      }
    }
    // Key entries against their records (an entry whose record says otherwise).
    for (std::size_t k = 0; k < def.keys.size(); ++k) {
      if (def.keys[k].attributes & format::KeyDef::kIndexNoComponents) continue;
      after = format::TablePrefix(number, static_cast<std::uint8_t>(k));
      while (file_.FindNext(after, &e) && Family(e, number, static_cast<std::uint8_t>(k))) {
        after.assign(e.key().begin(), e.key().end());
        std::uint32_t record = 0;
        if (!format::Ok(format::KeyEntryRecord(e, &record))) continue;
        if (!records.count(record)) {
          Problem(who + ": key " + std::to_string(k + 1) + " entry " + Hex(e.key()) + " names missing record " +
                  std::to_string(record));
          continue;
        }
        Entry data;
        // A missing or wrong-length record was already reported by the data pass, so it is skipped
        // here.
        if (!file_.FindExact(format::DataKey(number, record), &data) || data.data().size() != def.record_length) continue;
        Bytes image(data.data().begin(), data.data().end());
        if (oem) format::ConvertRecordStrings(def, format::OemDirection::kToAnsi, image.data(), image.size());
        Bytes value;
        if (!format::Ok(format::EncodeKeyValue(specs[k], image, collation, oem, &value))) continue;
        const Bytes expected = format::KeyEntryKey(number, static_cast<std::uint8_t>(k), value,
                                                   def.keys[k].AllowsDuplicates(), record);
        if (format::CompareKeys(expected, e.key()) != 0)
          Problem(who + ": key " + std::to_string(k + 1) + " entry " + Hex(e.key()) + " does not match record " +
                  std::to_string(record));
      }
    }
    // memo_records comes from the walk, so chunks are checked against every data record found,
    // whatever their length.
    for (std::uint32_t record : info.memo_records)
      if (!records.count(record)) Problem(who + ": memo chunks of missing record " + std::to_string(record));
  }

  // For key entries, the kind byte is the key number.
  static bool Family(const Entry& e, std::uint32_t table, std::uint8_t kind) {
    const ByteView k = e.key();
    return k.size() >= format::kTablePrefix && format::TableNumberOf(k) == table && k[4] == kind;
  }

  FileContext& file_;
  CheckReport* report_;
  // Page numbers already walked.
  std::set<std::uint32_t> visited_;
  Bytes last_key_;
  bool have_last_ = false;
  bool saw_empty_ = false;
  // Table names by number, as read from name entries.
  std::map<std::uint32_t, std::string> names_;
  std::map<std::uint32_t, TableInfo> tables_;
};

}  // namespace

namespace {

// Opened for reading, sharing all: refused (5) while another process
// holds the file denying reads.
int OpenReadOnly(const WriteSide& side, const std::string& path, const std::string& password,
                 ShareRegistration* share, std::unique_ptr<FileContext>* out) {
  // errno is mapped as follows: ENOENT becomes file not found, ENOTDIR becomes path not found, and
  // any other failure becomes access denied.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kErrFileNotFound : errno == ENOTDIR ? kErrPathNotFound : kErrAccessDenied;
  if (struct stat st {}; ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrInvalidFile;  // a folder is no table file
  }
  // The descriptor is closed on each failure path before FileContext takes it.
  if (int r = share->Register(fd, kAccessRead | kDenyNone); r != kOk) {
    ::close(fd);
    return r;
  }
  std::optional<format::OwnerKey> key;
  // With an empty password there is no owner key, and the file is read as stored.
  if (!password.empty()) key = format::MakeOwnerKey(password);
  *out = std::make_unique<FileContext>(path, fd, false, key, ShareClass::kFullyShared);
  side.AttachToFile(**out);
  return kOk;
}

}  // namespace

// Table names come from the entries whose key starts with the table-name kind byte; each name is
// the rest of that key. Corruption returns kErrFileSystem and puts the internal code in *code.
int ReadFileInfo(const WriteSide& side, const std::string& path, const std::string& password, FileInfo* info,
                 int* code) {
  *info = FileInfo{};
  *code = 0;
  ShareRegistration share;
  std::unique_ptr<FileContext> file;
  if (int r = OpenReadOnly(side, path, password, &share, &file); r != kOk) return r;
  info->file_size = file->FileSize();
  info->enciphered = !password.empty();
  try {
    if (int r = file->ValidateHeader(); r != kOk) return r;
    info->header = file->header();
    info->journal_pending = file->journal_active();
    Bytes after{format::kKindTableName};
    Entry e;
    while (file->FindNext(after, &e) && !e.key().empty() && e.key()[0] == format::kKindTableName) {
      info->tables.emplace_back(e.key().begin() + 1, e.key().end());
      after.assign(e.key().begin(), e.key().end());
    }
  } catch (const format::CorruptionError& e) {
    *code = static_cast<int>(e.code());
    file->EndOperation();
    return kErrFileSystem;
  }
  file->EndOperation();
  return kOk;
}

// Failing to open returns that code. A damaged block table is reported as a problem and still
// returns kOk, because it is a finding of the check.
int CheckFile(const WriteSide& side, const std::string& path, const std::string& password, CheckReport* report) {
  *report = CheckReport{};
  ShareRegistration share;
  std::unique_ptr<FileContext> opened;
  if (int r = OpenReadOnly(side, path, password, &share, &opened); r != kOk) return r;
  FileContext& file = *opened;
  report->file_size = file.FileSize();
  try {
    if (int r = file.ValidateHeader(); r != kOk) return r;
  } catch (const format::CorruptionError& e) {
    report->problems.push_back("header: block table damaged (code " + std::to_string(static_cast<int>(e.code())) + ")");
    file.EndOperation();
    return kOk;
  }
  if (file.journal_active()) report->notes.push_back("a commit journal is pending; checked the state it leads to");
  const std::uint64_t end = format::FileEnd(file.header());
  // A file shorter than the end of its blocks is reported, but the walk still runs.
  if (report->file_size < end)
    report->problems.push_back("file is " + std::to_string(report->file_size) + " bytes, its blocks end at " +
                               std::to_string(end));
  Checker(file, report).Run();
  file.EndOperation();
  return kOk;
}

}  // namespace engine::read
