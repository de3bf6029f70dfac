// A shared read-only mapping of a whole table file, through which pages are
// read without a system call each. A shared mapping sees every write to the
// file at once (it is the same page cache that pread reads), so a read
// through it is as current as a read of the file.
//
// The mapping covers the file as long as it was when mapped; Map() again
// grows it to the file's present size. Every access to the mapped bytes goes
// through Copy() or Read(), under the SIGBUS guard: a file cut underneath
// (by someone outside the locking rules) makes them answer false and drops
// the mapping, and the caller reads the file instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/read/map_guard.h"

namespace engine::read {

class FileMap {
 public:
  FileMap() = default;
  ~FileMap() { Unmap(); }
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  // Maps the file of `fd` as far as it reaches now (replacing an older,
  // shorter mapping). False when nothing is mapped: an empty file (tried
  // again later), or one that cannot be mapped at all (not tried again until
  // Forget()).
  bool Map(int fd);
  void Unmap();
  // For a new handle: unmaps and tries again at the next Map.
  void Forget() {
    Unmap();
    refused_ = false;
  }
  bool mapped() const { return base_ != nullptr; }
  bool refused() const { return refused_; }
  // Bytes of the file the mapping reaches (0 when unmapped).
  std::uint64_t size() const { return size_; }
  bool Covers(std::uint64_t offset, std::size_t n) const { return offset <= size_ && n <= size_ - offset; }

  // Copies n mapped bytes at `offset` (Covers() holds) to `out`. False when
  // the file was cut meanwhile: the mapping is dropped.
  bool Copy(std::uint64_t offset, std::uint8_t* out, std::size_t n);
  // Runs f(bytes) on the mapped bytes from `offset` (Covers() holds), under
  // the guard; the bytes may be touched only inside f, and f must keep no
  // object with a destructor alive while it touches them (see map_guard.h).
  // False when the file was cut meanwhile: the mapping is dropped and f's
  // work is to be thrown away.
  template <typename F>
  bool Read(std::uint64_t offset, F& f) {
    const std::uint8_t* bytes = base_ + offset;
    auto run = [&] { f(bytes); };
    if (RunGuarded(base_, base_ + length_, run)) return true;
    Unmap();
    return false;
  }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t length_ = 0;  // bytes mapped (whole memory pages)
  std::uint64_t size_ = 0;  // bytes of the file inside the mapping
  bool refused_ = false;
};

}  // namespace engine::read
