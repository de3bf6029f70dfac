/*
 * Compares two key parts as unsigned byte strings with memcmp over the shorter length; on a tie,
 * the shorter one sorts first.
 */
#include "engine/format/entry.h"

#include <algorithm>
#include <cstring>

namespace engine::format {

int CompareKeys(ByteView a, ByteView b) {
  std::size_t n = std::min(a.size(), b.size());
  if (n != 0) {
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace engine::format
