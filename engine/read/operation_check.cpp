/*
 * Decides from the file object's state flags word, and the table state, whether an operation may
 * run, and afterwards sets and clears that word's bits according to the operation and its error.
 * NeedsOf maps each operation code to requirement bits, which CheckOperation tests in a fixed
 * order, so the first unmet requirement picks the error. UpdateStateFlags is the counterpart after
 * the operation: positionings set or clear the positioned bits, and sequential and direct reads
 * set or clear the current bit. Hold and watch requests are copied from the table's op_flags
 * through MirrorRequests.
 */
#include "engine/read/operation_check.h"

#include "engine/read/codes.h"
#include "engine/read/memory_keys.h"

namespace engine::read {
namespace {

// ---- the operation check ----
enum Need : unsigned {
  // Requirement bits combined by NeedsOf; a code that maps to 0 passes every test in
  // CheckOperation except the build check.
  kNeedOpen = 1, kNeedKey = 2, kNeedPositioned = 4, kNeedCurrent = 8, kNeedClosed = 16, kNeedNoTransaction = 32,
};

unsigned NeedsOf(int code) {
  switch (code) {
    case kOpNext: case kOpPrevious: case kOpSkip: case kOpEof: case kOpBof:
      return kNeedOpen | kNeedPositioned;
    case kOpSetFile: case kOpSetFilePtr: case kOpResetFile: case kOpGetFilePtr: case kOpRegetFile:
    case kOpRecordsFile: case kOpCountRecordsLimit: case kOpHoldFile: case kOpHoldFileSec: case kOpWatch:
    case kOpNoMemo: case kOpBytes: case kOpBlobYield: case kOpBlobTake: case kOpBlobSetProp:
    case kOpBlobGetProp:
      return kNeedOpen;
    case kOpSetFileKey: case kOpSetKey: case kOpSetKeyKey: case kOpSetKeyPtr: case kOpSetKeyKeyPtr:
    case kOpResetKey: case kOpGetFileKey: case kOpGetKeyPtr: case kOpRegetKey: case kOpRecordsKey:
      return kNeedOpen | kNeedKey;
    case kOpPointerFile: case kOpPositionFile: case kOpBlobSize:
      return kNeedOpen | kNeedCurrent;
    case kOpPointerKey: case kOpPositionKey:
      return kNeedOpen | kNeedKey | kNeedCurrent;
    case kOpOpen: case kOpShare: case kOpCreate:
      return kNeedClosed;
    case kOpClose:
      return kNeedOpen | kNeedNoTransaction;
    default:
      return 0;
  }
}

}  // namespace

// The build check comes first, so while a deferred build runs only CLOSE, NAME, the two property
// reads and the build event pass, whatever their other requirements.
int CheckOperation(int code, const TableState& t, const FileObject& file, const OperationArgs& args) {
  const std::uint32_t flags = file.state_flags;
  if ((flags & kStateBuildRunning) && code != kOpClose && code != kOpName && code != kOpGetProperty &&
      code != kOpBuildEvent && code != kOpGetPropertyKey)
    return kErrBuildRunning;
  const unsigned needs = NeedsOf(code);
  // The engine's own open flag is checked too: a word set by mistake must
  // not let an operation run on a table without a file.
  if ((needs & kNeedOpen) && (!(flags & kStateOpen) || !t.IsOpen())) return kErrNotOpen;
  if (needs & kNeedKey) {
    // An unknown key argument is refused as an invalid key.
    if (args.key < 0 || static_cast<std::size_t>(args.key) >= t.desc.keys.size()) return kErrBadIndexString;
    // An index declared without components gets its components when it is
    // built; until then it cannot be used.
    if (t.desc.keys[args.key].WithoutComponents() && MemoryKeyFile(t, args.key) == nullptr) return kErrRebuildKey;
  }
  // A missing positioning and a missing current record both give kErrNotAvailable, so the error
  // alone does not tell which one was missing.
  if ((needs & kNeedPositioned) && !(flags & kStatePositioned)) return kErrNotAvailable;
  if ((needs & kNeedCurrent) && !(flags & kStateCurrent)) return kErrNotAvailable;
  // The closed requirement refuses OPEN, SHARE and CREATE on a word that still has the open bit;
  // the no-transaction requirement refuses CLOSE while the transaction bit is set.
  if ((needs & kNeedClosed) && (flags & kStateOpen)) return kErrAlreadyOpen;
  if ((needs & kNeedNoTransaction) && (flags & kStateTransaction)) return kErrInTransaction;
  return kOk;
}

bool IsPositioning(int code) {
  switch (code) {
    case kOpSetFile: case kOpSetFilePtr: case kOpSetFileKey: case kOpSetKey: case kOpSetKeyKey:
    case kOpSetKeyPtr: case kOpSetKeyKeyPtr: case kOpResetFile: case kOpResetKey:
      return true;
    default:
      return false;
  }
}

namespace {

bool IsDirectRead(int code) {
  return code == kOpGetFileKey || code == kOpGetFilePtr || code == kOpGetKeyPtr || code == kOpRegetFile ||
         code == kOpRegetKey;
}

}  // namespace

bool ClearsBlobAccess(int code) {
  switch (code) {
    case kOpAdd: case kOpAppend: case kOpDelete: case kOpGetFileKey: case kOpGetFilePtr: case kOpGetKeyPtr:
    case kOpNext: case kOpPut: case kOpPrevious: case kOpPutFilePtr: case kOpRegetFile: case kOpRegetKey:
      return true;
    default:
      return false;
  }
}

namespace {

// Mirrors the engine's per-table requests into the shared word.
void MirrorRequests(const TableState& t, std::uint32_t* flags) {
  auto set = [flags](std::uint32_t bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); };
  set(kStateHoldRequested, t.op_flags & kFlagHoldRequested);
  set(kStateWatchRequested, t.op_flags & kFlagWatchRequested);
  set(kStateHeld, t.op_flags & kFlagHeld);
  set(kStateWatched, t.op_flags & kFlagWatched);
}

}  // namespace

