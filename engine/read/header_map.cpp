/*
 * Maps the first n bytes of a file, rounded up to whole pages, for Copy() to read under the SIGBUS
 * guard. Each Map() first drops the old mapping. A file shorter than n fails only that call, while
 * a bad fd, a zero n, or a guard, fstat or mmap failure sets refused_ until Forget().
 */
#include "engine/read/header_map.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/read/map_guard.h"

namespace engine::read {

bool HeaderMap::Map(int fd, std::size_t n) {
  Unmap();
  if (refused_) return false;
  if (fd < 0 || n == 0 || !InstallMapGuard()) {
    refused_ = true;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refused_ = true;
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) < n) return false;  // may grow: tried again later
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t length = (n + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                             static_cast<std::size_t>(page);
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    refused_ = true;
    return false;
  }
  base_ = static_cast<std::uint8_t*>(p);
  length_ = length;
  n_ = n;
  return true;
}

void HeaderMap::Unmap() {
  if (base_ != nullptr) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  n_ = 0;
}

bool HeaderMap::Copy(std::uint8_t* out, std::size_t n) {
  // With nothing mapped, or more bytes asked for than Map() was given, this fails without touching
  // memory.
  if (base_ == nullptr || n > n_) return false;
  auto copy = [&] { std::memcpy(out, base_, n); };
  if (RunGuarded(base_, base_ + length_, copy)) return true;
  Unmap();
  return false;
}

}  // namespace engine::read
