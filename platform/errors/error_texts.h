#pragma once

#include <string>

namespace platform {

// The platform's error numbers, as returned by every table operation and by
// queue operations (0 is success).
constexpr int kErrNone = 0;
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInsufficientMemory = 8;
constexpr int kErrEntryNotFound = 30;
constexpr int kErrFileLocked = 32;
constexpr int kErrRecordNotAvailable = 33;
constexpr int kErrRecordNotFound = 35;
constexpr int kErrInvalidDataFile = 36;
constexpr int kErrFileNotOpen = 37;
constexpr int kErrDuplicateKey = 40;
constexpr int kErrRecordHeld = 43;
constexpr int kErrKeyFileMustBeRebuilt = 46;
constexpr int kErrInvalidRecordDeclaration = 47;
constexpr int kErrInvalidFileName = 45;
constexpr int kErrFileAlreadyOpen = 52;
constexpr int kErrNoCreateAttribute = 54;
constexpr int kErrLogoutAlreadyActive = 56;
constexpr int kErrExclusiveAccessRequired = 63;
constexpr int kErrInvalidIndexString = 76;
constexpr int kErrUnsupportedFunction = 80;
constexpr int kErrRecordChanged = 89;
constexpr int kErrFileSystemError = 90;
constexpr int kErrBuildInProgress = 92;
constexpr int kErrBuildCancelled = 93;

// The text of an error number ("File Not Found" for 2). Numbers without a
// text give "Error <n>", so a message never comes out empty.
std::string ErrorText(int error_number);

}  // namespace platform
