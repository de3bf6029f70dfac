// Transactions over several files: LOGOUT enrols a file (its changes then
// stay in memory), COMMIT writes the changes of every enrolled file as one
// unit, ROLLBACK drops them. With two or more changed files, transaction
// control files record the commit as in progress until its point of no
// return; a data file whose pending journal names a control file that still
// holds the commit's id is rolled back by recovery. STARTRAN/ENDTRAN keep
// other threads out of the engine for the span of a transaction.
//
// Control file names: the TCF option's name, or, without it, "ravelock.tcf"
// in each data file's folder (the TransactionEntry then holds the marker
// "C:\raveLocK.TCF"). Paths on this system separate folders with '/', and
// two control file paths are the same file when their canonical paths are
// equal (exactly: file names here are case-sensitive).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/read/file_context.h"

namespace engine::write {

inline constexpr const char* kDefaultControlMarker = "C:\\raveLocK.TCF";
inline constexpr const char* kDefaultControlName = "ravelock.tcf";

// The process-wide TCF name (absent by default) and the one it replaced.
std::optional<std::string>& ControlFileName();
std::optional<std::string>& PreviousControlFileName();

int Logout(read::FileContext& file);
int Commit();
int Rollback();
int StartTransactionFrame();
int EndTransactionFrame();

// Takes a file out of the transaction without touching it (it is being
// destroyed).
void ForgetEnrolledFile(const read::FileContext* file);

// Number of files enrolled in the transaction (for tests and checks).
std::size_t EnrolledFiles();

// The recovery decision's control file check: true when the pending
// journal's TransactionEntry names a control file that holds its id (or the
// control file cannot be read). Installed on every context by WriteStateOf.
bool JournalInProgress(read::FileContext& file);

// The transaction id of the current local time in seconds (replaceable).
std::function<std::uint32_t()>& TransactionClock();

}  // namespace engine::write
