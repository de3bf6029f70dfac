// Reader-lock leases. On a fully shared file every reading operation takes
// the process's reader byte and checks the header; a walk of many short
// reads would pay that pair per record. Inside a lease scope (a batch of
// reads the caller runs without waiting for anything in between) a reading
// operation keeps its reader byte, and with it the knowledge that no commit
// can have happened, for the next reading operation, up to the lease bound.
//
// Invariants:
// - A lease exists only while a scope is open; closing the outermost scope
//   gives every lease back. A process that goes idle or waits outside the
//   engine therefore holds none.
// - A lease is given back before any operation that is not a plain read, and
//   before the engine waits for a lock (another reader byte, a held record):
//   a writer of another process waits at most the bound plus a few
//   operations (leases past their bound are looked for every 8th operation).
// - Leases are kept and given back only under the engine lock.
#pragma once

#include <cstdint>

namespace engine::read {

class FileContext;

// The bound in milliseconds (0: no leases). Process-wide; SEND "READLEASE".
inline constexpr int kDefaultReaderLeaseMs = 5;
int ReaderLeaseMilliseconds();
void SetReaderLeaseMilliseconds(int ms);

// Opens a lease scope for the lifetime of the object (scopes nest).
class ReaderLeaseScope {
 public:
  ReaderLeaseScope();
  ~ReaderLeaseScope();
  ReaderLeaseScope(const ReaderLeaseScope&) = delete;
  ReaderLeaseScope& operator=(const ReaderLeaseScope&) = delete;
};

// Whether a scope is open and leases are on.
bool ReaderLeasesOpen();
// Gives every lease back (takes the engine lock).
void ReleaseReaderLeases();
// Before operation `code` (under the engine lock): a plain read gives back
// only the leases past their bound, any other operation all of them.
void ReleaseReaderLeasesBefore(int code);
// Milliseconds on a steady clock (lease ages).
std::int64_t LeaseClockMs();

// Bookkeeping for FileContext (under the engine lock).
void AddReaderLease(FileContext* context);
void RemoveReaderLease(FileContext* context);

}  // namespace engine::read
