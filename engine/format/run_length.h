// The page run-length layer over the entry area.
//
// Compressed form: segments of [literal count L (varnum)] [L bytes]
// [repeat count R (varnum): the last output byte R more times], the repeat
// present only while output remains. Varnum: little-endian base-128 groups,
// high bit = more follows. Expansion stops as soon as the wanted number of
// bytes exists (bytes after that are ignored).
#pragma once

#include <cstdint>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"

namespace engine::format {

// Expands `in` into exactly `out_size` bytes appended to `out` (on failure
// `out` keeps its former size).
// kRunLiteralTooLong / kRunRepeatTooLong when a count exceeds what remains,
// kRunTruncated when `in` ends early, kRunNumberTooLong for an oversized
// varnum, kRunRepeatWithoutByte for a repeat before any output.
InternalCode ExpandRuns(ByteView in, std::size_t out_size, Bytes* out);
// As above, into out[0, out_size) (contents unspecified on failure). Keeps
// no object with a destructor, so `in` may be mapped file bytes read under
// the mapping guard.
InternalCode ExpandRunsInto(ByteView in, std::uint8_t* out, std::size_t out_size);

// The writer's rule: runs of 4 or more equal bytes become a repeat; false
// (and `out` untouched) when no such run exists and the area stays plain.
bool CompressRuns(ByteView area, Bytes* out);

void AppendVarNumber(Bytes& out, std::uint32_t v);

}  // namespace engine::format
