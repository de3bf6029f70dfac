#include "engine/format/journal.h"

#include <algorithm>

#include "engine/format/block_map.h"
#include "engine/format/page.h"

namespace engine::format {

InternalCode ParseJournal(const FileHeader& header, std::uint64_t file_size, ByteView journal,
                          std::vector<JournalImage>* out) {
  out->clear();
  if (header.journal_start > header.journal_end || header.journal_end > file_size)
    return InternalCode::kJournalRange;
  if (journal.size() != header.journal_end - header.journal_start) return InternalCode::kJournalRange;
  std::size_t pos = 0;
  while (pos < journal.size()) {
    if (journal.size() - pos < kPageHeaderSize) return InternalCode::kJournalTruncated;
    JournalImage image;
    image.home_offset = LoadU32Le(journal.data() + pos);
    image.file_offset = header.journal_start + pos;
    if (image.home_offset == 0) {
      image.length = kHeaderSize;
    } else {
      std::uint16_t stored = LoadU16Le(journal.data() + pos + 4);
      if (stored < kPageHeaderSize || stored > kMaxStoredPage) return InternalCode::kJournalImageBad;
      image.length = RoundUpToUnit(stored);
    }
    if (journal.size() - pos < image.length) return InternalCode::kJournalTruncated;
    auto same = std::find_if(out->begin(), out->end(),
                             [&](const JournalImage& j) { return j.home_offset == image.home_offset; });
    if (same != out->end())
      *same = image;
    else
      out->push_back(image);
    pos += image.length;
  }
  return InternalCode::kOk;
}

Bytes BuildJournal(const std::vector<Bytes>& page_images, const FileHeader& new_header) {
  Bytes out;
  for (const Bytes& image : page_images) out.insert(out.end(), image.begin(), image.end());
  Bytes header = EncodeHeader(new_header);
  out.insert(out.end(), header.begin(), header.end());
  return out;
}

}  // namespace engine::format
