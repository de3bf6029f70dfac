#include "engine/write/external_sort.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine::write {

// ---- spill stream ----

bool SpillStream::Failed(int error) const {
  if (error_ == 0) error_ = error != 0 ? error : 5;
  return false;
}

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
  if (fd_ < 0) return Failed(errno);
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
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return Failed(w < 0 ? errno : 5);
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
  if (offset + n > size_) return Failed(5);
  if (fd_ < 0) {
    std::memcpy(data, memory_.data() + offset, n);
    return true;
  }
  while (n > 0) {
    const ssize_t r = ::pread(fd_, data, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return Failed(r < 0 ? errno : 5);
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
  std::uint64_t w0 = 0, w1 = 0;  // the current item's first 16 bytes as numbers
};

ExternalSort::ExternalSort(std::size_t item_size, std::size_t memory_limit, std::string folder)
    : item_size_(item_size), memory_limit_(memory_limit), folder_(std::move(folder)) {}

ExternalSort::~ExternalSort() = default;

namespace {

// The 8 bytes at `at` of an n-byte item as one big-endian number (bytes
// past the item's end count as 0), so that comparing numbers compares bytes.
inline std::uint64_t LoadBe64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return __builtin_bswap64(w);
}

inline std::uint64_t WordAt(const std::uint8_t* item, std::size_t n, std::size_t at) {
  if (at + 8 <= n) return LoadBe64(item + at);
  // The last 8 bytes of the item, moved up so that its bytes from `at` on
  // lead (an item of 9..15 bytes: the second word).
  if (n >= 8 && at < n && at + 8 - n < 8) return LoadBe64(item + n - 8) << ((at + 8 - n) * 8);
  std::uint64_t w = 0;
  for (std::size_t b = at; b < at + 8; ++b) w = (w << 8) | (b < n ? item[b] : 0);
  return w;
}

}  // namespace

void ExternalSort::SortHeld() {
  // Items are ordered by their first 16 bytes as two numbers, the rest
  // compared only between items whose first 16 bytes agree. A run that
  // arrives in order (a key built over records added in its order) stays as
  // it is; otherwise a stable counting pass by the first two bytes splits it
  // into groups, and only groups not yet in order are sorted (the groups of
  // a key led by a field of few values often arrive in order).
  const std::uint8_t* base = items_.data();
  const std::size_t n = item_size_;
  using Slot = SortSlot;
  std::vector<Slot>& slots = slots_;
  slots.resize(order_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const std::uint8_t* item = base + static_cast<std::size_t>(order_[i]) * n;
    slots[i] = Slot{WordAt(item, n, 0), n > 8 ? WordAt(item, n, 8) : 0, order_[i]};
  }
  auto less = [base, n](const Slot& a, const Slot& b) {
    if (a.w0 != b.w0) return a.w0 < b.w0;
    if (a.w1 != b.w1) return a.w1 < b.w1;
    return n > 16 && std::memcmp(base + static_cast<std::size_t>(a.slot) * n + 16,
                                 base + static_cast<std::size_t>(b.slot) * n + 16, n - 16) < 0;
  };
  if (std::is_sorted(slots.begin(), slots.end(), less)) return;
  constexpr std::size_t kGroups = 1 << 16;
  std::vector<std::uint32_t>& first = group_first_;
  first.assign(kGroups + 1, 0);
  for (const Slot& s : slots) ++first[(s.w0 >> 48) + 1];
  for (std::size_t g = 1; g <= kGroups; ++g) first[g] += first[g - 1];
  std::vector<Slot>& grouped = grouped_;
  grouped.resize(slots.size());
  std::vector<std::uint32_t>& at = group_at_;
  at.assign(first.begin(), first.end() - 1);
  for (const Slot& s : slots) grouped[at[s.w0 >> 48]++] = s;
  for (std::size_t g = 0; g < kGroups; ++g) {
    const auto from = grouped.begin() + first[g], to = grouped.begin() + first[g + 1];
    if (to - from > 1 && !std::is_sorted(from, to, less)) std::sort(from, to, less);
  }
  for (std::size_t i = 0; i < grouped.size(); ++i) order_[i] = grouped[i].slot;
}

