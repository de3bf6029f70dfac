// The writer's file I/O: every byte the writer puts on disk, and every
// flush, goes through a FileIo so that tests can put faults underneath it
// (failed or short writes, failed flushes, a crash after the Nth write).
// Reads of the tree still go through the FileContext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine::write {

class FileIo {
 public:
  virtual ~FileIo() = default;
  // Writes n bytes at offset. 0, the operating system's error code, or 5
  // when fewer bytes were written than asked (the short write of the engine).
  virtual int WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) = 0;
  // Reads up to n bytes; returns the count read, or -1 on an error.
  virtual long ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) = 0;
  // Makes every earlier write durable before any later one: fdatasync, which
  // also covers the file length that an append changes. 0 or an error code.
  virtual int Flush() = 0;
};

// Plain POSIX I/O on a descriptor the caller keeps open.
class PosixFileIo : public FileIo {
 public:
  explicit PosixFileIo(int fd) : fd_(fd) {}
  int WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) override;
  long ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) override;
  int Flush() override;
  void set_fd(int fd) { fd_ = fd; }

 private:
  int fd_;
};

}  // namespace engine::write
