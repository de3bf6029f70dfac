// COPY and RENAME of a closed table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "engine/format/entry_kinds.h"
#include "engine/format/numbering.h"
#include "engine/read/codes.h"
#include "engine/read/physical_files.h"
#include "engine/read/table_names.h"
#include "engine/write/commit.h"
#include "engine/write/table_ops.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {

using format::Bytes;
using format::Entry;
using read::FileObject;
using read::TableState;

namespace {

// The longest completed target path accepted; a longer one answers kErrBadFileName.
constexpr std::size_t kMaxPath = 259;

// Decides whether the whole-file route is tried: it is used only when neither name contains the
// table separator.
bool HasSeparator(const std::string& s) { return s.find(read::kTableSeparator) != std::string::npos; }

// Copies in 64 KiB chunks. A source that will not open gives kErrFileNotFound, and every other
// failure gives kErrAccessDenied. On failure the partial target is unlinked.
int CopyBytes(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return read::kErrFileNotFound;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return read::kErrAccessDenied;
  }
  char buffer[65536];
  int r = read::kOk;
  // A read of 0 ends the copy; a short write counts as a failure.
  for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) != 0;) {
    if (n < 0 || ::write(out, buffer, static_cast<std::size_t>(n)) != n) {
      r = read::kErrAccessDenied;
      break;
    }
  }
  ::close(in);
  // A failing close fails the copy too, since write errors can surface only there.
  if (::close(out) != 0) r = read::kErrAccessDenied;
  if (r != read::kOk) ::unlink(to.c_str());
  return r;
}

// Step 1: a whole single-table file copied or moved. 0, 45, or another
// error (then the table-by-table copy is tried).
int CopyWholeFile(const std::string& source, std::string target, bool rename) {
  struct stat st {};
  // A directory target gets the source's base name: source "/d/a.db" with target "/t" gives
  // "/t/a.db", without name completion.
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const std::size_t slash = source.rfind('/');
    target += "/" + source.substr(slash == std::string::npos ? 0 : slash + 1);
  } else {
    target = read::CompleteFileName(target);
  }
  if (target.size() > kMaxPath) return read::kErrBadFileName;
  if (rename) {
    // Rename first; when that fails, copy the bytes and unlink the source only if the copy
    // succeeded.
    if (::rename(source.c_str(), target.c_str()) == 0) return read::kOk;
    const int r = CopyBytes(source, target);
    if (r == read::kOk) ::unlink(source.c_str());
    return r;
  }
  return CopyBytes(source, target);
}

std::uint32_t FindTable(read::FileContext& c, const std::string& name) {
  Entry e;
  if (!c.FindExact(format::TableNameKey(name), &e)) return 0;
  std::string n;
  std::uint32_t number = 0;
  if (format::InternalCode code = format::ParseTableName(e, &n, &number); !format::Ok(code)) Corrupt(code);
  return number;
}

std::uint32_t Raise(std::uint8_t* p, std::uint32_t base, std::uint32_t* highest) {
  const std::uint32_t v = format::LoadU32Be(p) + base;
  format::StoreU32Be(p, v);
  if (v > *highest) *highest = v;
  return v;
}

// The entry of the source table renumbered for the target: table number T,
// record numbers raised by B.
Entry Renumber(const Entry& e, std::uint32_t target, std::uint32_t base, std::uint32_t* highest) {
  // The first 4 key bytes hold the table number and byte 4 holds the kind. For data and memo
  // entries, bytes 5 to 8 hold a record number. Other key kinds carry it in the entry's last 4
  // bytes. With base 100, record 7 becomes 107.
  Entry out = e;
  std::uint8_t* key = out.bytes.data();
  format::StoreU32Be(key, target);
  const std::uint8_t kind = key[4];
  if (kind == format::kKindData || kind == format::kKindMemo) {
    Raise(key + 5, base, highest);
  } else if (kind == format::kKindCounter) {
    // The second word (a completeness marker or FLAGS value) is a record number.
    format::CounterValue v;
    std::uint8_t which = 0;
    if (format::InternalCode c = format::ParseCounter(e, &which, &v); !format::Ok(c)) Corrupt(c);
    // A zero second word stays zero; any other value is shifted by base like a record number.
    if (v.lowest_unindexed != 0) v.lowest_unindexed += base;
    out = format::MakeCounterEntry(target, which, v.count, v.lowest_unindexed);
  } else if (kind <= format::kKindMaxKey && out.bytes.size() >= 4) {
    Raise(out.bytes.data() + out.bytes.size() - 4, base, highest);
  }
  return out;
}

}  // namespace

