/*
 * Wraps another FileIo and, per the FaultPlan, counts each write and flush and fails or halves the
 * chosen one, or drops all later I/O after a crash point. With lose_unflushed it keeps the old
 * bytes under each write since the last flush, so that a crash can undo a random subset of them.
 */
#include "engine/write/fault_io.h"

namespace engine::write {

int FaultyFileIo::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
  if (crashed_ || (plan_.shared && plan_.shared->crashed)) return 0;
  ++writes_;
  // With a shared plan the crash point counts the writes of every sharer: crash_after 3 stops the
  // fourth write made across all the files.
  const int counted = plan_.shared ? ++plan_.shared->writes : writes_;
  if (plan_.crash_after >= 0 && counted > plan_.crash_after) {
    if (plan_.shared) plan_.shared->crashed = true;
    Crash();
    return 0;
  }
  if (writes_ == plan_.fail_write) return plan_.fail_write_error;
  if (plan_.lose_unflushed) {
    Undo u{offset, std::vector<std::uint8_t>(n), n};
    const long got = inner_->ReadAt(offset, u.old.data(), n);
    // A read past the end returns fewer bytes (or -1), so old covers only what existed; Crash
    // zero-fills the rest of the write's length.
    u.old.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    unflushed_.push_back(std::move(u));
  }
  if (writes_ == plan_.short_write) {
    inner_->WriteAt(offset, data, n / 2);
    return 5;
  }
  return inner_->WriteAt(offset, data, n);
}

long FaultyFileIo::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) {
  return inner_->ReadAt(offset, data, n);
}

int FaultyFileIo::Flush() {
  if (crashed_ || (plan_.shared && plan_.shared->crashed)) return 0;
  ++flushes_;
  if (plan_.shared) ++plan_.shared->flushes;
  if (flushes_ == plan_.crash_at_flush) {
    Crash();
    return 0;
  }
  if (flushes_ == plan_.fail_flush) return 5;
  unflushed_.clear();
  return inner_->Flush();
}

void FaultyFileIo::Crash() {
  crashed_ = true;
  // Each unflushed write is lost or kept at random; lost ones are undone
  // newest first, bytes past the old end of the file become zeros.
  for (auto it = unflushed_.rbegin(); it != unflushed_.rend(); ++it) {
    if (random_() % 2 == 0) continue;
    std::vector<std::uint8_t> restore(it->length, 0);
    std::copy(it->old.begin(), it->old.end(), restore.begin());
    inner_->WriteAt(it->offset, restore.data(), restore.size());
  }
  unflushed_.clear();
}

}  // namespace engine::write
