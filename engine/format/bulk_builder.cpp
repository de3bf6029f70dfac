/*
 * Gathers a file's entries in memory and turns them into one file image. AddTable and AddRecord
 * append entries to entries_ and keep per-table record and key counts in tables_; table and record
 * numbers come from the one shared counter last_number_. Finish appends the counter entries and an
 * empty entry, sorts everything and rejects equal keys. It then packs levels bottom-up until one
 * root page remains, places pages by unit size, patches home and child page numbers, writes the
 * header and optionally enciphers. A table must be added before its records, and Finish consumes
 * the entries.
 */
#include "engine/format/bulk_builder.h"

#include <algorithm>

#include "engine/format/block_map.h"
#include "engine/format/cipher.h"
#include "engine/format/definition_stream.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/numbering.h"
#include "engine/format/oem.h"
#include "engine/format/page.h"

namespace engine::format {

BulkBuilder::BulkBuilder(BulkOptions options) : options_(std::move(options)) {}

InternalCode BulkBuilder::AddTable(std::string_view name, const TableDefinition& def, bool oem,
                                   const CollationBlock& collation, std::uint32_t* table_number) {
  // Names are compared exactly against every table added so far.
  for (const auto& [number, t] : tables_)
    if (t.name == name) return InternalCode::kBuilderDuplicateTable;
  if (InternalCode c = CheckDefinition(def); !Ok(c)) return c;
  TableState state;
  state.name = std::string(name);
  state.def = def;
  // The version is set on the stored copy only: 2 when the definition has a blob, else 1. The
  // caller's definition is not changed.
  state.def.version = def.HasBlob() ? 2 : 1;
  state.oem = oem;
  state.collation = collation;
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    KeySpec spec;
    if (InternalCode c = KeySpecFromDefinition(def, k, &spec); !Ok(c)) return c;
    state.keys.push_back(std::move(spec));
  }
  // There is one count per key, indexed like def.keys and starting at zero; AddRecord and Finish
  // rely on this alignment.
  state.key_counts.assign(def.keys.size(), 0);

  std::uint32_t t = 0;
  // Table numbers advance last_number_ directly, so they interleave with record numbers from the
  // same sequence.
  if (InternalCode c = IssueNumber(&last_number_, &t); !Ok(c)) return c;
  Entry e;
  if (InternalCode c = MakeTableNameEntry(name, t, &e); !Ok(c)) return c;
  entries_.push_back(std::move(e));
  // The serialised definition is cut into chunks whose indexes are narrowed to 16 bits as their
  // sequence numbers.
  std::vector<Bytes> chunks = SplitDefinition(WriteDefinition(def));
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (InternalCode c = MakeDefinitionChunk(t, static_cast<std::uint16_t>(i), chunks[i], &e); !Ok(c))
      return c;
    entries_.push_back(std::move(e));
  }
  entries_.push_back(MakeLocaleEntry(t, oem, collation.bytes()));
  tables_.emplace(t, std::move(state));
  *table_number = t;
  return InternalCode::kOk;
}

