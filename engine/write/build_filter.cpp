#include "engine/write/build_filter.h"

namespace engine::write {

// Returns one process-wide compiler, built on first use.
FilterCompiler& EngineFilterCompiler() {
  static FilterCompiler compiler;
  return compiler;
}

}  // namespace engine::write
