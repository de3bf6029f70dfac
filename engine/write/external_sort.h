// External merge sort of fixed-size items (an encoded key value followed
// by its big-endian record number), compared as unsigned byte strings.
//
// Items gather in memory. When more than `memory_limit` bytes of items (or
// the item count limit) are held, they are sorted and spilled as one
// ascending run: a u32 byte length followed by the items. The spill
// stream stays in memory up to 16384 bytes, then moves to a temporary file
// written through a 16384-byte buffer. Finishing merges the runs through
// one reader per run, each with a 500-byte buffer, keyed in a second heap.
// Memory is therefore bounded by the limit plus 16 KB plus 500 bytes and
// one item per run, however many items pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/format/bytes.h"

namespace engine::write {

inline constexpr std::size_t kSortMemoryLimit = 999999;
inline constexpr std::size_t kSortMaxItems = 0x3fffffe6;
inline constexpr std::size_t kSpillBufferSize = 16384;
inline constexpr std::size_t kRunReaderBuffer = 500;

// The spill stream: memory first, then a temporary file.
class SpillStream {
 public:
  explicit SpillStream(std::string folder) : folder_(std::move(folder)) {}
  ~SpillStream();
  SpillStream(const SpillStream&) = delete;
  SpillStream& operator=(const SpillStream&) = delete;
  // false on a write error of the temporary file.
  bool Write(const std::uint8_t* data, std::size_t n);
  bool Flush();
  // Reads n bytes at `offset` of the stream (after Flush); false when short.
  bool Read(std::uint64_t offset, std::uint8_t* data, std::size_t n) const;
  std::uint64_t size() const { return size_; }
  bool in_file() const { return fd_ >= 0; }
  // The operating system's error of the first failure (5 for a short read
  // or write), 0 while none.
  int error() const { return error_; }

 private:
  bool MoveToFile();
  bool WriteFile(const std::uint8_t* data, std::size_t n);
  std::string folder_;
  format::Bytes memory_;   // the whole stream while it is small
  format::Bytes buffer_;   // pending writes to the file
  std::uint64_t size_ = 0;
  std::uint64_t file_size_ = 0;
  int fd_ = -1;
  std::string path_;
  mutable int error_ = 0;
  bool Failed(int error) const;
};

class ExternalSort {
 public:
  // Temporary files go to `folder` (empty: $TMPDIR or /tmp).
  ExternalSort(std::size_t item_size, std::size_t memory_limit = kSortMemoryLimit, std::string folder = "");
  ~ExternalSort();
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // `item` must be item_size bytes. false on a spill write error.
  bool Put(const std::uint8_t* item);
  // Ends putting; false when the runs could not be written or reopened.
  bool Finish();
  // The next item in ascending order, or nullptr at the end, and from the
  // first failure to read a run back on.
  const std::uint8_t* Take();
  // The first spill failure (its operating system error, 5 for a short read
  // or write), 0 while none. Once set, the sort has lost items: a caller
  // that took nullptr must look here before it trusts the sequence whole.
  int error() const { return error_; }

  std::size_t runs() const { return run_count_; }
  std::size_t item_size() const { return item_size_; }

 private:
  struct RunReader;
  bool Spill();
  // Orders the held slots by their items (one sort per run instead of a
  // heap operation per item).
  void SortHeld();
  bool NextOfRun(RunReader& r);
  void MergePush(std::size_t reader);
  // True when reader a's current item sorts after reader b's.
  bool ReaderAfter(std::size_t a, std::size_t b) const;

  // An item's first 16 bytes as two numbers, and its slot.
  struct SortSlot {
    std::uint64_t w0, w1;
    std::uint32_t slot;
  };

  std::size_t item_size_;
  std::size_t memory_limit_;
  // SortHeld's working arrays, kept from run to run: a spill then allocates
  // (and faults in) nothing.
  std::vector<SortSlot> slots_, grouped_;
  std::vector<std::uint32_t> group_first_, group_at_;
  std::string folder_;
  format::Bytes items_;               // slot i at i * item_size_
  std::vector<std::uint32_t> order_;  // the held slots; ascending by item after SortHeld
  std::size_t held_bytes_ = 0;
  std::size_t next_ = 0;              // the next of order_ to take (nothing spilled)
  std::unique_ptr<SpillStream> spill_;
  std::size_t run_count_ = 0;
  std::vector<std::unique_ptr<RunReader>> readers_;
  std::vector<std::size_t> merge_;   // reader indices, min-heap by current item
  format::Bytes taken_;
  bool finished_ = false;
  int error_ = 0;
  bool SpillFailed();
};

}  // namespace engine::write
