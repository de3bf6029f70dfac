// Writes into a table file made of arbitrary bytes: open its first table
// for writing, add records in a stream batch, change and delete some, flush,
// build the keys under the table lock, close, and check the whole file. Whatever the bytes, the
// engine answers with error numbers and never crashes, leaks or hangs; and a
// file that passed the whole-file check before still passes it when every
// write succeeded (a write never damages a sound file).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "engine/write/file_io.h"
#include "engine/write/write_state.h"

using namespace engine;

namespace {

// The input goes through a real file, as the engine writes files; removed
// at exit. Flushes are skipped: durability is not what is fuzzed here.
struct InputFile {
  std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_write_" +
                     std::to_string(::getpid()) + ".rvk";
  ~InputFile() { std::remove(path.c_str()); }
};

class NoFlushIo : public write::PosixFileIo {
 public:
  using PosixFileIo::PosixFileIo;
  int Flush() override { return 0; }
};

bool Sound(const std::string& path) {
  read::CheckReport report;
  return entry::CheckFile(path, "", &report) == read::kOk && report.ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const InputFile input;
  static const bool io_set = [] {
    write::EngineFileIoFactory() = [](read::FileContext& c) { return std::make_unique<NoFlushIo>(c.fd()); };
    return true;
  }();
  (void)io_set;
  const std::string& path = input.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::vector<std::string> tables;
  if (entry::TableReader::ListTables(path, "", &tables) != read::kOk || tables.empty()) return 0;
  const bool sound_before = Sound(path);
  bool all_done = true;
  {
    entry::TableReader t;
    if (t.Open(path + "\\!" + tables.front(), "", "", read::kAccessReadWrite | read::kDenyNone) != read::kOk)
      return 0;
    read::FileObject& file = t.file();
    auto run = [&](int code) {
      entry::Operation(code, file);
      const int e = file.errors.error;
      // A duplicate key or a record not there is the data's answer, not a failure.
      if (e != read::kOk && e != read::kErrDuplicateKey && e != read::kErrNotFound && e != read::kErrNotAvailable)
        all_done = false;
      return e;
    };
    std::uint32_t x = static_cast<std::uint32_t>(size) * 2654435761u + 1;
    auto fill = [&] {
      for (std::uint8_t& b : file.record) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(' ' + (x >> 16) % 64);
      }
    };
    run(read::kOpStream);
    for (int i = 0; i < 6; ++i) {
      fill();
      run(read::kOpAdd);
    }
    if (t.First() == read::kOk) {
      fill();
      run(read::kOpPut);
      if (t.Next() == read::kOk) run(read::kOpDelete);
    }
    run(read::kOpFlush);
    // BUILDfile on a shared table needs the table lock.
    if (run(read::kOpLockFile) == read::kOk) {
      run(read::kOpBuildFile);
      run(read::kOpUnlock);
    }
    t.Close();
    if (t.error() != read::kOk) all_done = false;
  }
  if (sound_before && all_done && !Sound(path)) __builtin_trap();
  return 0;
}
