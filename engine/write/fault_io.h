// A FileIo that injects faults under the writer, for crash and error tests:
// the Nth write fails or is cut short, the Nth flush fails, or the process
// "crashes" after N writes: nothing later reaches the file (writes and
// flushes still answer success, as if the process went on and died before
// they took effect), and, when asked, a random part of the writes not yet
// made durable by a flush is lost as well, undone on the file, the way a
// power failure loses unflushed data in any order.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/write/file_io.h"

namespace engine::write {

// Shared by the FaultyFileIos of several files: one process crashing stops
// the writes of all of them.
// Also counts the writes and flushes of all sharers (a fault sweep stops
// when its index passes what the run did).
struct SharedCrash {
  int writes = 0;
  int flushes = 0;
  bool crashed = false;
};

struct FaultPlan {
  int fail_write = 0;        // 1-based index of the write that fails (0 = none)
  int fail_write_error = 5;  // its error code (EIO would be 5 too)
  int short_write = 0;       // index of the write that writes only half its bytes
  int fail_flush = 0;        // index of the flush that fails
  int crash_after = -1;      // writes that reach the file before the crash (-1 = no crash)
  int crash_at_flush = 0;    // index of the flush at which the crash happens instead (0 = none)
  bool lose_unflushed = false;
  std::uint32_t seed = 1;
  std::shared_ptr<SharedCrash> shared;  // when set, crash_after counts the writes of every sharer
};

class FaultyFileIo : public FileIo {
 public:
  FaultyFileIo(std::unique_ptr<FileIo> inner, FaultPlan plan)
      : inner_(std::move(inner)), plan_(plan), random_(plan.seed) {}
  int WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) override;
  long ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) override;
  int Flush() override;

  int writes() const { return writes_; }
  int flushes() const { return flushes_; }
  bool crashed() const { return crashed_; }

 private:
  struct Undo {
    std::uint64_t offset;
    std::vector<std::uint8_t> old;  // bytes that lay there before (may be shorter than the write)
    std::size_t length;
  };
  void Crash();

  std::unique_ptr<FileIo> inner_;
  FaultPlan plan_;
  std::mt19937 random_;
  int writes_ = 0;
  int flushes_ = 0;
  bool crashed_ = false;
  std::vector<Undo> unflushed_;
};

}  // namespace engine::write
