/*
 * Positional POSIX I/O that loops until the whole request is done and retries on EINTR; writes
 * report errno or 5, reads report the count or -1.
 */
#include "engine/write/file_io.h"

#include <cerrno>
#include <unistd.h>

namespace engine::write {

int PosixFileIo::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A pwrite that writes zero bytes would loop forever, so it counts as the engine's short
    // write.
    if (r == 0) return 5;
    done += static_cast<std::size_t>(r);
  }
  return 0;
}

long PosixFileIo::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, data + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // At end of file the count comes back short, not as an error.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

int PosixFileIo::Flush() {
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace engine::write
