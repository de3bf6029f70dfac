#include "engine/write/external_sort.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine::write {

// ---- spill stream ----

SpillStream::~SpillStream() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

bool SpillStream::MoveToFile() {
  std::string folder = folder_;
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string pattern = folder + "/rvksort-XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) return false;
  path_ = pattern;
  // Unlinked at once would be tidier, but the name keeps a crash's leftover
  // recognisable; the destructor removes it.
  format::Bytes held;
  held.swap(memory_);
  return WriteFile(held.data(), held.size());
}

bool SpillStream::WriteFile(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd_, data, n, static_cast<off_t>(file_size_));
    if (w <= 0) return false;
    file_size_ += static_cast<std::uint64_t>(w);
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool SpillStream::Write(const std::uint8_t* data, std::size_t n) {
  size_ += n;
  if (fd_ < 0) {
    if (memory_.size() + n <= kSpillBufferSize) {
      memory_.insert(memory_.end(), data, data + n);
      return true;
    }
    if (!MoveToFile()) return false;
  }
  if (n > kSpillBufferSize) return Flush() && WriteFile(data, n);
  if (buffer_.size() + n > kSpillBufferSize && !Flush()) return false;
  buffer_.insert(buffer_.end(), data, data + n);
  return true;
}

bool SpillStream::Flush() {
  if (fd_ < 0 || buffer_.empty()) return true;
  const bool ok = WriteFile(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

bool SpillStream::Read(std::uint64_t offset, std::uint8_t* data, std::size_t n) const {
  if (offset + n > size_) return false;
  if (fd_ < 0) {
    std::memcpy(data, memory_.data() + offset, n);
    return true;
  }
  while (n > 0) {
    const ssize_t r = ::pread(fd_, data, n, static_cast<off_t>(offset));
    if (r <= 0) return false;
    data += r;
    offset += static_cast<std::uint64_t>(r);
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// ---- sort ----

struct ExternalSort::RunReader {
  std::uint64_t next = 0;  // stream offset of the bytes after the buffer
  std::uint64_t end = 0;   // stream offset after the run
  std::uint8_t buffer[kRunReaderBuffer];
  std::size_t have = 0, at = 0;
  format::Bytes current;
};

ExternalSort::ExternalSort(std::size_t item_size, std::size_t memory_limit, std::string folder)
    : item_size_(item_size), memory_limit_(memory_limit), folder_(std::move(folder)) {}

ExternalSort::~ExternalSort() = default;

namespace {

bool Less(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return std::memcmp(a, b, n) < 0; }

}  // namespace

void ExternalSort::SortHeld() {
  // Sorted by the items' first 8 bytes as one number, the rest compared only
  // between items whose first bytes agree: most comparisons touch no item.
  const std::uint8_t* base = items_.data();
  const std::size_t n = item_size_;
  const std::size_t head = std::min<std::size_t>(8, n);
  struct Slot {
    std::uint64_t prefix;
    std::uint32_t slot;
  };
  std::vector<Slot> slots(order_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const std::uint8_t* item = base + static_cast<std::size_t>(order_[i]) * n;
    std::uint64_t prefix = 0;
    for (std::size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < head ? item[b] : 0);
    slots[i] = Slot{prefix, order_[i]};
  }
  std::sort(slots.begin(), slots.end(), [base, n, head](const Slot& a, const Slot& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::memcmp(base + static_cast<std::size_t>(a.slot) * n + head,
                       base + static_cast<std::size_t>(b.slot) * n + head, n - head) < 0;
  });
  for (std::size_t i = 0; i < slots.size(); ++i) order_[i] = slots[i].slot;
}

bool ExternalSort::Spill() {
  if (!spill_) spill_ = std::make_unique<SpillStream>(folder_);
  SortHeld();
  std::uint8_t length[4];
  format::StoreU32Le(length, static_cast<std::uint32_t>(held_bytes_));
  bool ok = spill_->Write(length, 4);
  // The run goes out in pieces of about a spill buffer.
  format::Bytes out;
  out.reserve(kSpillBufferSize + item_size_);
  for (std::uint32_t slot : order_) {
    const std::uint8_t* item = items_.data() + static_cast<std::size_t>(slot) * item_size_;
    out.insert(out.end(), item, item + item_size_);
    if (out.size() >= kSpillBufferSize) {
      if (ok) ok = spill_->Write(out.data(), out.size());
      out.clear();
    }
  }
  if (ok && !out.empty()) ok = spill_->Write(out.data(), out.size());
  order_.clear();
  held_bytes_ = 0;
  ++run_count_;
  return ok;
}

bool ExternalSort::Put(const std::uint8_t* item) {
  bool ok = true;
  if (order_.size() >= kSortMaxItems || held_bytes_ > memory_limit_) ok = Spill();
  const std::size_t used = order_.size();
  const std::size_t capacity = items_.size() / item_size_;
  if (used >= capacity) {
    // Capacity grows as 2c + 1 slots.
    const std::size_t grown = std::min(2 * capacity + 1, kSortMaxItems);
    items_.resize(grown * item_size_);
  }
  // After a spill slots restart at 0.
  std::memcpy(items_.data() + used * item_size_, item, item_size_);
  order_.push_back(static_cast<std::uint32_t>(used));
  held_bytes_ += item_size_;
  return ok;
}

bool ExternalSort::NextOfRun(RunReader& r) {
  r.current.resize(item_size_);
  for (std::size_t got = 0; got < item_size_;) {
    if (r.at == r.have) {
      if (r.next >= r.end) return false;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kRunReaderBuffer, r.end - r.next));
      if (!spill_->Read(r.next, r.buffer, n)) return false;
      r.next += n;
      r.have = n;
      r.at = 0;
    }
    const std::size_t n = std::min(item_size_ - got, r.have - r.at);
    std::memcpy(r.current.data() + got, r.buffer + r.at, n);
    r.at += n;
    got += n;
  }
  return true;
}

void ExternalSort::MergePush(std::size_t reader) {
  merge_.push_back(reader);
  std::push_heap(merge_.begin(), merge_.end(), [&](std::size_t a, std::size_t b) {
    return Less(readers_[b]->current.data(), readers_[a]->current.data(), item_size_);
  });
}

bool ExternalSort::Finish() {
  finished_ = true;
  if (!spill_) {  // everything is held
    SortHeld();
    return true;
  }
  bool ok = Spill();
  items_.clear();
  items_.shrink_to_fit();
  ok = spill_->Flush() && ok;
  if (!ok) return false;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < run_count_; ++i) {
    std::uint8_t length[4];
    if (!spill_->Read(at, length, 4)) return false;
    auto reader = std::make_unique<RunReader>();
    reader->next = at + 4;
    reader->end = reader->next + format::LoadU32Le(length);
    at = reader->end;
    readers_.push_back(std::move(reader));
    if (NextOfRun(*readers_.back())) MergePush(readers_.size() - 1);
  }
  return true;
}

const std::uint8_t* ExternalSort::Take() {
  if (!finished_) Finish();
  if (!spill_) {
    if (next_ == order_.size()) return nullptr;
    return items_.data() + static_cast<std::size_t>(order_[next_++]) * item_size_;
  }
  if (merge_.empty()) return nullptr;
  auto greater = [&](std::size_t a, std::size_t b) {
    return Less(readers_[b]->current.data(), readers_[a]->current.data(), item_size_);
  };
  std::pop_heap(merge_.begin(), merge_.end(), greater);
  const std::size_t r = merge_.back();
  merge_.pop_back();
  taken_ = readers_[r]->current;
  if (NextOfRun(*readers_[r])) MergePush(r);
  return taken_.data();
}

}  // namespace engine::write
