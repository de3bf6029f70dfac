/*
 * Runs SEND commands against a table state and applies the switches of a driver string at open
 * time. Send picks a branch by the command's first letter. MatchesNoCase then checks the option
 * name from offset 0, Assignment takes an optional "= value" after it, and each branch answers
 * with the setting as it was before any assignment. Pnmq, Pnm and Flags do the work that touches
 * the file: listing table names into a registered callback, finding the next table name, and
 * reading or rewriting the data counter's second word. The name-list registry, the message-box
 * hook and the descriptor are process-wide function-local statics shared by every call.
 */
#include "engine/write/send.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/read/physical_files.h"
#include "engine/read/reader_lease.h"
#include "engine/read/table_names.h"
#include "engine/read/table_open.h"
#include "engine/write/commit.h"
#include "engine/write/transaction.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

using format::Bytes;
using format::Entry;

// Compares only over the length of word, so longer text still matches: "PNMQ=3" passes the check
// for "PNM", which is why Send tests PNMQ first. Running off the end of text fails, so "FLAG" does
// not match "FLAGS".
bool MatchesNoCase(const std::string& text, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i] != '\0'; ++i) {
    if (at + i >= text.size()) return false;
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != std::toupper(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

// After the option's name: blanks, then "=" and blanks before the value.
bool Assignment(const std::string& command, std::size_t at, std::string* value) {
  while (at < command.size() && command[at] == ' ') ++at;
  // Without "=" the command only asks: value keeps whatever it held, and the caller leaves its
  // setting alone.
  if (at >= command.size() || command[at] != '=') return false;
  ++at;
  while (at < command.size() && command[at] == ' ') ++at;
  *value = command.substr(at);
  return true;
}

// Maps ids handed out by RegisterNameList to their append callbacks; created on first use.
std::map<std::uint64_t, std::function<void(const std::string&)>>& NameLists() {
  static std::map<std::uint64_t, std::function<void(const std::string&)>> lists;
  return lists;
}

// The value is read as a decimal id; text that does not parse gives 0, which RegisterNameList
// never hands out because its ids start at 1. The answer is always empty, and the names go only
// through the callback.
std::string Pnmq(read::TableState& t, const std::string& value) {
  auto it = NameLists().find(std::strtoull(value.c_str(), nullptr, 10));
  if (it == NameLists().end()) return {};
  // An open table lists from its own file context, and only when that file's header validates.
  if (t.IsOpen() && t.file != nullptr) {
    if (t.file->ValidateHeader() == read::kOk)
      for (const std::string& n : read::ListTableNames(*t.file)) it->second(n);
    return {};
  }
  // A closed table: its physical file (named as an open would name it) is
  // opened for reading just for this and released afterwards; a file this
  // process has open already is shared, as an open would share it.
  const std::string path = read::CompleteFileName(read::SplitTableName(t.full_name).file);
  if (path.empty()) return {};
  std::shared_ptr<read::PhysicalFile> physical;
  // Acquired read-only, per thread when the table's attributes say so, in the same way an open
  // would.
  if (read::AcquirePhysicalFile(path, read::kAccessRead, (t.desc.attributes & read::kAttrPerThread) != 0, t.owner,
                                *t.side, &physical) != read::kOk)
    return {};
  read::FileContext& file = *physical->context;
  std::vector<std::string> names;
  // EndOperation and the release run on the throwing path as well, so a damaged file is never left
  // acquired.
  try {
    if (file.ValidateHeader() == read::kOk) names = read::ListTableNames(file);
  } catch (...) {
    file.EndOperation();
    read::ReleasePhysicalFile(&physical);
    throw;
  }
  file.EndOperation();
  read::ReleasePhysicalFile(&physical);
  // Callbacks run only after the file is released, so they never run while it is held.
  for (const std::string& n : names) it->second(n);
  return {};
}

// Builds a key of the table-name kind byte followed by `after` and takes the first entry beyond
// it. If that entry is still a table name, the name is returned without its kind byte. With no
// "=", `after` is empty and the first name in the file comes back.
std::string Pnm(read::TableState& t, const std::string& after) {
  if (!t.IsOpen() || t.file == nullptr || t.file->ValidateHeader() != read::kOk) return {};
  Bytes key{format::kKindTableName};
  key.insert(key.end(), after.begin(), after.end());
  Entry e;
  if (!t.file->FindNext(key, &e) || e.key().empty() || e.key()[0] != format::kKindTableName) return {};
  return std::string(e.key().begin() + 1, e.key().end());
}

// Answers with the data counter's second word (lowest_unindexed) as signed decimal text, and
// writes a new value only when `assign` is set.
std::string Flags(read::TableState& t, bool assign, const std::string& value) {
  if (!t.IsOpen() || t.file == nullptr) return {};
  read::FileContext& file = *t.file;
  const Bytes key = format::CounterKey(t.table_number, format::kKindData);
  // Pending changes go to disk before the value is read.
  if (int r = StartWrite(file); r != read::kOk) return {};
  // Commits pending changes so the counter is read as it stands on disk.
  CommitFile(file);
  Entry e;
  std::uint8_t which = 0;
  format::CounterValue counter;
  // With no counter entry the default-constructed counter is used; a damaged entry throws.
  if (file.FindExact(key, &e)) format::ThrowIfCorrupt(format::ParseCounter(e, &which, &counter));
  // Printed as a signed 32-bit number, so a stored 0xFFFFFFFF answers "-1".
  const std::string before = std::to_string(static_cast<std::int32_t>(counter.lowest_unindexed));
  if (assign) {
    // Parsed as a 64-bit number and cut to 32 bits: "-1" stores 0xFFFFFFFF, and text that does not
    // parse stores 0.
    const auto flags = static_cast<std::uint32_t>(std::strtoll(value.c_str(), nullptr, 10));
    // The old entry is removed first so that only one counter entry remains; its count is carried
    // into the new entry unchanged.
    if (!e.bytes.empty()) Remove(file, key);
    Insert(file, format::MakeCounterEntry(t.table_number, format::kKindData, counter.count, flags));
    CommitFile(file);
  }
  EndWrite(file);
  return before;
}

}  // namespace

// Empty until the platform sets it; Send calls it only when it has been set.
std::function<void(const std::string&, const std::string&)>& EngineMessageBox() {
  static std::function<void(const std::string&, const std::string&)> box;
  return box;
}

// A function-local static, so the address REGISTER answers is the same on every call.
const DriverDescriptor& Driver() {
  static const DriverDescriptor descriptor{"Ravelock", "RAVELOCK"};
  return descriptor;
}

// Ids start at 1 and rise with each call, so a new registration never takes the id of an earlier
// one.
std::uint64_t RegisterNameList(std::function<void(const std::string&)> append) {
  static std::uint64_t next = 1;
  NameLists()[next] = std::move(append);
  return next++;
}

void UnregisterNameList(std::uint64_t id) { NameLists().erase(id); }

std::string Send(read::TableState& t, const std::string& command, int* error) {
  *error = read::kOk;
  // REGISTER answers with the descriptor's address as a decimal integer.
  if (command == "REGISTER") return std::to_string(reinterpret_cast<std::uintptr_t>(&Driver()));
  // The error is set whether or not the table is open; the box appears only for a closed table and
  // only when a hook is set.
  if (command == "IMPORTFILE") {
    if (!t.IsOpen() && EngineMessageBox())
      EngineMessageBox()("File Driver does not support File Import", "File Import");
    *error = read::kErrNotOpen;
    return {};
  }
  if (command.empty()) return {};
  std::string value;
  switch (std::toupper(static_cast<unsigned char>(command[0]))) {
    case 'D':
      if (MatchesNoCase(command, 0, "DecimalCheck")) {
        const std::string before = t.decimal_check_off ? "OFF" : "ON";
        // Any value starting with OFF, in any case, turns the check off; any other value turns it
        // on.
        if (Assignment(command, 12, &value)) t.decimal_check_off = MatchesNoCase(value, 0, "OFF");
        return before;
      }
      return {};
    case 'F':
      if (MatchesNoCase(command, 0, "FULLBUILD")) {
        const std::string before = (t.op_flags & read::kFlagFullBuild) ? "ON" : "OFF";
        if (Assignment(command, 9, &value)) {
          // A value starting with ON sets the flag; anything else clears it.
          if (MatchesNoCase(value, 0, "ON")) t.op_flags |= read::kFlagFullBuild;
          else t.op_flags &= ~read::kFlagFullBuild;
        }
        return before;
      }
      if (MatchesNoCase(command, 0, "FLAGS")) {
        const bool assign = Assignment(command, 5, &value);
        return Flags(t, assign, value);
      }
      return {};
    case 'P':
      // Tested before PNM, since PNM's prefix comparison would also accept this command. PNMQ with
      // no "=" does nothing.
      if (MatchesNoCase(command, 0, "PNMQ")) {
        if (Assignment(command, 4, &value)) Pnmq(t, value);
        return {};
      }
      if (MatchesNoCase(command, 0, "PNM")) {
        Assignment(command, 3, &value);
        return Pnm(t, value);
      }
      return {};
    case 'R':
      // READLEASE: how long, in milliseconds, a reading process may keep its
      // reader byte between reads (process-wide; 0 switches leases off).
      if (MatchesNoCase(command, 0, "READLEASE")) {
        const std::string before = std::to_string(read::ReaderLeaseMilliseconds());
        if (Assignment(command, 9, &value)) {
          char* end = nullptr;
          // Only a missing leading number is rejected: "5x" sets 5.
          const long ms = std::strtol(value.c_str(), &end, 10);
          // Not a number of 0 to 1000: the bound stays as it was.
          if (end != value.c_str() && ms >= 0 && ms <= 1000) read::SetReaderLeaseMilliseconds(static_cast<int>(ms));
        }
        return before;
      }
      return {};
    case 'T':
      if (MatchesNoCase(command, 0, "TCF")) {
        const std::string before = ControlFileName() ? *ControlFileName() : std::string();
        // The old name moves to PreviousControlFileName. Assigning an empty value stores an empty
        // name, which still counts as set.
        if (Assignment(command, 3, &value)) {
          PreviousControlFileName() = ControlFileName();
          ControlFileName() = value;
        }
        return before;
      }
      return {};
    default:
      return {};
  }
}

void ApplyOpenSwitches(read::TableState& t, const std::string& driver_string) {
  // Each switch takes the rest of the string. For "/FULLBUILD=ON/TCF=x" Send first gets
  // "FULLBUILD=ON/TCF=x", whose value "ON/TCF=x" still turns the flag on because it starts with
  // ON, and then gets "TCF=x". Errors are dropped.
  for (std::size_t at = driver_string.find('/'); at != std::string::npos; at = driver_string.find('/', at + 1)) {
    int error = 0;
    Send(t, driver_string.substr(at + 1), &error);
  }
}

}  // namespace engine::write
