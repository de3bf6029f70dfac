#include <sys/stat.h>
#include "engine/read/physical_files.h"
#include "engine/read/table_open.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/memory_keys.h"
#include "engine/read/table_state.h"

namespace engine::read {
namespace {

using FileList = std::vector<std::shared_ptr<PhysicalFile>>;

// Declared process-wide; guarded by the engine lock of the operation entry.
FileList& ProcessList() {
  static FileList list;
  return list;
}
FileList& ThreadList() {
  thread_local FileList list;
  return list;
}

int ErrorOfErrno(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EISDIR: return kErrFileNotFound;
    default: return kErrAccessDenied;
  }
}

int Sharing(int mode) { return mode & 0x70; }

// Stricter of two sharing modes: when one side shares all, the other's;
// otherwise exclusive.
int StricterSharing(int a, int b) {
  if (Sharing(a) == kDenyNone) return Sharing(b);
  if (Sharing(b) == kDenyNone) return Sharing(a);
  return Sharing(a) == Sharing(b) ? Sharing(a) : kDenyAll;
}

int OpenHandle(const std::string& name, int mode, int* fd) {
  const bool write = (mode & 3) != 0;
  int f = ::open(name.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (f < 0) return ErrorOfErrno(errno);
  // A folder opens for reading but is no table file: refused here, before a
  // read of it could pass for damage.
  struct stat st {};
  if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(f);
    return kErrInvalidFile;
  }
  *fd = f;
  return kOk;
}

}  // namespace

ShareClass ShareClassOf(int mode) {
  switch (Sharing(mode)) {
    case kDenyWrite: return ShareClass::kDenyWrite;
    case kDenyAll:
    case kDenyRead: return ShareClass::kExclusive;
    default: return ShareClass::kFullyShared;
  }
}

int AcquirePhysicalFile(const std::string& name, int mode, bool per_thread, const std::string& owner,
                        const WriteSide& side, std::shared_ptr<PhysicalFile>* out) {
  if (mode < 16) mode |= kDenyNone;
  FileList& list = per_thread ? ThreadList() : ProcessList();
  // Names compare exactly: on this system file names are case-sensitive.
  for (auto& f : list) {
    if (f->name != name) continue;
    if (f->mode != mode) {
      const int merged = (((f->mode & 3) != 0 || (mode & 3) != 0) ? kAccessReadWrite : kAccessRead) |
                         StricterSharing(f->mode, mode);
      if (merged != f->mode) {
        int fd = -1;
        if (int r = OpenHandle(name, merged, &fd); r != kOk) return r;
        if (int r = f->share.Widen(merged); r != kOk) {
          ::close(fd);
          return r;
        }
        f->context->ReplaceHandle(fd, (merged & 3) != 0, ShareClassOf(merged));
        f->mode = merged;
      }
    }
    ++f->uses;
    *out = f;
    return kOk;
  }
  int fd = -1;
  if (int r = OpenHandle(name, mode, &fd); r != kOk) return r;
  auto f = std::make_shared<PhysicalFile>();
  if (int r = f->share.Register(fd, mode); r != kOk) {
    ::close(fd);
    return r;
  }
  std::optional<format::OwnerKey> key;
  if (!owner.empty()) key = format::MakeOwnerKey(owner);
  f->name = name;
  f->context = std::make_unique<FileContext>(name, fd, (mode & 3) != 0, key, ShareClassOf(mode));
  side.AttachToFile(*f->context);
  f->uses = 1;
  f->mode = mode;
  f->per_thread = per_thread;
  list.push_back(f);
  *out = f;
  return kOk;
}

void ReleasePhysicalFile(std::shared_ptr<PhysicalFile>* file) {
  if (!*file) return;
  std::shared_ptr<PhysicalFile> f = std::move(*file);
  file->reset();
  if (--f->uses > 0) return;
  FileList& list = f->per_thread ? ThreadList() : ProcessList();
  list.erase(std::remove(list.begin(), list.end(), f), list.end());
  f->context.reset();
}

std::size_t OpenPhysicalFileCount() { return ProcessList().size(); }

}  // namespace engine::read

namespace engine::read {

TableState::~TableState() {
  if (!physical) return;
  std::lock_guard<std::recursive_mutex> guard(EngineLock());
  // Changes the table left pending are written, not dropped with it.
  try {
    if (file != nullptr) (void)CommitBeforeClose(*this);
  } catch (...) {
    // Damage met while committing: the file keeps its committed state.
  }
  ReleasePhysicalFile(&physical);
  DropMemoryKeys(*this);
}

}  // namespace engine::read