InternalCode BulkBuilder::AddRecord(std::uint32_t table, ByteView image,
                                    const std::vector<Bytes>& memos, std::uint32_t* record_number) {
  auto it = tables_.find(table);
  if (it == tables_.end()) return InternalCode::kBuilderUnknownTable;
  TableState& t = it->second;
  // The image must be exactly record_length bytes long. `memos` is either empty or holds one value
  // per declared memo.
  if (image.size() != t.def.record_length) return InternalCode::kBuilderRecordSize;
  if (!memos.empty() && memos.size() != t.def.memos.size()) return InternalCode::kBuilderMemoCount;

  // The number is issued from a copy of the counter, which is stored back only when the whole
  // record succeeds, so a failed record consumes no number.
  std::uint32_t last = last_number_;
  std::uint32_t r = 0;
  if (InternalCode c = IssueNumber(&last, &r); !Ok(c)) return c;

  // Everything is formed first and committed at the end, so a failure adds nothing.
  std::vector<Entry> formed;
  std::vector<std::size_t> keyed;
  for (std::size_t k = 0; k < t.def.keys.size(); ++k) {
    const KeyDef& key = t.def.keys[k];
    // Skipped keys get no entry and are not counted in key_counts, which keeps the counters equal
    // to the entries actually stored.
    if (key.attributes & KeyDef::kIndexNoComponents) continue;  // kept outside the file
    if ((key.attributes & KeyDef::kOptional) && IsBlankKey(t.keys[k], image)) continue;
    Bytes value;
    if (InternalCode c = EncodeKeyValue(t.keys[k], image, t.collation, t.oem, &value); !Ok(c))
      return c;
    Entry e;
    if (InternalCode c = MakeKeyEntry(table, static_cast<std::uint8_t>(k), value,
                                      key.AllowsDuplicates(), r, &e);
        !Ok(c))
      return c;
    formed.push_back(std::move(e));
    keyed.push_back(k);
  }

  // Keys are encoded from the caller's ANSI image above. OEM conversion applies only to this
  // stored copy.
  Bytes stored(image.begin(), image.end());
  if (t.oem) ConvertRecordStrings(t.def, OemDirection::kToOem, stored.data(), stored.size());
  Entry data;
  if (InternalCode c = MakeDataEntry(table, r, stored, &data); !Ok(c)) return c;
  formed.push_back(std::move(data));

  for (std::size_t m = 0; m < memos.size(); ++m) {
    const MemoDef& def = t.def.memos[m];
    // Working on a copy lets truncation and trimming leave the caller's value intact.
    Bytes value = memos[m];
    Bytes payload;
    std::size_t chunk_size;
    if (def.IsBlob()) {
      if (value.empty()) continue;  // an empty blob has no chunk
      // The length prefix is the blob's full size, added once ahead of the first chunk's data.
      AppendU32Le(payload, static_cast<std::uint32_t>(value.size()));
      chunk_size = kBlobChunkSize;
    } else {
      // Text memos: cut to the declared size and stored without trailing spaces.
      if (value.size() > def.max_size) value.resize(def.max_size);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      if (value.empty()) continue;
      chunk_size = kMemoChunkSize;
    }
    if (t.oem && !def.IsBinary()) AnsiToOem(value.data(), value.size());
    // A blob's first chunk carries the 4-byte length before its first 10240 bytes.
    std::size_t at = 0;
    // The `seq == 0` test forces at least one pass, so the first chunk always exists to carry the
    // prefix. A value 2.5 chunk sizes long yields sequences 0, 1 and 2, with the last chunk half
    // full.
    for (std::uint32_t seq = 0; at < value.size() || seq == 0; ++seq) {
      // Sequence numbers are stored in 16 bits, so a value needing more chunks than that is
      // rejected before anything is committed.
      if (seq > 0xFFFF) return InternalCode::kBuilderMemoCount;
      std::size_t n = std::min(chunk_size, value.size() - at);
      Bytes chunk = seq == 0 ? payload : Bytes{};
      chunk.insert(chunk.end(), value.begin() + at, value.begin() + at + n);
      at += n;
      Entry e;
      if (InternalCode c = MakeMemoChunk(table, r, static_cast<std::uint8_t>(m),
                                         static_cast<std::uint16_t>(seq), chunk, &e);
          !Ok(c))
        return c;
      formed.push_back(std::move(e));
    }
  }

  // This is the commit point: entries, key counts, the record count and the counter change
  // together, and only after every entry was formed.
  for (Entry& e : formed) entries_.push_back(std::move(e));
  for (std::size_t k : keyed) ++t.key_counts[k];
  ++t.records;
  last_number_ = last;
  *record_number = r;
  return InternalCode::kOk;
}

void BulkBuilder::AddEntry(Entry e) { entries_.push_back(std::move(e)); }

namespace {

// Until placement, `children` holds indexes into the builder's page list rather than page numbers;
// Finish converts them once every page has its number.
struct BuiltPage {
  EncodedPage encoded;
  std::vector<std::size_t> children;  // indexes into the page list (index pages)
  std::uint32_t number = 0;
};

// Cuts one level's entries into pages that the writer would not split and
// that respect the fill target; returns the first entry of each page.
InternalCode BuildLevel(std::vector<Entry>& entries, std::uint8_t level, const BulkOptions& options,
                        std::vector<BuiltPage>* pages, std::vector<std::size_t>* level_pages,
                        std::vector<Entry>* firsts) {
  // The size estimate adds a fixed overhead per entry, 9 bytes on index levels and 5 on leaves, on
  // top of the page header.
  const std::uint32_t per_entry_extra = level > 0 ? 9 : 5;
  std::vector<Entry> current;
  std::uint32_t estimate = kPageHeaderSize;
  // The first key of each page, with its data dropped, becomes that page's separator on the level
  // above.
  auto flush = [&]() -> InternalCode {
    BuiltPage page;
    if (InternalCode c = EncodePage(current, level, 0, options.compress, &page.encoded); !Ok(c))
      return c;
    for (const Entry& e : current) page.children.push_back(e.child);
    firsts->push_back(Entry::KeyOnly(current.front().key()));
    level_pages->push_back(pages->size());
    pages->push_back(std::move(page));
    current.clear();
    estimate = kPageHeaderSize;
    return InternalCode::kOk;
  };
  for (Entry& e : entries) {
    std::uint32_t next = estimate + static_cast<std::uint32_t>(e.size()) + per_entry_extra;
    // An index page takes at least two separators so that every level has
    // fewer pages than the one below and the tree ends in one root.
    const std::size_t least = level > 0 ? 2 : 1;
    // A page is closed before an entry is added only once it already holds the minimum. An entry
    // that alone exceeds the fill target therefore still gets its own page instead of an empty
    // page.
    if (current.size() >= least && (NeedsSplit(next, current.size() + 1) || next > options.fill_target))
      if (InternalCode c = flush(); !Ok(c)) return c;
    estimate += static_cast<std::uint32_t>(e.size()) + per_entry_extra;
    current.push_back(std::move(e));
  }
  // The remaining partial page is flushed. Finish always supplies at least the empty entry, so the
  // leaf level has at least one page.
  if (!current.empty())
    if (InternalCode c = flush(); !Ok(c)) return c;
  return InternalCode::kOk;
}

}  // namespace

