/*
 * Runs process-wide transactions across several files. Logout enrols a file, starts its write and,
 * unless a control file name is set, registers the default control file of the file's folder.
 * Commit commits a lone dirty file directly; with several it uses CommitSeveral, which marks an id
 * in every control file, prepares each file's journal naming that control file and id, removes the
 * mark, then applies. JournalInProgress is the reading side of this: a commit is in progress while
 * its control file still holds the id. Frames hold the recursive engine lock so that one thread's
 * transaction shuts out other threads.
 */
#include "engine/write/transaction.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/write/commit.h"
#include "engine/write/file_locks.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

using format::Bytes;
using format::Entry;

inline constexpr auto kCodeTooManyControlFiles = static_cast<format::InternalCode>(2183);
// The most distinct default control files one transaction may register; one more throws code 2183
// through Corrupt.
constexpr std::size_t kMaxControlPaths = 100;

struct Registered {
  std::string path;
  std::string identity;
};

// One per process, shared by all threads (guarded by the engine lock).
struct TransactionState {
  // Logout inserts at the front, so the latest enrolled file comes first.
  std::vector<read::FileContext*> files;  // most recently enrolled first
  std::vector<Registered> control_paths;
};

TransactionState& Transaction() {
  static TransactionState state;
  return state;
}

// Keeps the trailing slash: "d/a.db" gives "d/", and "a.db" gives "".
std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string DefaultControlPath(const read::FileContext& file) { return Folder(file.path()) + kDefaultControlName; }

// The canonical path of a control file (its folder resolved); empty when
// the folder cannot be resolved.
std::string IdentityOf(const std::string& path) {
  // Resolving the folder lets "./x/ctl" and "x/ctl" compare equal; a bare name is looked up in
  // ".".
  std::string folder = Folder(path);
  if (folder.empty()) folder = ".";
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return {};
  return std::string(resolved) + "/" + path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

// A one-byte key, so a file holds at most one transaction entry.
const Bytes kTransactionKey{format::kKindTransaction};

Bytes MarkKey(std::uint32_t id) { return Bytes(format::MakeTransactionMark(id).bytes); }

struct ControlFile {
  std::string path;
  std::unique_ptr<read::FileContext> context;
};

int OpenControl(const std::string& path, ControlFile* out) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno == ENOENT ? read::kErrFileNotFound : read::kErrAccessDenied;
  out->path = path;
  out->context = std::make_unique<read::FileContext>(path, fd, true, std::nullopt, read::ShareClass::kFullyShared);
  WriteStateOf(*out->context);
  return 0;
}

// Runs `body` as one write of the control file, committed at its end.
template <class F>
int ControlWrite(read::FileContext& c, F body) {
  // EndWrite and EndOperation run even when StartWrite failed.
  int r = StartWrite(c);
  if (r == 0) {
    body(c);
    r = CommitFile(c);
  }
  EndWrite(c);
  c.EndOperation();
  return r;
}

// Every enrolled file drops its uncommitted changes and the header lock held since Logout; the
// lists are then cleared for the next transaction.
void EndTransaction() {
  TransactionState& t = Transaction();
  for (read::FileContext* f : t.files) {
    FileWriteState& s = WriteStateOf(*f);
    s.in_transaction = false;
    DiscardChanges(*f);
    s.ReleaseHeaderLock();
    s.writing = false;
  }
  t.files.clear();
  t.control_paths.clear();
}

int CommitSeveral(const std::vector<read::FileContext*>& dirty) {
  TransactionState& t = Transaction();
  std::vector<std::string> control_paths;
  // A set control file name is the only control file; otherwise every path registered by Logout is
  // used.
  if (ControlFileName()) {
    control_paths.push_back(*ControlFileName());
  } else {
    for (const Registered& r : t.control_paths) control_paths.push_back(r.path);
  }
  std::uint32_t id = TransactionClock()();
  std::vector<ControlFile> controls;
  int result = 0;

  // Mark the commit in progress in every control file, with an id none holds.
  for (bool retry = true; retry && result == 0;) {
    // Each pass starts with an empty list; any control file that already holds the id ends the
    // pass, and the next pass tries id+1.
    retry = false;
    controls.clear();
    for (const std::string& path : control_paths) {
      ControlFile cf;
      if ((result = OpenControl(path, &cf)) != 0) break;
      bool taken = false;
      result = ControlWrite(*cf.context, [&](read::FileContext& c) {
        Entry e;
        taken = c.FindExact(MarkKey(id), &e);
        if (!taken) Insert(c, format::MakeTransactionMark(id));
      });
      controls.push_back(std::move(cf));
      if (result != 0) break;
      if (taken) {
        ++id;
        retry = true;
        break;
      }
    }
  }

  // Phase 1 of every changed file, each naming the control file and the id.
  std::size_t prepared = 0;
  if (result == 0) {
    // With no name set, each file stores the default marker, which readers turn into the control
    // file of that file's own folder.
    const std::string name = ControlFileName() ? *ControlFileName() : kDefaultControlMarker;
    for (read::FileContext* f : dirty) {
      Entry old;
      // Any older transaction entry is removed, so the new one is the only one.
      if (f->FindExact(kTransactionKey, &old)) Remove(*f, kTransactionKey);
      Entry mark;
      format::ThrowIfCorrupt(format::MakeTransactionEntry(id, name, &mark));
      Insert(*f, mark);
      // When one prepare fails, the journals of the files prepared before it are reset.
      if ((result = PrepareCommit(*f)) != 0) {
        for (std::size_t i = 0; i < prepared; ++i) ResetJournal(*dirty[i]);
        break;
      }
      ++prepared;
    }
  }

  // The point of no return: the id leaves the control files (only those
  // that took it; after a failure before here they are cleaned up as well).
  for (ControlFile& cf : controls) {
    // Removing the mark is the commit point: after it JournalInProgress answers false, so the
    // prepared journals count as complete. The marks are removed even after a failure.
    const int r = ControlWrite(*cf.context, [&](read::FileContext& c) {
      Entry e;
      if (c.FindExact(MarkKey(id), &e)) Remove(c, MarkKey(id));
    });
    if (result == 0) result = r;
  }
  controls.clear();
  if (result == 0)
    for (read::FileContext* f : t.files) ApplyCommit(*f);
  return result;
}

