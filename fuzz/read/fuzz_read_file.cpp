// A whole table file from arbitrary bytes: open its first table, read every
// record in record order and in the order of every key, both ways, with
// memos, then run the whole-file check. Whatever the bytes, the engine must
// answer with error numbers and never crash, leak or hang.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "engine/read/table_reader.h"

using namespace engine::read;

namespace {
// The input goes through a real file, as the engine reads files; removed at exit.
struct InputFile {
  std::string path = "/tmp/fuzz_read_" + std::to_string(::getpid()) + ".rvk";
  ~InputFile() { std::remove(path.c_str()); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const InputFile input;
  const std::string& path = input.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::vector<std::string> tables;
  if (TableReader::ListTables(ReadHalfAlone(), path, "", &tables) == kOk && !tables.empty()) {
    TableReader r(ReadHalfAlone());
    if (r.Open(path + "\\!" + tables.front()) == kOk) {
      const int keys = static_cast<int>(r.descriptors().keys.size());
      for (int order = -1; order < keys && order < 4; ++order) {
        r.SetOrder(order);
        int e = r.First();
        for (int n = 0; e == kOk && n < 5000; ++n) {
          for (std::size_t i = 0; i < r.descriptors().fields.size(); ++i) (void)r.Field(i);
          for (std::size_t m = 0; m < r.descriptors().memos.size(); ++m) (void)r.Memo(m);
          e = r.Next();
        }
        e = r.Last();
        for (int n = 0; e == kOk && n < 5000; ++n) e = r.Previous();
      }
    }
  }
  CheckReport report;
  (void)CheckFile(ReadHalfAlone(), path, "", &report);
  return 0;
}
