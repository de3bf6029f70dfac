/*
 * Keeps a report's pages as numbered metafiles in one directory. Create picks or makes the
 * directory. MetafilePageSink writes each page to NextPath and counts it with Add only once it is
 * written. The destructor empties and removes a temporary directory.
 */
#include "platform/print/page_queue.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/print/page_metafile.h"

namespace platform::print {

int PageQueue::Create(const std::string& keep_directory, std::unique_ptr<PageQueue>* out, std::string* error) {
  if (!keep_directory.empty()) {
    // EEXIST is accepted so an existing directory can be used again; the stat below checks that
    // what exists really is a directory.
    if (::mkdir(keep_directory.c_str(), 0755) != 0 && errno != EEXIST) {
      int e = errno;
      if (error) *error = "cannot create " + keep_directory + ": " + std::strerror(e);
      return e;
    }
    struct stat st {};
    if (::stat(keep_directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (error) *error = keep_directory + " is not a directory";
      return ENOTDIR;
    }
    out->reset(new PageQueue(keep_directory, true));
    return 0;
  }
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp needs a writable buffer ending in XXXXXX and creates
  // the directory with mode 0700.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fnpages-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    int e = errno;
    if (error) *error = "cannot create a temporary directory in " + templ + ": " + std::strerror(e);
    return e;
  }
  out->reset(new PageQueue(buf.data(), false));
  return 0;
}

PageQueue::~PageQueue() {
  if (keep_) return;
  // The directory is private to this queue (made by mkdtemp), so everything
  // in it is ours: the pages and any preview images or PDF put beside them.
  if (DIR* dir = ::opendir(directory_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      ::unlink((directory_ + "/" + name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(directory_.c_str());
}

void PageQueue::RemovePages() {
  // count_ goes back to 0, so the next page is PAGE00001 again.
  for (size_t i = 0; i < count_; ++i) ::unlink(Name(i).c_str());
  count_ = 0;
}

std::string PageQueue::PagePath(int number) const {
  char name[32];
  // Page 7 gives /PAGE00007.WMF; past 99999 the number takes more digits.
  std::snprintf(name, sizeof name, "/PAGE%05d.WMF", number);
  return directory_ + name;
}

int MetafilePageSink::WritePage(const PageModel& page) {
  const std::string path = queue_.NextPath();
  const int result = WritePageMetafile(page, path, &scratch_);
  // On failure count_ is unchanged, so the next page goes to the same path.
  if (result != 0) {
    last_error_ = "cannot write " + path + ": " + std::strerror(result);
    return result;
  }
  queue_.Add();
  return 0;
}

}  // namespace platform::print
