// The definition stream on arbitrary bytes: read mode, verify mode against
// what was read, and write/read round trips.
#include <cstdint>
#include <cstdlib>

#include "engine/format/definition_stream.h"
#include "engine/format/key_encoding.h"

using namespace engine::format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Huge field counts read quickly past the end as zeros but make every run
  // slow under the sanitizers; they add no coverage, so skip them here.
  if (size >= 6 && LoadU16Le(data + 4) > 2048) return 0;
  ByteView stream(data, size);
  TableDefinition def;
  if (ReadDefinition(stream, &def) != InternalCode::kOk) return 0;
  // A stored definition verifies against itself.
  DefinitionMismatch m;
  if (VerifyDefinition(stream, def, true, &m) != InternalCode::kOk) std::abort();
  if (def.version <= kMaxDefinitionVersion && !m.matched()) std::abort();
  // Writing what was read and reading it back gives the same definition
  // (the version follows the memos on write).
  TableDefinition back;
  if (ReadDefinition(WriteDefinition(def), &back) != InternalCode::kOk) std::abort();
  def.version = def.HasBlob() ? 2 : 1;
  if (!(back == def)) std::abort();
  // Keys of a checked definition encode without reading outside a record.
  Bytes record(def.record_length, 0x5A);
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    KeySpec spec;
    if (KeySpecFromDefinition(def, k, &spec) != InternalCode::kOk) std::abort();
    Bytes value;
    if (EncodeKeyValue(spec, record, DefaultCollation(), (size & 1) != 0, &value) != InternalCode::kOk)
      std::abort();
  }
  return 0;
}
