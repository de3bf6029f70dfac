// Full structural verification of a table file, for `rvk check`: every
// page and entry, the order across the whole tree, index entries against
// their children, levels, counters against the entries they count, key
// entries against the data records, memo chunks against their records,
// and each table's stored definition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/header.h"
#include "engine/read/write_side.h"

namespace engine::read {

struct TableFigures {
  std::string name;
  std::uint32_t number = 0;
  std::uint32_t records = 0;
  std::vector<std::uint32_t> key_entries;  // per key
  std::uint32_t memo_chunks = 0;
};

struct CheckReport {
  std::vector<std::string> problems;
  std::vector<std::string> notes;   // not damage (e.g. a pending journal)
  std::uint64_t file_size = 0;
  std::uint32_t pages = 0;          // pages reached from the root
  std::uint32_t block_pages = 0;    // page slots in the blocks (unused ones are free space)
  int levels = 0;
  std::uint64_t entries = 0;
  std::vector<TableFigures> tables;
  bool ok() const { return problems.empty(); }
};

// Returns 0 when the file could be examined (problems are in the report),
// else the error of opening it: 2, 3, 5 or 36 (not a table file, or the
// wrong password). The whole check runs under one header validation, with
// the header lock of `side` (the whole engine's keeps other processes'
// commits out meanwhile).
int CheckFile(const WriteSide& side, const std::string& path, const std::string& password, CheckReport* report);

// What `rvk info` shows: the header as in force (through a pending journal)
// and the table names. Same results as CheckFile; 90 when damage stops the
// listing (*code then holds the internal code).
struct FileInfo {
  std::uint64_t file_size = 0;
  format::FileHeader header;
  bool journal_pending = false;
  bool enciphered = false;
  std::vector<std::string> tables;
};
int ReadFileInfo(const WriteSide& side, const std::string& path, const std::string& password, FileInfo* info,
                 int* code);

}  // namespace engine::read
