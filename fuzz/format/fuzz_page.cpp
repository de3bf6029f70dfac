// Page decoding on arbitrary bytes: the first byte picks the unit size, the
// rest is the page image. A page that decodes must encode and decode to the
// same entries.
#include <cstdint>
#include <cstdlib>

#include "engine/format/block_map.h"
#include "engine/format/page.h"
#include "engine/format/run_length.h"

using namespace engine::format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int unit = 1 + data[0] % kMaxUnits;
  ByteView image(data + 1, size - 1);
  DecodedPage page;
  if (DecodePage(image, unit, std::nullopt, &page) == InternalCode::kOk) {
    EncodedPage enc;
    if (EncodePage(page.entries, page.level(), 0, &enc) == InternalCode::kOk) {
      DecodedPage again;
      if (DecodePage(enc.image, enc.unit_size, std::nullopt, &again) != InternalCode::kOk) std::abort();
      if (again.entries != page.entries) std::abort();
    }
  }
  // The run-length layer alone, with an output size taken from the input.
  if (size >= 3) {
    std::size_t out_size = LoadU16Le(data + 1);
    Bytes out;
    if (ExpandRuns(ByteView(data + 3, size - 3), out_size, &out) == InternalCode::kOk &&
        out.size() != out_size)
      std::abort();
    Bytes packed;
    if (CompressRuns(ByteView(data + 3, size - 3), &packed)) {
      Bytes back;
      if (ExpandRuns(packed, size - 3, &back) != InternalCode::kOk) std::abort();
      if (back != Bytes(data + 3, data + size)) std::abort();
    }
  }
  return 0;
}
