// Fixtures for the writer tests: temporary files, a one-table file whose
// records are single data entries (a table without keys, so that writing
// raw entries keeps the file sound for the whole-file check), a write
// session over a FileContext, and a structural walk of a file on disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/entry.h"
#include "engine/format/entry_kinds.h"
#include "engine/read/file_context.h"
#include "engine/read/file_object.h"

namespace engine::write::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The declaration of table T of `path`: one text field "T:TEXT" of `length`
// bytes, picture "@s<length>".
read::FileObject DeclaredTextTable(const std::string& path, std::uint16_t length);

void WriteFile(const std::string& path, const format::Bytes& bytes);
format::Bytes ReadFile(const std::string& path);

// The entries of a file as key part -> whole entry bytes.
using EntryMap = std::map<format::Bytes, format::Entry>;

// A table "T" with one string field of `record_length` bytes and no keys.
// `records` data entries are bulk-built (record images from MakeImage).
struct TableFile {
  format::Bytes image;
  std::uint32_t table = 0;
  std::vector<std::uint32_t> records;
};
TableFile BuildTextTable(std::uint16_t record_length, int records, std::uint32_t seed = 1,
                         const std::string& password = "");
// A record image of the table: text with runs of equal bytes of random
// lengths, so that pages compress differently as records come and go.
format::Bytes MakeImage(std::uint16_t record_length, std::uint32_t seed);

// An open file for writing (created when missing).
class Session {
 public:
  explicit Session(const std::string& path, bool writable = true,
                   read::ShareClass share = read::ShareClass::kExclusive, const std::string& password = "");
  read::FileContext& ctx() { return *ctx_; }
  // Runs `body` as one writing operation, then commits; returns the commit's result.
  template <class F>
  int Write(F body);

 private:
  std::unique_ptr<read::FileContext> ctx_;
};

// Every entry of the file, read through the read path (a fresh context).
EntryMap ReadAllEntries(const std::string& path, const std::string& password = "");
// Structural problems of the file on disk: tree shape, levels, separators
// equal to first keys, order, every page in a block and every block slot
// used exactly once (dense), plus the whole-file check. Empty when sound.
std::vector<std::string> TreeProblems(const std::string& path);

// The counter of key k (count, marker) of table number 1, as stored in the
// file; zeros when the file has no such counter.
format::CounterValue Counter(const std::string& path, std::uint8_t k);
// Whether the whole-file check finds the file sound.
bool Sound(const std::string& path);

// Loop sizes grow with ENGINE_WRITE_SCALE (default 1) for the long
// reliability runs (scripts/reliability.d/engine-write-crash).
int Scale();

struct TreeShape {
  int levels = 0;
  std::size_t pages = 0;
  std::uint32_t root = 0;
  std::map<int, std::uint32_t> block_pages;  // unit size -> pages
};
TreeShape ShapeOf(const std::string& path);

}  // namespace engine::write::testing

#include "engine/write/commit.h"
#include "engine/write/tree_writer.h"

namespace engine::write::testing {

template <class F>
int Session::Write(F body) {
  int r = StartWrite(*ctx_);
  if (r == 0) {
    body(*ctx_);
    r = CommitFile(*ctx_);
  }
  EndWrite(*ctx_);
  ctx_->EndOperation();
  return r;
}

}  // namespace engine::write::testing
