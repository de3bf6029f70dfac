/*
 * Stages output with POSIX calls. Begin creates a hidden temporary file beside the target, or uses
 * the target itself when it is a non-regular file. Commit renames the temporary over the target,
 * and Abandon unlinks it. pending_ is true only while a temporary made by Begin is still this
 * object's to remove. StagedSet renames a batch in order; after its first failure it unlinks the
 * rest.
 */
#include "output/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace output {
namespace {

std::string Reason(int err) { return std::strerror(err); }

// The mode a newly created file would get, as a plain open would give it.
mode_t CreationMode() {
  // The umask can be read only by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool StagedFile::Begin(const std::string& target, std::string* error) {
  Abandon();
  target_ = target;
  stream_ = false;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = "cannot write " + target + ": it is a folder";
    errno = EISDIR;
    return false;
  }
  // A missing target fails stat and takes the staged path below.
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe takes the bytes as they come; nothing to move.
    stream_ = true;
    write_path_ = target;
    return true;
  }
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // For example "out/a.htm" becomes "out/.a.htm.XXXXXX", and mkstemp replaces the X's.
  std::string temp = dir + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    const int e = errno;
    *error = "cannot write " + target + ": " + Reason(e);
    errno = e;
    return false;
  }
  ::fchmod(fd, CreationMode());
  ::close(fd);
  write_path_ = temp;
  pending_ = true;
  return true;
}

bool StagedFile::Commit(std::string* error) {
  if (stream_ || !pending_) return true;
  // pending_ is cleared before the rename, so a failed rename's temporary is unlinked here and
  // never again by Abandon.
  pending_ = false;
  if (::rename(write_path_.c_str(), target_.c_str()) != 0) {
    const int e = errno;
    *error = "cannot write " + target_ + ": " + Reason(e);
    ::unlink(write_path_.c_str());
    errno = e;
    return false;
  }
  return true;
}

void StagedFile::Abandon() {
  if (pending_) ::unlink(write_path_.c_str());
  pending_ = false;
}

void StagedSet::Add(const std::string& temporary, const std::string& target) {
  files_.push_back(Pending{temporary, target});
}

bool StagedSet::CommitAll(std::string* error) {
  bool ok = true;
  for (const Pending& f : files_) {
    // After the first failed rename, no further renames happen. That file and every later one are
    // unlinked, while files already moved stay in place.
    if (ok && ::rename(f.temporary.c_str(), f.target.c_str()) != 0) {
      *error = "cannot write " + f.target + ": " + Reason(errno);
      ok = false;
    }
    if (!ok) ::unlink(f.temporary.c_str());
  }
  files_.clear();
  return ok;
}

void StagedSet::AbandonAll() {
  for (const Pending& f : files_) ::unlink(f.temporary.c_str());
  files_.clear();
}

}  // namespace output
