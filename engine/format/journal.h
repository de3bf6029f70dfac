// The commit journal: full page images (and the header image) appended past
// the file end while a commit is pending, between JournalStart and
// JournalEnd. Each page image is the page's stored form, so its first u32 is
// its home offset and its stored size (rounded up to 256) its length; the
// header image is 512 bytes with home offset 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"
#include "engine/format/header.h"

namespace engine::format {

struct JournalImage {
  std::uint32_t home_offset = 0;  // 0 for the header image
  std::uint64_t file_offset = 0;  // where the image lies in the file
  std::uint32_t length = 0;       // 512 for the header, else a multiple of 256
};

// Lists the images of a pending journal. `journal` holds the (deciphered)
// file bytes [header.journal_start, header.journal_end); `file_size` is the
// file's length. kJournalRange when the bounds are inverted or outside the
// file, kJournalTruncated / kJournalImageBad for a damaged image. A later
// image for the same home offset replaces an earlier one.
InternalCode ParseJournal(const FileHeader& header, std::uint64_t file_size, ByteView journal,
                          std::vector<JournalImage>* out);

// Lays out a journal region: the page images (stored forms, home offsets
// set), then the 512-byte image of the new header. The caller appends it at
// the file end and stores JournalStart/JournalEnd around it.
Bytes BuildJournal(const std::vector<Bytes>& page_images, const FileHeader& new_header);

}  // namespace engine::format
