/*
 * Carries out `rvk build` and `rvk export`. Build opens the table read/write without denying
 * access to others, locks the table, then posts a build of the whole file or of one key. The build
 * runs either directly or under the terminal progress window, and engine error codes become
 * readable failures. Export lists the tables and makes sure the directory exists. It then dumps
 * each table as CSV through Dump into a temporary file, which is renamed into place. Every failure
 * goes through Fail, so each command returns 0 or 1.
 */
#include "tools/rvk/write_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <vector>

#include "engine/read/codes.h"
#include "engine/read/value_text.h"
#include "engine/write/deferred_build.h"
#include "engine/entry/entry.h"
#include "tools/rvk/build_window.h"
#include "tools/rvk/interrupt_watch.h"

namespace rvk {

using engine::entry::TableReader;

namespace {

// Writes one "rvk: NAME: PROBLEM" line and returns 1, so callers can return its result as the
// command's status.
int Fail(std::ostream& err, const std::string& name, const std::string& problem) {
  err << "rvk: " << name << ": " << problem << "\n";
  return 1;
}

}  // namespace

int Build(const std::string& name, const Options& o, std::ostream& out, std::ostream& err,
          std::function<bool()> cancelled) {
  TableReader reader;
  // Read/write and shared, then the table lock: a build needs the table to
  // itself, and runs beside other processes' work on the file (imports,
  // readers), each writer waiting for the header writer lock in turn.
  if (int e = reader.Open(name, o.password, "", engine::read::kAccessReadWrite | engine::read::kDenyNone); e != 0)
    return Fail(err, name, "cannot open the table for building: " + EngineText(e));
  // The operation's result is not returned; it is read back from reader.error() just after. Every
  // later Operation call follows the same pattern.
  engine::entry::Operation(engine::read::kOpLockFile, reader.file());
  if (int e = reader.error(); e != 0)
    return Fail(err, name, "cannot lock the table for building: " + EngineText(e));
  engine::read::OperationArgs args;
  int code = engine::read::kOpBuildFile;
  if (!o.key.empty()) {
    // A negative index means the table has no such key. A found key switches the build from every
    // key to that one key.
    args.key = reader.FindKey(o.key);
    if (args.key < 0) return Fail(err, name, "no key " + o.key);
    code = engine::read::kOpBuildKey;
  }
  const std::string what = o.key.empty() ? "every key" : "key " + o.key;
  int e = 0;
  // A progress value of 1 forces the window. A negative value means automatic: the window is used
  // only when stderr is a terminal. Any other value builds directly.
  if (o.progress == 1 || (o.progress < 0 && ::isatty(STDERR_FILENO) == 1)) {
    // Deferred to the progress window: the build is posted, then run by it.
    InterruptWatch watch;
    TerminalBuildWindow window(err, "building " + what + " of " + name, std::move(cancelled));
    engine::read::OperationArgs mark;
    mark.property = engine::write::kPropertyBuildGranularity;
    // The granularity is set before the build is posted, so that the posted build reports its
    // steps to the window.
    mark.text = "100";  // a report at every step
    engine::entry::Operation(engine::read::kOpSetProperty, reader.file(), mark);
    engine::entry::Operation(code, reader.file(), args);
    e = reader.error();
    // If posting fails, the window never runs. Otherwise the result of RunPosted is the build's
    // result.
    if (e == 0) e = window.RunPosted();
  } else {
    engine::entry::Operation(code, reader.file(), args);
    e = reader.error();
  }
  // Duplicate keys and cancellation are tested before the general case so they get their own
  // messages.
  if (e == engine::read::kErrDuplicateKey)
    return Fail(err, name, "duplicate key values: the key holds the other records and stays incomplete");
  if (e == engine::read::kErrBuildCancelled)
    return Fail(err, name, "build cancelled: the keys not yet built stay incomplete; run rvk build again");
  if (e != 0) return Fail(err, name, "build failed: " + EngineText(e));
  out << "built " << what << " of " << name << "\n";
  return 0;
}

std::string SafeFileName(const std::string& table) {
  static const char* kHex = "0123456789ABCDEF";
  std::string safe;
  // The bytes are read as unsigned char, so c >> 4 and c & 15 both fall in 0..15. For example,
  // 0xE9 gives "%E9".
  for (const unsigned char c : table) {
    if (std::isalnum(c) || c == '_' || c == '-' || c == '$') {
      safe += static_cast<char>(c);
    } else {
      safe += '%';
      safe += kHex[c >> 4];
      safe += kHex[c & 15];
    }
  }
  // An empty table name gives "%", so the path never becomes a bare ".csv".
  return safe.empty() ? "%" : safe;
}

int Export(const std::string& file, const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
  std::vector<std::string> names;
  engine::read::ErrorState errors;
  if (int e = TableReader::ListTables(file, o.password, &names, &errors); e != 0)
    return Fail(err, file, "cannot list the tables: " + EngineText(e));
  ::mkdir(dir.c_str(), 0755);
  struct stat st {};
  // The result of mkdir is ignored and stat decides. An existing directory passes, and a plain
  // file at that path fails.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(err, dir, "not a directory");
  // Each file is written under a temporary name and moved into place when
  // complete: a failed export never replaces an earlier good one. The first
  // failure stops the export.
  for (const std::string& table : names) {
    const std::string safe = SafeFileName(table);
    const std::string path = dir + "/" + safe + ".csv";
    // The temporary file sits in the same directory behind a leading dot, so the rename stays
    // within one directory.
    const std::string temp = dir + "/." + safe + ".csv.partial";
    std::ofstream csv(temp, std::ios::binary | std::ios::trunc);
    if (!csv) return Fail(err, path, std::string("cannot be written: ") + std::strerror(errno));
    Options dump = o;
    dump.format = "csv";
    // "\\!" joins the file and table in the form ResolveTable reads as the table name.
    const int dumped = Dump(file + "\\!" + table, dump, csv, err);
    // errno is cleared so that a failure on close can be told apart. It is saved before rename or
    // unlink can change it.
    errno = 0;
    csv.close();
    const int close_errno = errno;
    if (dumped != 0 || !csv || ::rename(temp.c_str(), path.c_str()) != 0) {
      // The close error is preferred, then the rename error. A failed dump with neither gives just
      // "not written".
      const int e = close_errno != 0 ? close_errno : errno;
      ::unlink(temp.c_str());
      return Fail(err, path,
                  std::string("not written") + (e != 0 ? std::string(": ") + std::strerror(e) : "") +
                      "; the export stopped here");
    }
    out << path;
    // The substr drops the opening quote of the JSON string, so the name shows escaped and ends
    // with its closing quote.
    if (safe != table) out << " (table \"" << engine::read::JsonString(table).substr(1, std::string::npos) << " has characters a file name cannot hold; they are written as %XX)";
    out << "\n";
  }
  return 0;
}

}  // namespace rvk
