// The table lock (LOCKfile, LOCKfilesec, UNLOCK) and the release of a held
// record (RELEASE), over the lock state of the file.
#pragma once

#include <cstdint>

#include "engine/read/table_state.h"
#include "engine/write/write_state.h"

namespace engine::write {

// Repeats the table lock until it is obtained. 0.
int LockTable(FileWriteState& s, std::uint32_t table);
// Tries, then after each failure waits a second and tries again while fewer
// than seconds x 100 hundredths have passed since the first try. 0 or 32.
int LockTableSeconds(FileWriteState& s, std::uint32_t table, std::int64_t seconds);
// Releases one level of the lock count. 0.
int UnlockTable(FileWriteState& s, std::uint32_t table);
// RELEASE: one level of the held record's lock; the held flag goes when the
// count reaches 0. 0.
int ReleaseHeldRecord(read::TableState& t);

}  // namespace engine::write
