/*
 * Lists and validates a pending commit journal, and lays one out. The reader overload walks the
 * region image by image from JournalStart. For each image it reads up to a header's worth of
 * bytes, which tells a header image from a page image and gives the image's length. The in-memory
 * overload only wraps a byte span as such a reader. BuildJournal writes the layout the walk
 * expects: page images first, the header image last.
 */
#include "engine/format/journal.h"

#include <algorithm>
#include <cstring>

#include "engine/format/block_map.h"
#include "engine/format/page.h"

namespace engine::format {

InternalCode ParseJournal(const FileHeader& header, std::uint64_t file_size, const JournalReader& read,
                          std::vector<JournalImage>* out, FileHeader* new_header) {
  out->clear();
  const std::uint64_t end = header.journal_end;
  // Images are whole units appended at the file end (itself on a unit), so
  // both bounds lie on units; every read below is then cipher-aligned.
  if (header.journal_start > end || end > file_size || header.journal_start % kPageUnit != 0 || end % kPageUnit != 0)
    return InternalCode::kJournalRange;
  bool header_seen = false;
  FileHeader last_header;
  std::uint64_t at = header.journal_start;
  while (at < end) {
    // A page image may be a single unit; only the header image needs 512.
    std::uint8_t first[kHeaderSize];
    // Near JournalEnd fewer than 512 bytes may remain. A single-unit page image still parses from
    // that shorter read, but fewer bytes than a page header is already truncation.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderSize, end - at));
    if (want < kPageHeaderSize || read(at, first, want) < want) return InternalCode::kJournalTruncated;
    JournalImage image;
    image.home_offset = LoadU32Le(first);
    image.file_offset = at;
    if (image.home_offset == 0) {
      if (want < kHeaderSize) return InternalCode::kJournalTruncated;
      image.length = kHeaderSize;
      if (DecodeHeader(ByteView(first, kHeaderSize), &last_header) != HeaderResult::kOk ||
          !Ok(CheckHeader(last_header)))
        return InternalCode::kJournalHeaderBad;
      header_seen = true;
    } else {
      if (image.home_offset < kHeaderSize || (image.home_offset - kHeaderSize) % kPageUnit != 0)
        return InternalCode::kJournalImageHome;
      const std::uint16_t stored = LoadU16Le(first + 4);
      if (stored < kPageHeaderSize || stored > kMaxStoredPage) return InternalCode::kJournalImageBad;
      // For example, a stored size of 300 gives a 512-byte image, so the next image is read 512
      // bytes later.
      image.length = RoundUpToUnit(stored);
    }
    if (end - at < image.length) return InternalCode::kJournalTruncated;
    // A repeated home offset overwrites the earlier entry in place. The list therefore keeps the
    // order of first appearance, but holds the file offset and length of the latest image.
    auto same = std::find_if(out->begin(), out->end(),
                             [&](const JournalImage& j) { return j.home_offset == image.home_offset; });
    if (same != out->end())
      *same = image;
    else
      out->push_back(image);
    at += image.length;
  }
  // Only the last header image decoded is returned, and only after the whole region parsed; on any
  // failure *new_header is left alone.
  if (!header_seen) return InternalCode::kJournalNoHeader;
  if (new_header != nullptr) *new_header = last_header;
  return InternalCode::kOk;
}

InternalCode ParseJournal(const FileHeader& header, std::uint64_t file_size, ByteView journal,
                          std::vector<JournalImage>* out, FileHeader* new_header) {
  out->clear();
  if (header.journal_start > header.journal_end || journal.size() != header.journal_end - header.journal_start)
    return InternalCode::kJournalRange;
  const JournalReader read = [&](std::uint64_t offset, std::uint8_t* to, std::size_t n) -> std::size_t {
    // The walk only asks for offsets in [journal_start, journal_end), so from indexes the span,
    // and the min stops the copy at its end.
    const std::uint64_t from = offset - header.journal_start;
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, journal.size() - from));
    std::memcpy(to, journal.data() + from, got);
    return got;
  };
  return ParseJournal(header, file_size, read, out, new_header);
}

Bytes BuildJournal(const std::vector<Bytes>& page_images, const FileHeader& new_header) {
  Bytes out;
  for (const Bytes& image : page_images) out.insert(out.end(), image.begin(), image.end());
  Bytes header = EncodeHeader(new_header);
  out.insert(out.end(), header.begin(), header.end());
  return out;
}

}  // namespace engine::format
