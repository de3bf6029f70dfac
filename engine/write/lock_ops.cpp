/*
 * Table locks and held-record release, both taken and dropped through the file's numbered lock
 * counts, with the table number as the lock number.
 */
#include "engine/write/lock_ops.h"

#include "engine/read/codes.h"
#include "engine/write/file_locks.h"

namespace engine::write {

int LockTable(FileWriteState& s, std::uint32_t table) {
  while (s.TakeNumberLock(table) != 0) EngineSleep()(1);
  return read::kOk;
}

int LockTableSeconds(FileWriteState& s, std::uint32_t table, std::int64_t seconds) {
  const std::int64_t first = read::EngineClock()();
  for (;;) {
    const int r = s.TakeNumberLock(table);
    if (r == 0) return read::kOk;
    if (EngineLockTrace()) EngineLockTrace()("Locking failed with error " + std::to_string(r));
    EngineSleep()(1000);
    // The clock counts hundredths; with 5 seconds, the first failed try after 500 hundredths have
    // passed returns 32.
    if (read::EngineClock()() - first >= seconds * 100) return read::kErrFileLocked;
  }
}

int UnlockTable(FileWriteState& s, std::uint32_t table) {
  s.ReleaseNumberLock(table);
  return read::kOk;
}

int ReleaseHeldRecord(read::TableState& t) {
  if ((t.op_flags & read::kFlagHeld) == 0 || t.file == nullptr) return read::kOk;
  // The held flag and record number are cleared only when the release answers true.
  if (WriteStateOf(*t.file).ReleaseNumberLock(t.held_record)) {
    t.op_flags &= ~read::kFlagHeld;
    t.held_record = 0;
  }
  return read::kOk;
}

}  // namespace engine::write