// Each handled code returns early, so it touches only its own bits; the direct-read branch at the
// end is reached only by codes the switch does not handle.
void UpdateStateFlags(int code, int error, TableState* t, FileObject& file) {
  std::uint32_t& f = file.state_flags;
  constexpr std::uint32_t kPositioned = kStatePositioned | kStatePositionedToo;
  // A successful OPEN or SHARE sets the open bit and forgets any current record or positioning.
  // Nonzero low two bits of access_mode add the write bit, and a sharing field (mask 0x70) that
  // denies writing or all access adds the exclusive bit.
  if ((code == kOpOpen || code == kOpShare) && error == kOk && t != nullptr) {
    f |= kStateOpen;
    f &= ~(kStateCurrent | kPositioned);
    if (t->access_mode & 3) f |= kStateWrite;
    const int sharing = t->access_mode & 0x70;
    if (sharing == kDenyWrite || sharing == kDenyAll) f |= kStateExclusive;
    return;
  }
  // The whole word is zeroed only on success; a failed CLOSE or DESTROY leaves every bit as it
  // was.
  if (code == kOpClose || code == kOpDestroy) {
    if (error == kOk) f = 0;
    return;
  }
  if (t == nullptr) return;
  if (IsPositioning(code)) {
    if (error == kOk) f |= kPositioned; else f &= ~kPositioned;
    return;
  }
  switch (code) {
    // A success makes the record current. A held error keeps both current and positioned, while
    // any other error drops both, so a further NEXT or PREVIOUS is refused until the table is
    // positioned again.
    case kOpNext: case kOpPrevious:
      if (error == kOk) f |= kStateCurrent;
      else if (error != kErrHeld) f &= ~(kPositioned | kStateCurrent);
      MirrorRequests(*t, &f);
      return;
    // SKIP always leaves no current record; a failed skip also loses the positioning.
    case kOpSkip:
      f &= ~kStateCurrent;
      if (error != kOk) f &= ~kPositioned;
      return;
    case kOpHoldFile: case kOpHoldFileSec: case kOpWatch: case kOpNoMemo:
      MirrorRequests(*t, &f);
      return;
    case kOpLogout:
      if (error == kOk) f |= kStateTransaction;
      return;
    case kOpCommit: case kOpRollback:
      f &= ~kStateTransaction;  // the transaction is over, whatever the result
      return;
    case kOpLockFile: case kOpLockFileSec:
      if (error == kOk) f |= kStateLocked | kStateExclusive;
      return;
    case kOpUnlock:
      // Exclusive stays only when the open mode itself denies writing.
      if (error == kOk) {
        f &= ~kStateLocked;
        const int sharing = t->access_mode & 0x70;
        if (sharing != kDenyWrite && sharing != kDenyAll) f &= ~kStateExclusive;
      }
      return;
    default:
      break;
  }
  // A failed REGET keeps whatever current record there was; other failed direct reads drop it
  // unless the error is kErrHeld.
  if (IsDirectRead(code)) {
    if (error == kOk) f |= kStateCurrent;
    else if (code != kOpRegetFile && code != kOpRegetKey && error != kErrHeld) f &= ~kStateCurrent;
    MirrorRequests(*t, &f);
  }
}


}  // namespace engine::read
