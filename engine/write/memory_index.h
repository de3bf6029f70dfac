// Building an index declared without components (key attribute bit 6):
// BUILDdyn and BUILDdynfilter give it its components and build its entries
// into a context of its own that is held in memory only (see
// engine/read/memory_keys.h). Every build starts afresh from record 1; the
// table file is only read. A build that does not finish (cancelled, or the
// table closed meanwhile) leaves the key unbuilt.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/read/descriptors.h"
#include "engine/read/file_object.h"
#include "engine/read/table_state.h"
#include "engine/write/key_build.h"

namespace engine::write {

// 0, 40 (duplicates in a unique key: the other entries are in place), 76
// (components too long for a key), 93 (cancelled).
int BuildMemoryIndex(read::TableState& t, read::FileObject& file, std::size_t k,
                     const std::vector<read::KeyComponentDesc>& components, const BuildOptions& options);

}  // namespace engine::write
