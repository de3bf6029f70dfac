// Key building: BUILDfile, BUILDkey, BUILDdyn, BUILDdynfilter and PACK.
//
// A build of key k reads the data records from the key's completeness
// marker on (from record 1 under FULLBUILD), sorts their items with the
// external sort and inserts the entries in key order, so the tree grows at
// its right edge. A unique key meeting a value already held by another
// record drops the item and stays incomplete from the lowest such record
// (result 40); every other entry is in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/read/descriptors.h"
#include "engine/read/file_object.h"
#include "engine/read/table_state.h"
#include "engine/write/build_filter.h"
#include "engine/format/key_encoding.h"

namespace engine::write {

class ExternalSort;

inline constexpr std::size_t kBuildCommitPages = 400;

// Progress of a build run under a progress window: `report` gets the
// percentage and answers true to cancel (result 93).
struct BuildProgress {
  std::function<bool(int percent)> report;
  int granularity = 1;  // g: a report every 256 * g - 128 records
};

struct BuildOptions {
  RecordFilter filter;                // none: every record
  const BuildProgress* progress = nullptr;
  std::size_t sort_memory = 0;        // 0: the default limit
};

// A build whose sort could not write or read back its temporary file has
// lost items: it fails with that error (the key is not marked complete),
// and says why in the file's failure text. Returns `error`.
int SortFailed(read::FileContext& file, int error);

// Builds key k of the open table (position/keys for progress). 0, 40, 93.
// `sorted`, when given, already holds the key's items from its start on
// (SortItemsOfKeys); otherwise the build reads the records itself.
int BuildOneKey(read::TableState& t, read::FileObject& file, std::size_t k, int position, int keys,
                const BuildOptions& options, ExternalSort* sorted = nullptr);

// One key fed by a scan of the data records: its items from record `start`
// (at least 1) on go into `sort`.
struct KeyFeed {
  const read::KeyDesc* key;
  const format::KeySpec* spec;
  std::uint32_t start;
  ExternalSort* sort;
};

// Puts the sort items of every key of `feeds` in one pass over the data
// records, from the lowest start on. A record the filter refuses goes to
// none. 0, 93 when the progress window cancels, or the error of a sort's
// temporary file (SortFailed).
int SortItemsOfKeys(read::TableState& t, read::FileObject& file, const std::vector<KeyFeed>& feeds,
                    const BuildOptions& options, const std::function<int(std::uint64_t done)>& percent);

// Puts one sort item (encoded key value, then the record number) per data
// record into `sort`, from record `start` on (0: from the first), leaving
// out blank values of an optional key and records the filter refuses.
// `percent` turns the count read so far into the progress figure. 0, or 93
// when the progress window cancels.
int SortKeyItems(read::TableState& t, read::FileObject& file, const read::KeyDesc& key, const format::KeySpec& spec,
                 std::uint32_t start, const BuildOptions& options,
                 const std::function<int(std::uint64_t done)>& percent, ExternalSort* sort);

// Parses a component text ("-NAME,+CITY") against the table's fields,
// names compared ignoring case by `collation` (the table's).
// 0, or 76 for an empty text or an element naming no field.
int ParseComponentText(const std::string& text, const read::Descriptors& desc,
                       std::vector<read::KeyComponentDesc>* out,
                       const format::CollationBlock& collation = format::DefaultCollation());

// The operations. Each opens a closed table read/write deny-write for the
// build and closes it again.
int BuildFile(read::TableState& t, read::FileObject& file, bool pack, const BuildOptions& options = {});
int BuildKey(read::TableState& t, read::FileObject& file, int k, const BuildOptions& options = {});
int BuildDyn(read::TableState& t, read::FileObject& file, int k, const std::string& components,
             const std::string* filter_text, const BuildOptions& options = {});

}  // namespace engine::write