InternalCode BulkBuilder::Finish(Bytes* file, BulkStats* stats) {
  // The entries move into the file: a builder finishes once.
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  for (const auto& [number, t] : tables_) {
    // Each table gets one data counter plus one counter per key, except indexes without
    // components. These are the same keys that AddRecord skips.
    entries.push_back(MakeCounterEntry(number, kKindData, t.records, 0));
    for (std::size_t k = 0; k < t.def.keys.size(); ++k)
      if (!(t.def.keys[k].attributes & KeyDef::kIndexNoComponents))
        entries.push_back(MakeCounterEntry(number, static_cast<std::uint8_t>(k), t.key_counts[k], 0));
  }
  entries.push_back(Entry());  // the EmptyEntry
  // After the stable sort, equal keys sit next to each other, so checking neighbours finds every
  // duplicate.
  std::stable_sort(entries.begin(), entries.end(), KeyLess);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].size() > kMaxEntryLength) return InternalCode::kEntryTooLong;
    if (i > 0 && CompareKeys(entries[i - 1].key(), entries[i].key()) == 0)
      return InternalCode::kDuplicateEntry;
  }
  // The count is taken here because the vector is moved into the level loop next.
  const std::size_t entry_count = entries.size();

  // Levels bottom-up until one page remains: that page is the root.
  std::vector<BuiltPage> pages;
  std::vector<Entry> level_entries = std::move(entries);
  std::uint8_t level = 0;
  std::size_t root = 0;
  for (;;) {
    std::vector<std::size_t> level_pages;
    std::vector<Entry> firsts;
    if (InternalCode c = BuildLevel(level_entries, level, options_, &pages, &level_pages, &firsts);
        !Ok(c))
      return c;
    if (level_pages.size() == 1) {
      root = level_pages[0];
      break;
    }
    // Separators point at page list indexes for now; page numbers are patched in after placement.
    for (std::size_t i = 0; i < firsts.size(); ++i) firsts[i].child = static_cast<std::uint32_t>(level_pages[i]);
    level_entries = std::move(firsts);
    ++level;
  }

  // Place pages block by block (block k holds the pages of k units), dense.
  FileHeader header = NewFileHeader();
  std::uint64_t cursor = 0;
  // Each block is filled densely in turn, and empty blocks get start equal to end. For example,
  // two 1-unit pages and one 3-unit page give block 1 [0,2), block 2 [2,2) and block 3 [2,5), with
  // the pages numbered 0, 1 and 2 and a cursor of 5.
  for (int k = 1; k <= kMaxUnits; ++k) {
    header.block_start[k] = static_cast<std::uint32_t>(cursor);
    for (BuiltPage& p : pages) {
      if (p.encoded.unit_size != k) continue;
      p.number = static_cast<std::uint32_t>(cursor);
      cursor += static_cast<std::uint64_t>(k);
      if (cursor > 0xFFFFFFFFu) return InternalCode::kBuilderTooManyPages;
    }
    header.block_end[k] = static_cast<std::uint32_t>(cursor);
  }
  for (BuiltPage& p : pages) {
    SetPageHome(p.encoded.image, p.number);
    // Child numbers are rewritten only in images whose byte 12 is nonzero, mapping each stored
    // index to the placed number of that page.
    if (p.encoded.image[12] > 0)
      for (std::size_t i = 0; i < p.children.size(); ++i)
        SetPageChild(p.encoded.image, i, pages[p.children[i]].number);
  }
  header.last_number = last_number_;
  // The header's change counter is raised to at least 1, even when the options ask for 0.
  header.change_counter = std::max<std::uint32_t>(options_.change_counter, 1);
  header.root_page = pages[root].number;

  // The image is zero-filled to the header plus `cursor` units, so every page lands at its
  // PageOffset with no gaps beyond the padding each page's unit size allows.
  Bytes out(kHeaderSize + cursor * kPageUnit, 0);
  EncodeHeader(header, out.data());
  for (const BuiltPage& p : pages)
    std::copy(p.encoded.image.begin(), p.encoded.image.end(), out.begin() + PageOffset(p.number));
  if (options_.password) EncipherBuffer(MakeOwnerKey(*options_.password), out);

  if (stats != nullptr) {
    stats->entries = entry_count;
    stats->pages = pages.size();
    // The level count is one more than the index of the root's level, so a tree of one page
    // reports 1.
    stats->levels = level + 1;
    stats->root_page = header.root_page;
  }
  *file = std::move(out);
  return InternalCode::kOk;
}

}  // namespace engine::format
