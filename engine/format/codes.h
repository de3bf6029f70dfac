// Internal codes of structural damage. A format function that finds damage
// returns the code naming the exact check that failed; the operation entry
// records it as the file error code and fails the operation with 90
// ("Possible data corruption in file").
//
// Codes below 3000 are the engine's established numbers (other programs
// report the same numbers for the same damage); 3000 and up are checks of
// our own, one code per check. kOk (0) is success.
#pragma once

#include <exception>
#include <string>

namespace engine::format {

enum class InternalCode : int {
  kOk = 0,

  // --- established codes: reading pages and the file ---
  kRunLiteralTooLong = 522,     // a literal count exceeds the bytes still to produce
  kRunRepeatTooLong = 530,      // a repeat count exceeds the bytes still to produce
  kEntryTooLong = 824,          // an entry longer than 15093 bytes was formed
  kCounterExhausted = 1173,     // the number counter would issue a number >= 0xFE000000
  kPageUnitMismatch = 1477,     // stored size rounded up to 256 differs from the block's unit size
  kEntryAreaMismatch = 1602,    // decoded entries do not end exactly at the expanded size
  kPageNotInBlock = 1735,       // page number lies in no block 1..59
  kShortRead = 2172,            // a page read returned fewer bytes than its unit size
  kCipherReadMisaligned = 2272, // enciphered read not a multiple of 64 bytes
  kReadFailed = 2277,
  kCipherWriteMisaligned = 2286,  // enciphered write not a multiple of 64 bytes
  kSeekFailed = 2341,

  // --- established codes: the entry tree writer (used by engine/write) ---
  kInsertAtCursorNotWriting = 231,
  kMarkDirtyNotWriting = 337,
  kDuplicateEntry = 706,        // an entry with an equal key part is already present
  kRemoveMissingEntry = 780,
  kInsertNotWriting = 1194,
  kRemoveNotWriting = 1203,
  kSplitTooFewEntries = 1364,
  kCodedSizeOverEstimate = 1659,  // serialised page larger than its size estimate
  kStoredPageTooLarge = 1678,     // serialised page above 15104 bytes
  kMakeRoomTooLarge = 1781,
  kSeparatorMissing = 1891,
  kSeparatorMissingOnMove = 1894,

  // --- our own checks: header and block map ---
  kBlockRangeInverted = 3001,   // BlockStart[k] > BlockEnd[k]
  kBlockRangeRagged = 3002,     // block k's length is not a multiple of k
  kBlocksOverlap = 3003,        // block k starts below the end of an earlier block
  kPageMisaligned = 3004,       // page number inside block k but not on a k-unit slot
  kRootNotInBlock = 3005,       // header names a root page that lies in no block

  // --- our own checks: page decoding ---
  kPageTooShort = 3010,         // stored size below the 13-byte page header
  kStoredOverExpanded = 3011,   // stored size larger than expanded size
  kChildArrayOverflow = 3012,   // child array runs past the stored or expanded size
  kRunTruncated = 3013,         // run-length data ends before the output is complete
  kRunNumberTooLong = 3014,     // a variable-length number does not fit in 32 bits
  kRunRepeatWithoutByte = 3015, // a repeat count before any byte was produced
  kEntryOverrunsArea = 3016,    // an entry's bytes run past the end of the entry area
  kKeyLongerThanEntry = 3017,   // an entry's key length exceeds its entry length
  kPrefixTooLong = 3018,        // shared prefix longer than the previous entry or this entry
  kPageHomeMismatch = 3019,     // home offset differs from the page's own offset
  kEntriesOutOfOrder = 3020,    // key parts not strictly ascending inside a page

  // --- our own checks: entries ---
  kEntryTooShort = 3030,        // entry's key part shorter than its kind requires
  kEntryWrongKind = 3031,       // accessor used on an entry of another kind
  kEntryDataSize = 3032,        // data part of the wrong size for its kind

  // --- our own checks: the table definition stream ---
  kDefinitionChunkTooLong = 3040,  // a definition chunk holds more than 512 bytes
  kDefinitionTooManyKeys = 3041,   // more than 240 keys
  kDefinitionTooManyMemos = 3042,  // more than 255 memos and blobs
  kDefinitionTooManyComponents = 3043,  // a key with more components than can fit in 7526 bytes
  kDefinitionBadComponentField = 3044,  // component names a field that does not exist
  kDefinitionFieldOutsideRecord = 3045, // a field's bytes lie outside the record length
  kDefinitionBadComponentSize = 3046,   // a key component with an array field or no bytes
  kDefinitionKeyTooLong = 3047,         // a key's components total more than 7526 bytes
  kDefinitionRecordTooLong = 3048,      // stored record length above 15000
  kDefinitionFieldSize = 3049,          // a field's size is not its element count x its element size
  kDefinitionElementSize = 3050,        // an element size its type cannot have (a decimal of 0 or
                                        // over 16 bytes or with more places than digits, a
                                        // zero-terminated or counted string of 0 bytes)
  kDefinitionCountsPastStream = 3051,   // more fields, memos or keys than the stored stream can hold

  // --- our own checks: key encoding ---
  kKeyFieldOutsideRecord = 3060,  // a key component reads outside the record image

  // --- our own checks: commit journal ---
  kJournalRange = 3080,         // JournalStart > JournalEnd, or the journal lies outside the file
  kJournalTruncated = 3081,     // an image runs past JournalEnd
  kJournalImageBad = 3082,      // an image's stored size is below a page header or above 15104
  kJournalImageHome = 3083,     // a page image's home offset is not the offset of a page
  kJournalHeaderBad = 3084,     // the header image does not decode or fails the header checks
  kJournalNoHeader = 3085,      // the journal holds no header image

  // --- the operation entry ---
  kOperationFailed = 3300,      // an operation failed with an exception that is not damage (a system error)

  // --- bulk builder ---
  kBuilderUnknownTable = 3070,
  kBuilderRecordSize = 3071,      // a record image whose length differs from the table's
  kBuilderMemoCount = 3072,       // memo values do not match the table's memos
  kBuilderDuplicateTable = 3073,  // two tables with the same name
  kBuilderTooManyPages = 3074,    // the tree would need page numbers beyond 32 bits
};

inline bool Ok(InternalCode c) { return c == InternalCode::kOk; }
inline int ToInt(InternalCode c) { return static_cast<int>(c); }

// The engine's internal exception for structural damage found deep inside an
// operation. Thrown only inside the engine and caught at the operation entry,
// never across a layer boundary.
class CorruptionError : public std::exception {
 public:
  explicit CorruptionError(InternalCode code) : code_(code) {}
  InternalCode code() const { return code_; }
  const char* what() const noexcept override { return "Possible data corruption in file"; }

 private:
  InternalCode code_;
};

// Turns a status into the exception, for code that unwinds to the operation entry.
inline void ThrowIfCorrupt(InternalCode code) {
  if (code != InternalCode::kOk) throw CorruptionError(code);
}

}  // namespace engine::format