int CopyTable(TableState& t, FileObject&, const std::string& target_name, bool rename) {
  // The whole-file route is final only on success or on a name that is too long; any other error
  // falls through to the entry-by-entry copy.
  if (!HasSeparator(target_name) && !HasSeparator(t.full_name)) {
    const std::string source = read::CompleteFileName(read::SplitTableName(t.full_name).file);
    if (int r = CopyWholeFile(source, target_name, rename); r == read::kOk || r == read::kErrBadFileName) return r;
  }
  const read::TableName from = read::SplitTableName(t.full_name);
  const read::TableName to = read::SplitTableName(target_name);
  const std::string from_path = read::CompleteFileName(from.file);
  const std::string to_path = read::CompleteFileName(to.file);
  if (to_path.size() > kMaxPath) return read::kErrBadFileName;

  std::shared_ptr<read::PhysicalFile> source, target;
  int r = read::AcquirePhysicalFile(from_path, read::kAccessReadWrite | read::kDenyNone, false, t.owner, *t.side, &source);
  if (r != read::kOk) return r;
  {
    // Creates the target file if it is missing, so that AcquirePhysicalFile can open it.
    const int fd = ::open(to_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      read::ReleasePhysicalFile(&source);
      return read::kErrAccessDenied;
    }
    ::close(fd);
  }
  r = read::AcquirePhysicalFile(to_path, read::kAccessReadWrite | read::kDenyNone, false, t.owner, *t.side, &target);
  if (r != read::kOk) {
    read::ReleasePhysicalFile(&source);
    return r;
  }
  read::FileContext& s = *source->context;
  read::FileContext& d = *target->context;
  // Source and target may be one physical file. Writes are then started, ended and discarded once,
  // on that one context.
  const bool same = &s == &d;
  // Used on every exit: on failure it drops the uncommitted changes, then ends the writes and
  // operations and releases both files.
  auto finish = [&](int result) {
    if (result != read::kOk) {
      DiscardChanges(d);
      if (!same) DiscardChanges(s);
    }
    EndWrite(d);
    d.EndOperation();
    if (!same) {
      EndWrite(s);
      s.EndOperation();
    }
    read::ReleasePhysicalFile(&target);
    read::ReleasePhysicalFile(&source);
    return result;
  };
  try {
    if ((r = StartWrite(s)) != read::kOk) return finish(r);
    if (!same && (r = StartWrite(d)) != read::kOk) return finish(r);
    EnsureRoot(d);
    // The source is opened (found) before anything of the target goes, so a
    // missing source leaves an existing target table as it was.
    const std::uint32_t number = FindTable(s, from.table);
    if (number == 0) return finish(read::kErrFileNotFound);
    // An existing target table makes RENAME fail; COPY replaces it, removing its name entry and
    // all its entries.
    if (const std::uint32_t existing = FindTable(d, to.table); existing != 0) {
      if (rename) return finish(read::kErrAccessDenied);
      if (same && existing == number) return finish(read::kOk);  // a copy onto itself keeps it
      Remove(d, format::TableNameKey(to.table));
      DeleteTableEntries(d, existing);
    }
    // The locale entry moves with the other entries (rather than being
    // dropped first), so the target keeps the collation its keys were
    // written with.
    if (rename) Remove(s, format::TableNameKey(from.table));
    std::uint32_t new_number = number;
    // A rename within one file keeps the table number and every entry; only the name entry
    // changes.
    if (!(rename && same)) {
      std::uint32_t base = 0;
      // Two numbers are issued from the target header: the new table number, and the base added to
      // every copied record number.
      if (format::InternalCode c = format::IssueNumber(&d.mutable_header(), &new_number); !format::Ok(c)) Corrupt(c);
      if (format::InternalCode c = format::IssueNumber(&d.mutable_header(), &base); !format::Ok(c)) Corrupt(c);
      std::uint32_t highest = 0;
      Bytes after(4);
      format::StoreU32Be(after.data(), number);
      Entry e;
      // Walks the source from its table-number prefix, each search starting after the last key
      // copied, until an entry of another table appears.
      while (s.FindNext(after, &e) && e.key().size() >= 4 && format::TableNumberOf(e.key()) == number) {
        after.assign(e.key().begin(), e.key().end());
        Insert(d, Renumber(e, new_number, base, &highest));
        // A rename removes each source entry once its renumbered copy is inserted.
        if (rename) Remove(s, after);
      }
      // The target header's last_number is raised to at least the highest record number written.
      if (highest > d.header().last_number) d.mutable_header().last_number = highest;
      WriteStateOf(d).dirty = true;
    }
    Entry name;
    if (format::InternalCode c = format::MakeTableNameEntry(to.table, new_number, &name); !format::Ok(c)) Corrupt(c);
    Insert(d, name);
    r = CommitFile(d);
    // The target is committed first; the source is committed only if that succeeded.
    if (r == read::kOk && !same) r = CommitFile(s);
    return finish(r);
  } catch (...) {
    // After any exception the changes are discarded and both files released before the exception
    // goes on.
    finish(read::kErrFileSystem);
    throw;
  }
}

}  // namespace engine::write
