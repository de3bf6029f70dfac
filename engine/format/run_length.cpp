/*
 * Converts between the plain entry area and its run-length form, and reads and writes the base-128
 * counts that form uses. CompressRuns finds runs of equal bytes and emits literal and repeat
 * counts through AppendVarNumber. ExpandRunsInto reads them back, using ReadVarNumber for counts
 * of 128 or more, and ExpandRuns wraps it to grow a byte vector. Every count is checked against
 * the remaining input and output before any copy.
 */
#include "engine/format/run_length.h"

#include <cstring>

namespace engine::format {

namespace {

// Reads at most five groups, because a sixth would need shift 35 and is refused. For 300, the
// bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. The sum is kept in 64 bits, so a fifth group above
// 0x0F, which cannot fit in 32 bits, is caught after the loop.
InternalCode ReadVarNumber(ByteView in, std::size_t* pos, std::uint32_t* value) {
  if (*pos >= in.size()) return InternalCode::kRunTruncated;
  std::uint8_t b = in[(*pos)++];
  if (b < 0x80) {
    *value = b;
    return InternalCode::kOk;
  }
  std::uint64_t v = b - 0x80u;
  for (unsigned shift = 7;; shift += 7) {
    if (shift > 28) return InternalCode::kRunNumberTooLong;
    if (*pos >= in.size()) return InternalCode::kRunTruncated;
    std::uint8_t c = in[(*pos)++];
    v += static_cast<std::uint64_t>(c & 0x7f) << shift;
    if (c < 0x80) break;
  }
  if (v > 0xFFFFFFFFu) return InternalCode::kRunNumberTooLong;
  *value = static_cast<std::uint32_t>(v);
  return InternalCode::kOk;
}

}  // namespace

// Writes 300 as 0xAC 0x02, the form ReadVarNumber expects; values under 0x80 take one byte.
void AppendVarNumber(Bytes& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// Grows out first so the expansion writes in place, and shrinks it back on failure so the earlier
// contents stay as they were.
InternalCode ExpandRuns(ByteView in, std::size_t out_size, Bytes* out) {
  const std::size_t base = out->size();
  out->resize(base + out_size);
  const InternalCode c = ExpandRunsInto(in, out->data() + base, out_size);
  if (!Ok(c)) out->resize(base);
  return c;
}

InternalCode ExpandRunsInto(ByteView in, std::uint8_t* out, std::size_t out_size) {
  std::size_t pos = 0;
  std::size_t produced = 0;
  // Each pass reads at least one input byte or fails, so the loop ends even when the counts are
  // zero.
  while (produced < out_size) {
    std::uint32_t literal = 0;
    if (pos < in.size() && in[pos] < 0x80) {
      literal = in[pos++];  // the common one-byte count
    } else if (InternalCode c = ReadVarNumber(in, &pos, &literal); !Ok(c)) {
      return c;
    }
    if (literal > out_size - produced) return InternalCode::kRunLiteralTooLong;
    if (literal > in.size() - pos) return InternalCode::kRunTruncated;
    if (literal != 0) std::memcpy(out + produced, in.data() + pos, literal);
    pos += literal;
    produced += literal;
    // When the output instead ends with a repeat, the while test stops the loop, so the writer's
    // trailing literal count is never read.
    if (produced == out_size) break;  // ends right after a literal run
    std::uint32_t repeat = 0;
    if (pos < in.size() && in[pos] < 0x80) {
      repeat = in[pos++];
    } else if (InternalCode c = ReadVarNumber(in, &pos, &repeat); !Ok(c)) {
      return c;
    }
    if (repeat > out_size - produced) return InternalCode::kRunRepeatTooLong;
    if (repeat != 0 && produced == 0) return InternalCode::kRunRepeatWithoutByte;
    // Copies the byte just produced, so a repeat can only extend output that already exists.
    if (repeat != 0) std::memset(out + produced, out[produced - 1], repeat);
    produced += repeat;
  }
  return InternalCode::kOk;
}

// Example: ABCCCCCD becomes 03 A B C 04 01 D, that is, literal ABC, four more C, then literal D.
// The result is not compared with the area's size here.
bool CompressRuns(ByteView area, Bytes* out) {
  const std::size_t n = area.size();
  Bytes result;
  result.reserve(n + 16);
  std::size_t pending = 0;  // first byte not yet emitted
  bool any_run = false;
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i + 1;
    while (j < n && area[j] == area[i]) ++j;
    if (j - i >= 4) {
      // The literal part ends with the run's first byte, which the repeat copies.
      AppendVarNumber(result, static_cast<std::uint32_t>(i + 1 - pending));
      result.insert(result.end(), area.begin() + pending, area.begin() + i + 1);
      AppendVarNumber(result, static_cast<std::uint32_t>(j - i - 1));
      pending = j;
      i = j;
      any_run = true;
    } else {
      i = j;  // a run starting inside a short run is shorter still
    }
  }
  if (!any_run) return false;
  AppendVarNumber(result, static_cast<std::uint32_t>(n - pending));  // may be 0
  result.insert(result.end(), area.begin() + pending, area.end());
  *out = std::move(result);
  return true;
}

}  // namespace engine::format
