#include "engine/write/recovery.h"

#include <vector>

#include "engine/format/block_map.h"
#include "engine/format/journal.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/write/commit.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

// Lists the pending journal by the journal rule (the rule the reader
// applies when it maps the journal in place); false when it is not sound.
bool ListJournal(FileWriteState& s, const format::FileHeader& disk, std::vector<format::JournalImage>* images,
                 format::FileHeader* new_header) {
  const format::JournalReader read = [&s](std::uint64_t offset, std::uint8_t* out, std::size_t n) -> std::size_t {
    const long got = ReadBytes(s, offset, out, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  };
  return format::Ok(format::ParseJournal(disk, s.context().FileSize(), read, images, new_header));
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

  std::vector<format::JournalImage> images;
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
    for (const format::JournalImage& im : images) {
      if (im.home_offset == 0) continue;
      format::Bytes page(im.length);
      const long got = ReadBytes(s, im.file_offset, page.data(), page.size());
      if (got < static_cast<long>(page.size())) Corrupt(format::InternalCode::kShortRead);
      WriteBytes(s, im.home_offset, std::move(page));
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
