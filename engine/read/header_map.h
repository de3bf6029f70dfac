// A shared read-only mapping of the start of a table file, through which
// the header is read at every operation of the fully shared class without a
// system call. A shared mapping of a file sees every write to that file at
// once (it is the same page cache that pread reads), so it is as current as
// a read of the file.
//
// A mapped page that the file no longer reaches (the file was cut to nothing
// by someone outside the locking rules) raises SIGBUS on access. Copy()
// catches that fault and answers false; the caller then reads the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::read {

class HeaderMap {
 public:
  HeaderMap() = default;
  ~HeaderMap() { Unmap(); }
  HeaderMap(const HeaderMap&) = delete;
  HeaderMap& operator=(const HeaderMap&) = delete;

  // Maps the first `n` bytes of `fd` when the file holds at least that
  // many; false (nothing mapped) otherwise or when mapping fails. A handle
  // whose file cannot be mapped at all (mmap refused) is not tried again
  // until Forget().
  bool Map(int fd, std::size_t n);
  void Unmap();
  bool mapped() const { return base_ != nullptr; }
  bool refused() const { return refused_; }
  // For a new handle: unmaps and tries again at the next Map.
  void Forget() {
    Unmap();
    refused_ = false;
  }

  // Copies the mapped bytes to `out` (the `n` given to Map). False when the
  // file was cut meanwhile and the read faulted: the mapping is dropped.
  bool Copy(std::uint8_t* out) { return Copy(out, n_); }
  // Copies only the first n (<= the `n` given to Map) bytes.
  bool Copy(std::uint8_t* out, std::size_t n);

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t length_ = 0;  // bytes mapped (whole pages)
  std::size_t n_ = 0;       // bytes Copy() delivers
  bool refused_ = false;
};

}  // namespace engine::read
