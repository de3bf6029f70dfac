/*
 * Serves the parser's positioned reads from either a caller's byte span or a read-only file. Both
 * sources return kEnd when nothing is left at the offset and kShort when only part of the request
 * is there, so a clean end can be told from a truncated record. FileSource keeps a 64 KiB
 * read-ahead window that is refilled from the requested offset, so consecutive small record reads
 * come from memory. Open must succeed before ReadAt, and Close drops the window.
 */
#include "output/metafile_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace output {

ReadStatus BufferSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  // An empty request succeeds even past the end.
  if (out.empty()) return ReadStatus::kOk;
  if (offset >= bytes_.size()) return ReadStatus::kEnd;
  uint64_t left = bytes_.size() - offset;
  // On a partial request nothing is copied.
  if (left < out.size()) return ReadStatus::kShort;
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return ReadStatus::kOk;
}

uint64_t BufferSource::Remaining(uint64_t offset) {
  return offset >= bytes_.size() ? 0 : bytes_.size() - offset;
}

FileSource::~FileSource() { Close(); }

int FileSource::Open(const std::string& path) {
  // Opening again first closes the previous file.
  Close();
  // The page is only read; opening read-only keeps other readers possible.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory gives EISDIR. Any other non-regular file, or a failed fstat, gives EINVAL.
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd_);
    fd_ = -1;
    return err;
  }
  // The size is taken once, and Remaining relies on it.
  size_ = static_cast<uint64_t>(st.st_size);
  return 0;
}

int FileSource::Close() {
  window_.clear();
  window_offset_ = 0;
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

ReadStatus FileSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (fd_ < 0) return ReadStatus::kFailed;
  if (out.empty()) return ReadStatus::kOk;
  constexpr size_t kWindow = 64 * 1024;
  auto covered = [&] {
    return offset >= window_offset_ && offset - window_offset_ <= window_.size() &&
           window_.size() - (offset - window_offset_) >= out.size();
  };
  // Requests larger than the window bypass it and go straight to the file.
  if (!covered() && out.size() <= kWindow) {
    // Refill from `offset`: as much as the file holds, up to the window.
    const uint64_t wanted = offset >= size_ ? 0 : std::min<uint64_t>(kWindow, size_ - offset);
    window_.resize(static_cast<size_t>(wanted));
    window_offset_ = offset;
    ReadStatus filled = ReadFromFile(offset, window_);
    if (filled == ReadStatus::kFailed) {
      window_.clear();
      return filled;
    }
    // After a short refill the window is emptied, and the direct read reports kShort or kEnd.
    if (filled != ReadStatus::kOk) window_.clear();  // the file is shorter than at open
  }
  if (covered()) {
    std::memcpy(out.data(), window_.data() + (offset - window_offset_), out.size());
    return ReadStatus::kOk;
  }
  // Past the end, reaching past it, or larger than the window: the file decides.
  return ReadFromFile(offset, out);
}

ReadStatus FileSource::ReadFromFile(uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      // A read interrupted by a signal is retried.
      if (errno == EINTR) continue;
      return ReadStatus::kFailed;
    }
    // A zero-byte read means end of file.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == out.size()) return ReadStatus::kOk;
  return done == 0 ? ReadStatus::kEnd : ReadStatus::kShort;
}

uint64_t FileSource::Remaining(uint64_t offset) {
  if (fd_ < 0) return 0;
  return offset >= size_ ? 0 : size_ - offset;
}

}  // namespace output
