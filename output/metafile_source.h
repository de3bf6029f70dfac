// Positioned reads from a page metafile: an open file or a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace output {

enum class ReadStatus {
  kOk,      // all bytes asked for were read
  kEnd,     // not one byte left at that position
  kShort,   // some but not all bytes were there
  kFailed,  // the system refused the read
};

class MetafileSource {
 public:
  virtual ~MetafileSource() = default;
  // Reads out.size() bytes at the 0-based offset.
  virtual ReadStatus ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
  // Bytes from offset to the end (0 past the end).
  virtual uint64_t Remaining(uint64_t offset) = 0;
};

class BufferSource final : public MetafileSource {
 public:
  explicit BufferSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ReadStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  uint64_t Remaining(uint64_t offset) override;

 private:
  std::span<const uint8_t> bytes_;  // not owned
};

class FileSource final : public MetafileSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // 0 on success, else the errno of the failure.
  int Open(const std::string& path);
  int Close();
  bool IsOpen() const { return fd_ >= 0; }
  ReadStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  uint64_t Remaining(uint64_t offset) override;

 private:
  // Reads straight from the file into `out`.
  ReadStatus ReadFromFile(uint64_t offset, std::span<uint8_t> out);

  int fd_ = -1;
  uint64_t size_ = 0;  // taken at open: a page file is not written while it is read
  // Read-ahead window: the parser asks for a few bytes per record, and one
  // system call per record dominated the export. window_ holds the file's
  // bytes from window_offset_ on; a page metafile usually fits whole.
  std::vector<uint8_t> window_;
  uint64_t window_offset_ = 0;
};

}  // namespace output