// Owner thread and nesting depth of the frame holding the engine lock, guarded by the mutex.
struct Frame {
  std::mutex mutex;
  std::thread::id owner;
  int depth = 0;
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

}  // namespace

std::optional<std::string>& ControlFileName() {
  static std::optional<std::string> name;
  return name;
}

std::optional<std::string>& PreviousControlFileName() {
  static std::optional<std::string> name;
  return name;
}

std::function<std::uint32_t()>& TransactionClock() {
  static std::function<std::uint32_t()> clock = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Local time in seconds: at UTC+2 the clock reads 7200 above the UTC count.
    return static_cast<std::uint32_t>(now + local.tm_gmtoff);
  };
  return clock;
}

std::size_t EnrolledFiles() { return Transaction().files.size(); }

// Removes every occurrence of the file from the list.
void ForgetEnrolledFile(const read::FileContext* file) {
  auto& files = Transaction().files;
  files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

int Logout(read::FileContext& file) {
  TransactionState& t = Transaction();
  FileWriteState& s = WriteStateOf(file);
  // Only the first Logout of a file in a transaction enrols it; later calls only start the write
  // again.
  if (!s.in_transaction) {
    s.in_transaction = true;
    t.files.insert(t.files.begin(), &file);
  }
  if (!ControlFileName()) {
    const std::string path = DefaultControlPath(file);
    const std::string identity = IdentityOf(path);
    // A path whose folder cannot be resolved is not registered; duplicates are recognised by
    // identity, not by path text.
    if (!identity.empty()) {
      bool known = false;
      for (const Registered& r : t.control_paths) known = known || r.identity == identity;
      if (!known) {
        if (t.control_paths.size() >= kMaxControlPaths) Corrupt(kCodeTooManyControlFiles);
        t.control_paths.push_back({path, identity});
      }
    }
  }
  // Writing mode for the whole transaction: the header writer lock, once
  // taken by the first operation, stays until the transaction ends.
  s.writing = false;
  return StartWrite(file);
}

int Commit() {
  TransactionState& t = Transaction();
  std::vector<read::FileContext*> dirty;
  for (read::FileContext* f : t.files) {
    WriteStateOf(*f).in_transaction = false;
    if (WriteStateOf(*f).dirty) dirty.push_back(f);
  }
  int result = 0;
  try {
    // With no dirty file nothing is written and the answer is 0.
    if (dirty.size() == 1) result = CommitFile(*dirty.front());
    else if (dirty.size() > 1) result = CommitSeveral(dirty);
  } catch (...) {
    EndTransaction();
    throw;
  }
  EndTransaction();
  return result;
}

int Rollback() {
  EndTransaction();
  return 0;
}

int StartTransactionFrame() {
  Frame& f = TheFrame();
  {
    std::lock_guard<std::mutex> guard(f.mutex);
    // A nested start by the owner only deepens the frame. Another thread waits for the engine lock
    // without holding the frame mutex.
    if (f.depth > 0 && f.owner == std::this_thread::get_id()) {
      ++f.depth;
      return 0;
    }
  }
  // Holding the engine lock keeps every other thread's operations waiting;
  // the owner's own operations pass (the lock is recursive).
  read::EngineLock().lock();
  std::lock_guard<std::mutex> guard(f.mutex);
  f.owner = std::this_thread::get_id();
  f.depth = 1;
  return 0;
}

int EndTransactionFrame() {
  Frame& f = TheFrame();
  std::lock_guard<std::mutex> guard(f.mutex);
  // Calls from a thread that does not own the frame are ignored; the last end by the owner
  // unlocks.
  if (f.depth == 0 || f.owner != std::this_thread::get_id()) return 0;
  if (--f.depth == 0) {
    f.owner = std::thread::id();
    read::EngineLock().unlock();
  }
  return 0;
}

bool JournalInProgress(read::FileContext& file) {
  try {
    Entry e;
    // No transaction entry means no multi-file commit, so the answer is false. An unreadable
    // entry, a control file that cannot be opened or validated, or corruption all answer true.
    if (!file.FindExact(kTransactionKey, &e)) return false;
    format::TransactionValue v;
    if (!format::Ok(format::ParseTransaction(e, &v))) return true;
    const std::string path = v.tcf_name == kDefaultControlMarker ? DefaultControlPath(file) : v.tcf_name;
    int fd = -1;
    // Access denied may be passing (the file in use): try again a while,
    // then take the safe answer.
    for (int attempt = 0; attempt < 100; ++attempt) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 || errno != EACCES) break;
      EngineSleep()(10);
    }
    if (fd < 0) return true;
    read::FileContext control(path, fd, false, std::nullopt, read::ShareClass::kFullyShared);
    if (control.ValidateHeader() != read::kOk) return true;
    Entry mark;
    // The commit is still in progress exactly while the control file holds the mark's id.
    const bool found = control.FindExact(MarkKey(v.transaction_id), &mark);
    control.EndOperation();
    return found;
  } catch (const format::CorruptionError&) {
    return true;
  }
}

}  // namespace engine::write
