/*
 * Maps platform error numbers to display text through a fixed table searched in order, and builds
 * a text for numbers the table lacks.
 */
#include "platform/errors/error_texts.h"

namespace platform {
namespace {

struct TextEntry {
  int number;
  const char* text;
};

// Entries need not be sorted (45 follows 47), because the lookup scans linearly and takes the
// first match.
constexpr TextEntry kTexts[] = {
    {kErrNone, "No Error"},
    {kErrFileNotFound, "File Not Found"},
    {kErrPathNotFound, "Path Not Found"},
    {kErrAccessDenied, "Access Denied"},
    {kErrInsufficientMemory, "Insufficient Memory"},
    {kErrEntryNotFound, "Entry Not Found"},
    {kErrFileLocked, "File Is Locked"},
    {kErrRecordNotAvailable, "Record Not Available"},
    {kErrRecordNotFound, "Record Not Found"},
    {kErrInvalidDataFile, "Invalid Data File"},
    {kErrFileNotOpen, "File Not Open"},
    {kErrDuplicateKey, "Creates Duplicate Key"},
    {kErrRecordHeld, "Record Is Already Held"},
    {kErrKeyFileMustBeRebuilt, "Key File Must Be Rebuilt"},
    {kErrInvalidRecordDeclaration, "Invalid Record Declaration"},
    {kErrInvalidFileName, "Invalid Filename"},
    {kErrFileAlreadyOpen, "File Already Open"},
    {kErrNoCreateAttribute, "No Create Attribute"},
    {kErrLogoutAlreadyActive, "LOGOUT Already Active"},
    {kErrExclusiveAccessRequired, "Exclusive Access Required"},
    {kErrInvalidIndexString, "Invalid Index String"},
    {kErrUnsupportedFunction, "Unsupported File Driver Function"},
    {kErrRecordChanged, "Record Changed By Another Station"},
    {kErrFileSystemError, "File System Error"},
    {kErrBuildInProgress, "BUILD In Progress"},
    {kErrBuildCancelled, "BUILD Cancelled"},
};

}  // namespace

// A linear scan over the table; a number listed twice would give the earlier entry's text.
std::string ErrorText(int error_number) {
  for (const TextEntry& e : kTexts) {
    if (e.number == error_number) return e.text;
  }
  // Numbers missing from the table give a generated text: 999 gives "Error 999", never an empty
  // string.
  return "Error " + std::to_string(error_number);
}

}  // namespace platform
