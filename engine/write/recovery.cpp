#include "engine/write/recovery.h"

#include <vector>

#include "engine/format/block_map.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/write/commit.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

struct Image {
  std::uint32_t home;
  std::uint64_t at;
  std::uint32_t length;
};

// Lists the images between JournalStart and JournalEnd; false when broken.
bool ListJournal(FileWriteState& s, const format::FileHeader& disk, std::vector<Image>* images,
                 format::FileHeader* new_header) {
  std::uint64_t at = disk.journal_start;
  const std::uint64_t end = disk.journal_end;
  if (end < at) return false;
  bool header_seen = false;
  while (at < end) {
    std::uint8_t first[format::kHeaderSize];
    if (ReadBytes(s, at, first, sizeof first) < static_cast<long>(sizeof first)) return false;
    const std::uint32_t home = format::LoadU32Le(first);
    std::uint32_t length = 0;
    if (home == 0) {
      length = format::kHeaderSize;
      if (format::DecodeHeader(format::ByteView(first, sizeof first), new_header) != format::HeaderResult::kOk ||
          !format::Ok(format::CheckHeader(*new_header)))
        return false;
      header_seen = true;
    } else {
      const std::uint32_t stored = format::LoadU16Le(first + 4);
      if (home < format::kHeaderSize || (home - format::kHeaderSize) % format::kPageUnit != 0 ||
          stored < format::kPageHeaderSize || stored > format::kMaxStoredPage)
        return false;
      length = format::RoundUpToUnit(stored);
    }
    if (at + length > end) return false;
    images->push_back(Image{home, at, length});
    at += length;
  }
  return header_seen;
}

}  // namespace

int RecoverForWrite(read::FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  // Changes of our own in memory: the file has been ours since they began.
  if (s.dirty || !c.writable()) return 0;
  std::uint8_t bytes[format::kHeaderSize];
  format::FileHeader disk;
  if (ReadBytes(s, 0, bytes, sizeof bytes) < static_cast<long>(sizeof bytes) ||
      format::DecodeHeader(format::ByteView(bytes, sizeof bytes), &disk) != format::HeaderResult::kOk ||
      !disk.JournalPending())
    return 0;

  std::vector<Image> images;
  format::FileHeader image_header;
  const bool sound = ListJournal(s, disk, &images, &image_header);
  // The read side maps the journal unless it is broken or its multi-file
  // commit is still in progress.
  if (int r = c.ReloadHeader(); r != read::kOk) return r;
  const bool forward = sound && c.journal_active();
  c.Forget();
  s.sticky_error = 0;
  s.TakeRecoveryLock();

  int result = 0;
  if (forward) {
    for (const Image& im : images) {
      if (im.home == 0) continue;
      format::Bytes page(im.length);
      const long got = ReadBytes(s, im.at, page.data(), page.size());
      if (got < static_cast<long>(page.size())) Corrupt(format::InternalCode::kShortRead);
      WriteBytes(s, im.home, std::move(page));
    }
    // The pages are durable before the header stops naming the journal.
    if (s.sticky_error == 0) result = s.io().Flush();
    else result = s.sticky_error;
    if (result == 0) {
      image_header.journal_start = image_header.journal_end = static_cast<std::uint32_t>(format::FileEnd(image_header));
      image_header.change_counter = std::max(image_header.change_counter, disk.change_counter) + 1;
      result = WriteBytes(s, 0, format::EncodeHeader(image_header));
      if (result == 0) result = s.io().Flush();
    }
  } else {
    result = ResetJournal(c);
  }
  s.sticky_error = 0;
  s.ReleaseRecoveryLock();
  if (int r = c.ReloadHeader(); r != read::kOk && result == 0) result = r;
  return result;
}

}  // namespace engine::write
