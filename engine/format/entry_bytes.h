// EntryBytes: the bytes of one entry, kept inside the entry when they are
// few. Most entries are short (key entries, counters, small records), and a
// page holds hundreds of them: one heap block each cost more in allocation
// and freeing than everything else done with them. Longer entries live in
// one heap block as a vector's would.
//
// The interface is the part of std::vector<std::uint8_t> that entries use;
// iterators are plain pointers. Invariant: data_ points at inline_ exactly
// while capacity_ == kInline.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>

#include "engine/format/bytes.h"

namespace engine::format {

class EntryBytes {
 public:
  using value_type = std::uint8_t;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using pointer = std::uint8_t*;
  using const_pointer = const std::uint8_t*;
  using reference = std::uint8_t&;
  using const_reference = const std::uint8_t&;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  // Sized so that an Entry (these bytes, a key length, a child) fills 64 bytes.
  static constexpr std::uint32_t kInline = 40;

  EntryBytes() noexcept : data_(inline_) {}
  explicit EntryBytes(std::size_t n, std::uint8_t fill = 0) : EntryBytes() { resize(n, fill); }
  EntryBytes(ByteView v) : EntryBytes() { assign(v.begin(), v.end()); }
  EntryBytes(const Bytes& v) : EntryBytes() { assign(v.begin(), v.end()); }
  EntryBytes(std::initializer_list<std::uint8_t> v) : EntryBytes() { assign(v.begin(), v.end()); }
  template <std::input_iterator It>
  EntryBytes(It first, It last) : EntryBytes() {
    assign(first, last);
  }
  EntryBytes(const EntryBytes& o) : EntryBytes() { assign(o.begin(), o.end()); }
  EntryBytes(EntryBytes&& o) noexcept : EntryBytes() { Steal(o); }
  EntryBytes& operator=(const EntryBytes& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  EntryBytes& operator=(EntryBytes&& o) noexcept {
    if (this != &o) {
      Release();
      Steal(o);
    }
    return *this;
  }
  ~EntryBytes() { Release(); }

  // A copy as a vector, for callers that keep bytes apart from the entry.
  operator Bytes() const { return Bytes(begin(), end()); }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  const_iterator cbegin() const { return data_; }
  const_iterator cend() const { return data_ + size_; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t& front() { return data_[0]; }
  std::uint8_t front() const { return data_[0]; }
  std::uint8_t& back() { return data_[size_ - 1]; }
  std::uint8_t back() const { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n);
  }
  void clear() { size_ = 0; }
  // Makes room for n bytes without setting them (the caller writes them all).
  std::uint8_t* ResizeForOverwrite(std::size_t n) {
    reserve(n);
    size_ = static_cast<std::uint32_t>(n);
    return data_;
  }
  void resize(std::size_t n, std::uint8_t fill = 0) {
    reserve(n);
    if (n > size_) std::memset(data_ + size_, fill, n - size_);
    size_ = static_cast<std::uint32_t>(n);
  }
  void assign(std::size_t n, std::uint8_t fill) {
    size_ = 0;
    resize(n, fill);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::contiguous_iterator<It>) {
      const std::size_t n = static_cast<std::size_t>(last - first);
      // The source may lie inside these bytes: copy before growing.
      if (n > capacity_) {
        auto* fresh = new std::uint8_t[n];
        std::memcpy(fresh, std::to_address(first), n);
        Release();
        data_ = fresh;
        capacity_ = static_cast<std::uint32_t>(n);
        size_ = static_cast<std::uint32_t>(n);
        return;
      }
      if (n != 0) std::memmove(data_, std::to_address(first), n);
      size_ = static_cast<std::uint32_t>(n);
    } else {
      size_ = 0;
      for (; first != last; ++first) push_back(static_cast<std::uint8_t>(*first));
    }
  }
  void push_back(std::uint8_t b) {
    if (size_ == capacity_) Grow(std::size_t{capacity_} * 2);
    data_[size_++] = b;
  }
  void pop_back() { --size_; }
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const std::size_t at = static_cast<std::size_t>(pos - data_);
    const EntryBytes tail(data_ + at, data_ + size_);  // also keeps a source inside these bytes
    const EntryBytes middle(first, last);
    resize(at);
    reserve(at + middle.size() + tail.size());
    std::memcpy(data_ + at, middle.data_, middle.size_);
    std::memcpy(data_ + at + middle.size_, tail.data_, tail.size_);
    size_ = static_cast<std::uint32_t>(at + middle.size_ + tail.size_);
    return data_ + at;
  }

  friend bool operator==(const EntryBytes& a, const EntryBytes& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
  }
  friend bool operator==(const EntryBytes& a, const Bytes& b) {
    return a.size_ == b.size() && (a.size_ == 0 || std::memcmp(a.data_, b.data(), a.size_) == 0);
  }

 private:
  void Grow(std::size_t n) {
    n = std::max<std::size_t>(n, kInline + 1);
    auto* fresh = new std::uint8_t[n];
    if (size_ != 0) std::memcpy(fresh, data_, size_);
    Release();
    data_ = fresh;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  void Release() {
    if (data_ != inline_) delete[] data_;
    data_ = inline_;
    capacity_ = kInline;
  }
  // Takes o's bytes (this is empty and inline); o is left empty and inline.
  void Steal(EntryBytes& o) {
    if (o.data_ == o.inline_) {
      std::memcpy(inline_, o.inline_, o.size_);
    } else {
      data_ = o.data_;
      capacity_ = o.capacity_;
      o.data_ = o.inline_;
      o.capacity_ = kInline;
    }
    size_ = o.size_;
    o.size_ = 0;
  }

  std::uint8_t* data_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  std::uint8_t inline_[kInline];
};

}  // namespace engine::format
