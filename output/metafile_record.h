// Bounds-checked little-endian view of one metafile record (size word,
// function number, parameters). Only the parser uses it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "output/metafile_parser.h"

namespace output {

// Truncates toward zero into the int32 range, saturating instead of the
// undefined out-of-range conversion.
inline int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  double t = std::clamp(std::trunc(v), static_cast<double>(std::numeric_limits<int32_t>::min()),
                        static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(t);
}

class MetafileParser::Record {
 public:
  // bytes: the examined part (at most the record buffer); full_size: the
  // record's size in bytes as its size word gives it.
  Record(std::span<const uint8_t> bytes, uint64_t full_size)
      : bytes_(bytes), full_size_(full_size) {}

  size_t size() const { return bytes_.size(); }
  uint64_t full_size() const { return full_size_; }
  bool Has(size_t at, size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
  uint16_t Function() const { return U16(4); }

  // Callers check Has() first; out-of-range reads give 0 all the same.
  uint8_t U8(size_t at) const { return Has(at, 1) ? bytes_[at] : 0; }
  uint16_t U16(size_t at) const {
    return Has(at, 2) ? static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)) : 0;
  }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(U16(at)) | (static_cast<uint32_t>(U16(at + 2)) << 16);
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }

  // Up to max bytes at `at`, stopping at a NUL or the end of the record.
  std::string Terminated(size_t at, size_t max) const {
    std::string s;
    for (size_t i = at; i < bytes_.size() && i - at < max && bytes_[i] != 0; ++i) {
      s.push_back(static_cast<char>(bytes_[i]));
    }
    return s;
  }
  // Up to n bytes at `at`, cut at the end of the record.
  std::string Bytes(size_t at, size_t n) const {
    if (at >= bytes_.size()) return {};
    size_t len = std::min(n, bytes_.size() - at);
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at), len);
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t full_size_;
};

}  // namespace output
