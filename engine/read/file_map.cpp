/*
 * Keeps a shared read-only mapping of a whole file, rounded up to whole pages, together with the
 * file size it covers. A failure to install the guard, stat the file or map it sets refused_, so
 * later Map() calls fail at once until Forget(). Copy() reads only through the guarded Read().
 */
#include "engine/read/file_map.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

namespace engine::read {

bool FileMap::Map(int fd) {
  if (refused_) return false;
  if (fd < 0 || !InstallMapGuard()) {
    refused_ = true;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::size_t>::max() / 2) {
    Unmap();
    refused_ = true;
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (base_ != nullptr && size == size_) return true;
  Unmap();
  if (size == 0) return false;  // may grow: tried again later
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Example: with 4096-byte pages a 5000-byte file maps 8192 bytes, while size_ stays 5000 so
  // Covers() stops at the file's end.
  const std::size_t length = (static_cast<std::size_t>(size) + page - 1) / page * page;
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    refused_ = true;
    return false;
  }
  base_ = static_cast<std::uint8_t*>(p);
  length_ = length;
  size_ = size;
  return true;
}

void FileMap::Unmap() {
  if (base_ != nullptr) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  size_ = 0;
}

bool FileMap::Copy(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
  auto copy = [&](const std::uint8_t* bytes) { std::memcpy(out, bytes, n); };
  return Read(offset, copy);
}

}  // namespace engine::read
