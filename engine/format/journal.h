// The commit journal: full page images (and the header image) appended past
// the file end while a commit is pending, between JournalStart and
// JournalEnd. Each page image is the page's stored form, so its first u32 is
// its home offset and its stored size (rounded up to 256) its length; the
// header image is 512 bytes with home offset 0.
//
// The one rule for judging a pending journal: the writer lays it out with
// BuildJournal, and every reader of one (a reader mapping it in place,
// recovery) lists it with ParseJournal, so they all reach the same verdict
// on the same journal. A journal is sound when
//   - JournalStart <= JournalEnd <= the file's length, both on 256-byte units;
//   - its images follow each other without gaps up to JournalEnd exactly;
//   - every page image has a home offset on a page (>= 512, a multiple of
//     256 after the header) and a stored size from the 13-byte page header
//     to 15104 bytes;
//   - it holds a header image (home offset 0, 512 bytes) that decodes and
//     passes the header checks; the last one is the new header.
// A later image for the same home offset replaces an earlier one.
#pragma once

#include <cstdint>
#include <functional>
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

// Reads up to n (deciphered) bytes of the file at `offset` into `out`;
// returns the count read (fewer at the end of the file).
using JournalReader = std::function<std::size_t(std::uint64_t offset, std::uint8_t* out, std::size_t n)>;

// Lists the images of the pending journal that `header` names in a file of
// `file_size` bytes, reading it through `read`; *new_header (optional) gets
// the header image. kOk, or the code of the first rule broken: kJournalRange,
// kJournalTruncated, kJournalImageBad, kJournalImageHome, kJournalHeaderBad,
// kJournalNoHeader.
InternalCode ParseJournal(const FileHeader& header, std::uint64_t file_size, const JournalReader& read,
                          std::vector<JournalImage>* out, FileHeader* new_header = nullptr);

// The same over the journal's bytes in memory: `journal` holds the file
// bytes [header.journal_start, header.journal_end).
InternalCode ParseJournal(const FileHeader& header, std::uint64_t file_size, ByteView journal,
                          std::vector<JournalImage>* out, FileHeader* new_header = nullptr);

// Lays out a journal region: the page images (stored forms, home offsets
// set), then the 512-byte image of the new header. The caller writes it at
// JournalStart, which the new header names together with JournalEnd.
Bytes BuildJournal(const std::vector<Bytes>& page_images, const FileHeader& new_header);

}  // namespace engine::format
