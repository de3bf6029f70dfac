#include "engine/read/reader_lease.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/file_context.h"

namespace engine::read {
namespace {

std::atomic<int> lease_ms{kDefaultReaderLeaseMs};
std::atomic<int> scope_depth{0};

// The contexts holding a lease; guarded by the engine lock.
std::vector<FileContext*>& Leased() {
  static std::vector<FileContext*> leased;
  return leased;
}

// Operations that only read: they may run on a lease and leave one.
bool PlainRead(int code) {
  switch (code) {
    case kOpNext: case kOpPrevious: case kOpSkip: case kOpEof: case kOpBof:
    case kOpGetFileKey: case kOpGetFilePtr: case kOpGetKeyPtr: case kOpRegetFile: case kOpRegetKey:
    case kOpSetFile: case kOpSetFileKey: case kOpSetFilePtr: case kOpSetKey: case kOpSetKeyKey:
    case kOpSetKeyPtr: case kOpSetKeyKeyPtr: case kOpResetFile: case kOpResetKey:
    case kOpPointerFile: case kOpPointerKey: case kOpPositionFile: case kOpPositionKey:
    case kOpRecordsFile: case kOpRecordsKey: case kOpCountRecordsLimit: case kOpBytes:
    case kOpGetProperty: case kOpGetPropertyKey: case kOpBlobSize: case kOpBlobYield: case kOpBlobGetProp:
    case kOpGetState: case kOpRestoreState: case kOpFreeState: case kOpClear: case kOpNoMemo: case kOpName:
    case kOpHoldFile: case kOpHoldFileSec: case kOpWatch:
      return true;
    default:
      return false;
  }
}

// Leases past their bound are looked for at every 8th operation only (the
// clock costs as much as a short read): a lease outlives its bound by at most
// that many operations.
constexpr unsigned kClockEvery = 8;
unsigned operations_since_clock = 0;

void ReleaseWhere(bool all) {
  std::vector<FileContext*>& leased = Leased();
  if (leased.empty()) return;
  if (!all && ++operations_since_clock < kClockEvery) return;
  operations_since_clock = 0;
  const std::int64_t now = LeaseClockMs();
  // EndOperation removes the context from the list: work on a copy.
  const std::vector<FileContext*> copy = leased;
  for (FileContext* c : copy)
    if (all || !c->LeaseCurrent(now)) c->EndOperation();
}

}  // namespace

int ReaderLeaseMilliseconds() { return lease_ms.load(std::memory_order_relaxed); }
void SetReaderLeaseMilliseconds(int ms) { lease_ms.store(std::max(0, ms), std::memory_order_relaxed); }

std::int64_t LeaseClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ReaderLeaseScope::ReaderLeaseScope() { scope_depth.fetch_add(1); }
ReaderLeaseScope::~ReaderLeaseScope() {
  if (scope_depth.fetch_sub(1) == 1) ReleaseReaderLeases();
}

bool ReaderLeasesOpen() { return scope_depth.load() > 0 && ReaderLeaseMilliseconds() > 0; }

void ReleaseReaderLeases() {
  std::lock_guard<std::recursive_mutex> guard(EngineLock());
  ReleaseWhere(true);
}

void ReleaseReaderLeasesBefore(int code) { ReleaseWhere(!PlainRead(code) || !ReaderLeasesOpen()); }

void AddReaderLease(FileContext* context) { Leased().push_back(context); }

void RemoveReaderLease(FileContext* context) {
  std::vector<FileContext*>& leased = Leased();
  leased.erase(std::remove(leased.begin(), leased.end(), context), leased.end());
}

}  // namespace engine::read
