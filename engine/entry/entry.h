// The engine's entry point: the one door through which programs (the file
// layer, the tools, the report, the benches, the tests of the whole engine)
// run table operations, joined by linking to both halves: reading and
// writing, locks between processes included. The reading half alone
// (engine/read, its tests and fuzz targets) has its own door
// (read::ReadOperation) that writes nothing and locks nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/read/choose_file.h"
#include "engine/read/file_check.h"
#include "engine/read/file_object.h"
#include "engine/read/reader_lease.h"
#include "engine/read/table_reader.h"
#include "engine/read/write_side.h"

namespace engine::entry {

// Runs one operation: the error number goes to file.errors.error (0 =
// success); the value returned is the operation's answer (counts, pointers,
// end tests); string results come back in args.result. Damage found inside
// the operation is error 90 with its internal code in file.errors.
std::int64_t Operation(int code, read::FileObject& file, read::OperationArgs& args);
inline std::int64_t Operation(int code, read::FileObject& file) {
  read::OperationArgs args;
  return Operation(code, file, args);
}

// The writing half as the operation entry sees it (one table of the
// writing operations, the end-of-operation rule, the commit at close...).
const read::WriteSide& WholeEngine();

// The typed facade over this entry (table_reader.h).
class TableReader : public read::TableReader {
 public:
  TableReader() : read::TableReader(WholeEngine()) {}
  static int ListTables(const std::string& file, const std::string& password, std::vector<std::string>* names,
                        read::ErrorState* errors = nullptr) {
    return read::TableReader::ListTables(WholeEngine(), file, password, names, errors);
  }
};

// The choose-file entry (choose_file.h) through this entry.
inline int ChooseFile(read::FileObject& file, const read::ChooseFileDialogs& dialogs) {
  return read::ChooseFile(WholeEngine(), file, dialogs);
}

// `rvk check` and `rvk info` (file_check.h), under the engine's header lock.
inline int CheckFile(const std::string& path, const std::string& password, read::CheckReport* report) {
  return read::CheckFile(WholeEngine(), path, password, report);
}
inline int ReadFileInfo(const std::string& path, const std::string& password, read::FileInfo* info, int* code) {
  return read::ReadFileInfo(WholeEngine(), path, password, info, code);
}

// Compares two texts as the table's string keys order them: with the
// collation of the table's file once it is open (the platform's current
// collation before), blank-padded, folded when `no_case` (format::
// CompareCollated). <0, 0, >0. Views and the file layer compare key values
// and names ignoring case by this, so they agree with the engine's keys.
int CompareKeyText(const read::FileObject& file, bool no_case, std::string_view a, std::string_view b);

// Reader-lock leases (reader_lease.h): a caller that runs a batch of reads
// without waiting for anything in between opens a scope around it; the
// reads then keep their reader byte from one to the next, for at most the
// bound (SEND "READLEASE", milliseconds). Anything that waits (input, events,
// another process) belongs outside the scope, or gives the leases back first.
using read::ReaderLeaseScope;
using read::ReleaseReaderLeases;

// What a table's file has cost outside its page cache since it was opened
// in this process: header locks taken (fully shared files: a lock and an
// unlock each), headers and pages read from the file. Zero for a table that
// is not open.
struct FileStatistics {
  std::uint64_t header_locks = 0;
  std::uint64_t header_reads = 0;
  std::uint64_t page_reads = 0;
  // Commits that put this process's changes of the file on disk (a change
  // counted here survives a crash). A writer that defers its commits (stream
  // mode) learns from it which of its changes are stored.
  std::uint64_t commits = 0;
};
FileStatistics Statistics(const read::FileObject& file);

}  // namespace engine::entry
