// Error numbers, operation codes and the two flag words of a table.
//
// Error numbers are the platform's (0 = success). The state flags word is
// shared with the platform's file layer, which tests it before every
// operation and updates it after; the operation flags word is the engine's
// own per-table bookkeeping of one-shot requests.
#pragma once

#include <cstdint>

namespace engine::read {

// ---- error numbers ----
inline constexpr int kOk = 0;
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrNoMemory = 8;
inline constexpr int kErrFileLocked = 32;
inline constexpr int kErrNotAvailable = 33;
inline constexpr int kErrNotFound = 35;
inline constexpr int kErrInvalidFile = 36;
inline constexpr int kErrNotOpen = 37;
inline constexpr int kErrDuplicateKey = 40;
inline constexpr int kErrHeld = 43;
inline constexpr int kErrBadFileName = 45;
inline constexpr int kErrRebuildKey = 46;
inline constexpr int kErrBadDeclaration = 47;
inline constexpr int kErrAlreadyOpen = 52;
inline constexpr int kErrNoCreate = 54;
inline constexpr int kErrInTransaction = 56;
inline constexpr int kErrExclusive = 63;
inline constexpr int kErrBadFieldType = 75;
inline constexpr int kErrBadIndexString = 76;
inline constexpr int kErrUnsupported = 80;
inline constexpr int kErrChanged = 89;
inline constexpr int kErrFileSystem = 90;
inline constexpr int kErrBuildRunning = 92;
inline constexpr int kErrBuildCancelled = 93;

// ---- operation codes (the platform's operation table) ----
enum Op : int {
  kOpAdd = 1, kOpBof = 2, kOpBuildFile = 3, kOpAppend = 4, kOpBuildDyn = 5, kOpBuildKey = 6,
  kOpClose = 7, kOpCommit = 8, kOpCopy = 9, kOpCreate = 10, kOpDelete = 11, kOpDuplicate = 12,
  kOpEmpty = 13, kOpEof = 14, kOpGetFileKey = 15, kOpGetFilePtr = 16, kOpGetKeyPtr = 17,
  kOpHoldFile = 18, kOpHoldFileSec = 19, kOpLockFile = 20, kOpLockFileSec = 21, kOpLogout = 22,
  kOpName = 23, kOpNext = 24, kOpOpen = 25, kOpPack = 26, kOpPointerFile = 27,
  kOpPointerKey = 28, kOpFlush = 29, kOpPut = 30, kOpPrevious = 31, kOpRecordsFile = 32,
  kOpRecordsKey = 33, kOpBuildDynFilter = 34, kOpStartTran = 35, kOpRelease = 36,
  kOpRemove = 37, kOpRename = 38, kOpEndTran = 39, kOpRollback = 40, kOpSetFile = 41,
  kOpSetFileKey = 42, kOpSetFilePtr = 43, kOpSetKey = 44, kOpSetKeyKey = 45, kOpSetKeyPtr = 46,
  kOpSetKeyKeyPtr = 47, kOpShare = 48, kOpSkip = 49, kOpUnlock = 50, kOpBytes = 52,
  kOpPutFilePtr = 54, kOpStream = 56, kOpDuplicateKey = 57, kOpWatch = 58, kOpSend = 60,
  kOpPositionFile = 61, kOpPositionKey = 62, kOpResetFile = 63, kOpResetKey = 64,
  kOpNoMemo = 65, kOpRegetFile = 66, kOpRegetKey = 67, kOpSetProperty = 71,
  kOpGetProperty = 72, kOpQueryView = 74, kOpBlobYield = 75, kOpBlobTake = 76,
  kOpBlobSize = 77, kOpBlobSetProp = 78, kOpBlobGetProp = 79, kOpClear = 82,
  kOpBuildEvent = 84, kOpSetPropertyKey = 85, kOpGetPropertyKey = 86, kOpEntryItself = 91,
  kOpInView = 92, kOpEndView = 93, kOpCountRecordsLimit = 95, kOpGetState = 98,
  kOpRestoreState = 99, kOpFreeState = 102, kOpDestroy = 104, kOpUnsupported107 = 107,
};

// ---- state flags word (shared with the platform's file layer) ----
inline constexpr std::uint32_t kStateOpen = 1u << 0;
inline constexpr std::uint32_t kStateCurrent = 1u << 1;
inline constexpr std::uint32_t kStateTransaction = 1u << 2;
inline constexpr std::uint32_t kStateStream = 1u << 3;
inline constexpr std::uint32_t kStateLocked = 1u << 4;
inline constexpr std::uint32_t kStatePositioned = 1u << 5;
inline constexpr std::uint32_t kStateWrite = 1u << 6;
inline constexpr std::uint32_t kStateExclusive = 1u << 7;
inline constexpr std::uint32_t kStateInView = 1u << 8;
inline constexpr std::uint32_t kStateWatchRequested = 1u << 9;
inline constexpr std::uint32_t kStateWatched = 1u << 10;
inline constexpr std::uint32_t kStateHoldRequested = 1u << 11;
inline constexpr std::uint32_t kStateHeld = 1u << 12;
inline constexpr std::uint32_t kStatePositionedToo = 1u << 13;  // set with bit 5
inline constexpr std::uint32_t kStateBuildRunning = 1u << 14;
inline constexpr std::uint32_t kStateBuildDeferred = 1u << 15;

// ---- operation flags word (the engine's per-table requests) ----
inline constexpr std::uint32_t kFlagOpen = 1u << 0;
inline constexpr std::uint32_t kFlagHoldRequested = 1u << 1;
inline constexpr std::uint32_t kFlagHeld = 1u << 2;
inline constexpr std::uint32_t kFlagWatchRequested = 1u << 3;
inline constexpr std::uint32_t kFlagWatched = 1u << 4;
inline constexpr std::uint32_t kFlagSkipMemos = 1u << 5;
inline constexpr std::uint32_t kFlagMemosNotLoaded = 1u << 6;
inline constexpr std::uint32_t kFlagFullBuild = 1u << 8;
// The requests that apply to the next read only.
inline constexpr std::uint32_t kOneShotFlags = kFlagHoldRequested | kFlagWatchRequested | kFlagSkipMemos;

// ---- open access modes (low two bits: access; 0x10..0x40: sharing) ----
inline constexpr int kAccessRead = 0;
inline constexpr int kAccessWriteOnly = 1;
inline constexpr int kAccessReadWrite = 2;
inline constexpr int kDenyAll = 0x10;
inline constexpr int kDenyWrite = 0x20;
inline constexpr int kDenyRead = 0x30;
inline constexpr int kDenyNone = 0x40;

// ---- internal codes of damage found by the read path itself ----
// (the format's own codes are engine::format::InternalCode)
inline constexpr int kCodeChildLevel = 3101;     // a child page's level is not its parent's - 1
inline constexpr int kCodeRecordSize = 3102;     // a data record's length differs from the table's
inline constexpr int kCodeDefinitionBad = 3103;  // the stored definition cannot be read
inline constexpr int kCodeHeaderLost = 3105;     // the header became unreadable during an operation

}  // namespace engine::read
