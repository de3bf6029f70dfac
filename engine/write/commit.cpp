#include "engine/write/commit.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "engine/format/block_map.h"
#include "engine/format/journal.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/write/page_placement.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

using format::Bytes;

inline constexpr auto kCodeFileTooLarge = static_cast<format::InternalCode>(3205);  // journal past 4 GiB

// The image of a placed page, completed for writing (in place: the home
// offset and the children's final numbers do not change any more).
const Bytes& FinalImage(FileWriteState& s, const CachedPage* page) {
  auto it = s.images.find(page);
  if (it == s.images.end() || IsTemporary(page->number)) Corrupt(kCodeSlotTaken);
  Bytes& image = it->second;
  format::SetPageHome(image, static_cast<std::uint32_t>(page->number));
  if (page->level > 0)
    for (std::size_t i = 0; i < page->entries.size(); ++i) {
      if (IsTemporary(page->entries[i].child)) Corrupt(kCodeSlotTaken);
      format::SetPageChild(image, i, page->entries[i].child);
    }
  return image;
}

// Writes images at their offsets, joining images that follow each other on
// disk into one write of up to 1 MiB: thousands of pages need not cost
// thousands of system calls. The bytes and offsets are those of one write
// per image.
class JoinedWriter {
 public:
  explicit JoinedWriter(FileWriteState& s) : s_(s) {}
  void Add(std::uint64_t offset, const Bytes& image) {
    if (!buffer_.empty() && (offset != start_ + buffer_.size() || buffer_.size() + image.size() > kLimit)) Flush();
    if (buffer_.empty()) start_ = offset;
    buffer_.insert(buffer_.end(), image.begin(), image.end());
  }
  void Flush() {
    if (buffer_.empty()) return;
    WriteBytes(s_, start_, std::move(buffer_));
    buffer_ = Bytes();
  }

 private:
  static constexpr std::size_t kLimit = 1 << 20;
  FileWriteState& s_;
  std::uint64_t start_ = 0;
  Bytes buffer_;
};

std::uint64_t OffsetOf(const CachedPage* p) { return format::PageOffset(static_cast<std::uint32_t>(p->number)); }

void ByOffset(std::vector<CachedPage*>& pages) {
  std::sort(pages.begin(), pages.end(), [](const CachedPage* a, const CachedPage* b) { return a->number < b->number; });
}

bool ReadDiskHeader(FileWriteState& s, format::FileHeader* out) {
  std::uint8_t bytes[format::kHeaderSize];
  if (ReadBytes(s, 0, bytes, sizeof bytes) < static_cast<long>(sizeof bytes)) return false;
  return format::DecodeHeader(format::ByteView(bytes, sizeof bytes), out) == format::HeaderResult::kOk;
}

// Phase 1 failed: the disk keeps the last committed state and the changes
// made since are dropped; the reason is kept for the operation's report.
// (5 stands for a short write as well as for EIO.)
int Fail(read::FileContext& c, int error, std::string why = {}) {
  DiscardChanges(c);
  if (why.empty())
    why = error == read::kErrAccessDenied ? "an input/output error, or a write that stored only part of its bytes"
                                          : std::error_code(error, std::generic_category()).message();
  WriteStateOf(c).failure = "Writing the file failed (" + why + "); the changes made since the last commit are not stored";
  return error;
}

}  // namespace

void DiscardChanges(read::FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  s.FinishFlush();
  s.writer_range_kept = false;
  if (s.dirty) {
    s.dirty = false;
    c.Forget();
    s.images.clear();
    s.next_temporary = 0;
  }
  s.ReleaseWriterRange();
}

int ResetJournal(read::FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  if (int r = s.io().Flush(); r != 0) return r;
  format::FileHeader h;
  if (!ReadDiskHeader(s, &h)) return read::kErrInvalidFile;
  const std::uint64_t end = format::FileEnd(h);
  h.journal_start = h.journal_end = static_cast<std::uint32_t>(end);
  h.change_counter += 1;
  s.sticky_error = 0;
  if (int r = WriteBytes(s, 0, format::EncodeHeader(h)); r != 0) return r;
  if (!(s.overlap_last_flush && s.StartFlush()))
    if (int r = s.io().Flush(); r != 0) return r;
  if (!s.dirty) c.mutable_header() = h;
  return 0;
}

