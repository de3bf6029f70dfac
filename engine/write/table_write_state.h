// What the writing half keeps per table state, in the state's own typed
// slot (so it goes away with the table state, and a state made later at the
// same address never inherits it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/read/table_state.h"

namespace engine::write {

// A build operation as remembered for BUILDevent (deferred_build.h).
struct BuildRequest {
  int code = 0;                       // kOpBuildFile, kOpPack, kOpBuildKey, kOpBuildDyn, kOpBuildDynFilter
  int key = -1;
  std::string components;
  std::optional<std::string> filter;  // BUILDdynfilter
};

struct TableWriteState {
  // Operations since the last commit in stream mode or inside a view.
  std::uint32_t stream_count = 0;
  // A write inside the operation entry applied the end-of-operation rule
  // itself (record_operation.cpp); whether it deferred the commit.
  bool rule_applied = false;
  bool rule_deferred = false;
  // Deferred builds: the granularity set through property 29446 and the
  // build waiting for BUILDevent.
  int build_granularity = 1;
  std::optional<BuildRequest> pending_build;
};

// The table's writing state, made on first use.
TableWriteState& WritingOf(read::TableState& t);

}  // namespace engine::write