bool ExternalSort::SpillFailed() {
  if (error_ == 0) error_ = spill_ && spill_->error() != 0 ? spill_->error() : 5;
  return false;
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
  return ok || SpillFailed();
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
  if (r.have - r.at >= item_size_) {
    std::memcpy(r.current.data(), r.buffer + r.at, item_size_);
    r.at += item_size_;
  } else {
    for (std::size_t got = 0; got < item_size_;) {
      if (r.at == r.have) {
        if (r.next >= r.end) return false;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kRunReaderBuffer, r.end - r.next));
        if (!spill_->Read(r.next, r.buffer, n)) return SpillFailed();
        r.next += n;
        r.have = n;
        r.at = 0;
      }
      const std::size_t n = std::min(item_size_ - got, r.have - r.at);
      std::memcpy(r.current.data() + got, r.buffer + r.at, n);
      r.at += n;
      got += n;
    }
  }
  r.w0 = WordAt(r.current.data(), item_size_, 0);
  r.w1 = item_size_ > 8 ? WordAt(r.current.data(), item_size_, 8) : 0;
  return true;
}

bool ExternalSort::ReaderAfter(std::size_t a, std::size_t b) const {
  const RunReader& x = *readers_[a];
  const RunReader& y = *readers_[b];
  if (x.w0 != y.w0) return x.w0 > y.w0;
  if (x.w1 != y.w1) return x.w1 > y.w1;
  return item_size_ > 16 && std::memcmp(x.current.data() + 16, y.current.data() + 16, item_size_ - 16) > 0;
}

void ExternalSort::MergePush(std::size_t reader) {
  merge_.push_back(reader);
  std::push_heap(merge_.begin(), merge_.end(), [this](std::size_t a, std::size_t b) { return ReaderAfter(a, b); });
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
  for (auto* v : {&slots_, &grouped_}) std::vector<SortSlot>().swap(*v);
  for (auto* v : {&group_first_, &group_at_}) std::vector<std::uint32_t>().swap(*v);
  ok = spill_->Flush() && ok;
  if (!ok || error_ != 0) return SpillFailed();
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < run_count_; ++i) {
    std::uint8_t length[4];
    if (!spill_->Read(at, length, 4)) return SpillFailed();
    auto reader = std::make_unique<RunReader>();
    reader->next = at + 4;
    reader->end = reader->next + format::LoadU32Le(length);
    at = reader->end;
    readers_.push_back(std::move(reader));
    if (NextOfRun(*readers_.back())) MergePush(readers_.size() - 1);
  }
  return error_ == 0;
}

const std::uint8_t* ExternalSort::Take() {
  if (!finished_) Finish();
  if (error_ != 0) return nullptr;
  if (!spill_) {
    if (next_ == order_.size()) return nullptr;
    return items_.data() + static_cast<std::size_t>(order_[next_++]) * item_size_;
  }
  if (merge_.empty()) return nullptr;
  // The smallest reader gives its item and, advanced, sinks to its place
  // from the top (runs that do not overlap keep it there at the cost of
  // two comparisons); an exhausted one is replaced by the heap's last.
  const std::size_t r = merge_.front();
  taken_.swap(readers_[r]->current);
  if (!NextOfRun(*readers_[r])) {
    if (error_ != 0) return nullptr;
    merge_.front() = merge_.back();
    merge_.pop_back();
  }
  const std::size_t size = merge_.size();
  for (std::size_t i = 0;;) {
    std::size_t least = i;
    const std::size_t left = 2 * i + 1, right = left + 1;
    if (left < size && ReaderAfter(merge_[least], merge_[left])) least = left;
    if (right < size && ReaderAfter(merge_[least], merge_[right])) least = right;
    if (least == i) break;
    std::swap(merge_[i], merge_[least]);
    i = least;
  }
  return taken_.data();
}

}  // namespace engine::write