int PrepareCommit(read::FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  s.FinishFlush();
  if (s.in_transaction || !s.dirty) return 0;
  // The last flush of the commit before failed: this one does not build on it.
  if (const int e = s.deferred_flush_error; e != 0) {
    s.deferred_flush_error = 0;
    return Fail(c, e);
  }
  // A file opened for reading cannot take the changes: say so instead of
  // dropping them with a success.
  if (!c.writable()) return Fail(c, read::kErrAccessDenied, "the file is open for reading only");
  s.TakeWriterRange();
  s.sticky_error = 0;

  // The header on disk is the last committed state: it becomes the
  // activation header (the in-memory one already describes the new tree).
  // A zero-length file first gets the header of an empty file, flushed, so
  // that a crash in its first commit leaves a valid empty table file.
  format::FileHeader disk;
  if (c.FileSize() < format::kHeaderSize) {
    disk = format::NewFileHeader();
    if (int r = WriteBytes(s, 0, format::EncodeHeader(disk)); r != 0) return Fail(c, r);
    if (int r = s.io().Flush(); r != 0) return Fail(c, r);
  } else if (!ReadDiskHeader(s, &disk)) {
    return Fail(c, read::kErrInvalidFile, "the header at the start of the file cannot be read back");
  }
  const std::uint64_t old_end = std::max(format::FileEnd(disk), format::FileEnd(c.header()));
  s.old_end = old_end;

  SerialiseAndPlace(c);

  format::FileHeader& h = c.mutable_header();
  const std::uint64_t start = std::max(format::FileEnd(h), old_end);
  std::vector<CachedPage*> journaled, direct;
  std::uint64_t journal_size = format::kHeaderSize;
  for (CachedPage* p : c.cache().dirty_pages()) {
    if (format::PageOffset(static_cast<std::uint32_t>(p->number)) >= old_end) {
      direct.push_back(p);
    } else {
      journaled.push_back(p);
      journal_size += s.images[p].size();
    }
  }
  if (start + journal_size > 0xFFFFFFFFull) Corrupt(kCodeFileTooLarge);
  // Every image of the header names the complete journal, so that writing any
  // of them at offset 0 keeps the journal pending until the reset.
  h.journal_start = static_cast<std::uint32_t>(start);
  h.journal_end = static_cast<std::uint32_t>(start + journal_size);
  h.change_counter += 1;

  {
    JoinedWriter out(s);
    ByOffset(direct);
    for (CachedPage* p : direct) out.Add(OffsetOf(p), FinalImage(s, p));
    out.Flush();
    // The journal goes out in one write, laid out by the journal rule (its
    // pages are the changed old ones, few next to the new pages of a big
    // commit).
    std::vector<Bytes> images;
    images.reserve(journaled.size());
    for (CachedPage* p : journaled) images.push_back(FinalImage(s, p));
    WriteBytes(s, start, format::BuildJournal(images, h));
  }
  if (s.sticky_error != 0) return Fail(c, s.sticky_error);
  if (int r = s.io().Flush(); r != 0) return Fail(c, r);

  format::FileHeader activation = disk;
  activation.journal_start = h.journal_start;
  activation.journal_end = h.journal_end;
  int r = WriteBytes(s, 0, format::EncodeHeader(activation));
  if (r == 0) r = s.io().Flush();
  if (r != 0) {
    // The activation may or may not have reached the disk: put the old
    // header back so that a commit reported as failed never rolls forward.
    s.sticky_error = 0;
    if (WriteBytes(s, 0, format::EncodeHeader(disk)) == 0) s.io().Flush();
    return Fail(c, r);
  }
  for (CachedPage* p : direct) {
    s.images.erase(p);
    c.cache().MarkClean(p);
  }
  return 0;
}

void ApplyCommit(read::FileContext& c) {
  FileWriteState& s = WriteStateOf(c);
  if (s.in_transaction || !s.dirty) return;
  ++s.commits;  // phase 1 made the changes durable, whatever happens below
  std::vector<CachedPage*> pages(c.cache().dirty_pages().begin(), c.cache().dirty_pages().end());
  {
    std::vector<CachedPage*> in_order = pages;
    ByOffset(in_order);
    JoinedWriter out(s);
    for (CachedPage* p : in_order) out.Add(OffsetOf(p), FinalImage(s, p));
    out.Flush();
  }
  WriteBytes(s, 0, format::EncodeHeader(c.header()));
  const bool written = s.sticky_error == 0;
  s.dirty = false;
  s.images.clear();
  s.next_temporary = 0;
  if (written && ResetJournal(c) == 0) {
    for (CachedPage* p : pages) c.cache().MarkClean(p);
  } else {
    // The journal stays pending on disk and defines the new state; read it
    // from there (the next writer rolls it forward).
    c.Forget();
  }
  // While its last flush runs no other writer may start a commit.
  s.writer_range_kept = s.overlap_last_flush && s.custom_io() == nullptr;
  if (!s.writer_range_kept) s.ReleaseWriterRange();
}

void EndOverlappedFlush(read::FileContext& c) { WriteStateOf(c).FinishFlush(); }

int CommitFile(read::FileContext& c) {
  const int r = PrepareCommit(c);
  if (r == 0) ApplyCommit(c);
  return r;
}

}  // namespace engine::write
