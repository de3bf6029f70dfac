// Test helper: reads every entry of a complete file image through the
// format functions, checking the tree's shape on the way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"
#include "engine/format/entry.h"
#include "engine/format/header.h"

namespace engine::format::testing {

struct WalkResult {
  FileHeader header;
  std::vector<Entry> entries;  // leaf entries in tree order
  std::size_t pages = 0;
  std::size_t compressed_pages = 0;
  int levels = 0;
  std::string problem;         // a shape violation the codes do not cover
};

// Deciphers (when a password is given), decodes the header and walks the
// tree from the root. Returns the first internal code met.
InternalCode WalkFile(const Bytes& file, const std::optional<std::string>& password, WalkResult* out);

}  // namespace engine::format::testing
