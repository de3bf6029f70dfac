#include "engine/read/file_context.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/format/block_map.h"
#include "engine/format/journal.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/read/reader_lease.h"

namespace engine::read {
namespace {

using format::ByteView;
using format::CompareKeys;
using format::CorruptionError;
using format::Entry;
using format::InternalCode;

// Where the header keeps its ChangeCounter (little-endian u32).
constexpr std::size_t kChangeCounterOffset = 24;

[[noreturn]] void Corrupt(InternalCode code) { throw CorruptionError(code); }
[[noreturn]] void Corrupt(int code) { throw CorruptionError(static_cast<InternalCode>(code)); }

// The entries of a cached page in either form (packed block or vector).
class PageEntries {
 public:
  explicit PageEntries(const CachedPage* page) : page_(page) {}
  std::size_t size() const { return page_->packed ? page_->block.size() : page_->entries.size(); }
  ByteView key(std::size_t i) const { return page_->packed ? page_->block.key(i) : page_->entries[i].key(); }
  std::uint32_t child(std::size_t i) const {
    return page_->packed ? page_->block.slots[i].child : page_->entries[i].child;
  }
  bool IsEmptyEntry(std::size_t i) const {
    return page_->packed ? page_->block.slots[i].length == 0 : page_->entries[i].IsEmptyEntry();
  }
  // Copies entry i to *out, reusing out's buffer.
  void CopyTo(std::size_t i, Entry* out) const {
    if (!page_->packed) {
      *out = page_->entries[i];
      return;
    }
    ByteView b = page_->block.bytes(i);
    out->bytes.assign(b.begin(), b.end());
    out->key_length = page_->block.slots[i].key_length;
    out->child = page_->block.slots[i].child;
  }
  // First index whose key part is greater than `key`.
  std::size_t UpperBound(ByteView key) const {
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (CompareKeys(key, this->key(mid)) < 0) hi = mid; else lo = mid + 1;
    }
    return lo;
  }
  // First index whose key part is not less than `key`.
  std::size_t LowerBound(ByteView key) const {
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (CompareKeys(this->key(mid), key) < 0) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

 private:
  const CachedPage* page_;
};

// Where `key` falls in a leaf, found next to the cursor's entry at `index`:
// the index p with key(p-1) <= key < key(p) (upper: the successor's place)
// or key(p-1) < key <= key(p) (lower: the place of the first entry not below
// it). A scan moves its cursors one entry at a time, so p lies at most two
// entries off; otherwise (or when p would leave the leaf) nothing is known.
// Returns 0 for nothing; a result is always in [1, size].
std::size_t NearCursor(const PageEntries& entries, std::size_t index, ByteView key, bool upper) {
  const std::size_t n = entries.size();
  if (index >= n) return 0;
  const int c = CompareKeys(key, entries.key(index));
  auto below = [&](std::size_t i) {  // key < key(i), or key <= key(i) for lower
    const int d = CompareKeys(key, entries.key(i));
    return upper ? d < 0 : d <= 0;
  };
  if (upper ? c >= 0 : c > 0) {  // p is after index
    if (index + 1 >= n) return n;
    if (below(index + 1)) return index + 1;
    if (index + 2 >= n) return n;
    return below(index + 2) ? index + 2 : 0;
  }
  // key(index) is above (or, for lower, at) key: p <= index.
  if (index >= 1 && !below(index - 1)) return index;
  if (index >= 2 && !below(index - 2)) return index - 1;
  return 0;
}

bool SameKey(ByteView a, ByteView b) { return a.size() == b.size() && CompareKeys(a, b) == 0; }

// The index of `key` itself at the cursor's entry or the one after it (a
// scan reads the record after the last one, or the same again), else n.
// Keys in a page are distinct, so equality alone places it.
std::size_t AtOrAfterCursor(const PageEntries& entries, std::size_t index, ByteView key) {
  const std::size_t n = entries.size();
  if (index + 1 < n && SameKey(entries.key(index + 1), key)) return index + 1;
  if (index < n && SameKey(entries.key(index), key)) return index;
  return n;
}

void Place(Cursor* cursor, const CachedPage* page, std::size_t index) {
  if (cursor == nullptr) return;
  cursor->placed = true;
  cursor->page = page->number;
  cursor->generation = page->generation;
  cursor->index = index;
  ByteView k = PageEntries(page).key(index);
  cursor->key.assign(k.begin(), k.end());
}

// Turns a packed page into its vector of entries (for callers of AccessPage).
void Unpack(CachedPage* page) {
  if (!page->packed) return;
  std::vector<Entry> entries;
  entries.reserve(page->block.size());
  for (std::size_t i = 0; i < page->block.size(); ++i) entries.push_back(page->block.MakeEntry(i));
  page->entries = std::move(entries);
  page->block = format::DecodedBlock{};
  page->packed = false;
}

void CheckLevel(const CachedPage* page, int expected) {
  if (expected >= 0 && page->level != expected) Corrupt(kCodeChildLevel);
}

}  // namespace

FileContext::FileContext(std::string path, int fd, bool writable, std::optional<format::OwnerKey> key,
                         ShareClass share)
    : path_(std::move(path)), fd_(fd), writable_(writable), key_(std::move(key)), share_(share),
      locks_(std::make_unique<FileLocks>()) {}

FileContext::~FileContext() {
  if (leased_) RemoveReaderLease(this);
  if (fd_ >= 0) ::close(fd_);
}

void FileContext::ReplaceHandle(int fd, bool writable, ShareClass share) {
  header_map_.Forget();  // of the old handle; the next header read maps the new one
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  writable_ = writable;
  share_ = share;
}

std::uint64_t FileContext::FileSize() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t FileContext::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n, bool mapped) {
  if (mapped && !journal_map_.empty()) {
    auto it = journal_map_.find(offset);
    if (it != journal_map_.end()) offset = it->second;
  }
  if (key_ && (offset % format::kCipherBlock != 0 || n % format::kCipherBlock != 0))
    Corrupt(InternalCode::kCipherReadMisaligned);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, buffer + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      Corrupt(InternalCode::kReadFailed);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (key_) {
    std::size_t whole = got - got % format::kCipherBlock;
    format::DecipherBuffer(*key_, std::span<std::uint8_t>(buffer, whole));
  }
  return got;
}

std::size_t FileContext::ReadHeaderBytes(std::uint8_t* bytes) {
  if (share_ == ShareClass::kFullyShared) {
    if (header_map_.Copy(bytes)) {
      if (key_) format::DecipherBuffer(*key_, std::span<std::uint8_t>(bytes, format::kHeaderSize));
      return format::kHeaderSize;
    }
    const std::size_t got = ReadAt(0, bytes, format::kHeaderSize, false);
    // Mapped only once the file holds a whole header: a shorter file is
    // read (and refused) through the handle.
    if (got == format::kHeaderSize) header_map_.Map(fd_, format::kHeaderSize);
    return got;
  }
  return ReadAt(0, bytes, format::kHeaderSize, false);
}

int FileContext::ValidateHeader() {
  if (validated_) return kOk;
  if (share_ == ShareClass::kFullyShared) ++counters_.header_locks;
  locks_->LockHeader();
  validated_ = true;
  if (share_ != ShareClass::kFullyShared && header_valid_) return kOk;
  return LoadHeader();
}

void FileContext::EndOperation() {
  if (leased_) {
    leased_ = false;
    RemoveReaderLease(this);
  }
  if (!validated_) return;
  validated_ = false;
  locks_->UnlockHeader();
}

void FileContext::EndReadingOperation() {
  if (leased_) {
    // Past its bound it goes at the start of an operation (reader_lease.cpp).
    return;
  }
  if (validated_ && share_ == ShareClass::kFullyShared && ReaderLeasesOpen() &&
             locks_->HoldsPlainReaderByte() && !locks_->WriterWaiting()) {
    // While the reader byte is held no commit can happen, so the cached
    // header stays current: the next reading operation needs no check. No
    // lease starts while a writer waits: given back and taken again at once
    // it would leave the writer only a moment to find every byte free.
    leased_ = true;
    lease_start_ms_ = LeaseClockMs();
    AddReaderLease(this);
    return;
  }
  EndOperation();
}

bool FileContext::LeaseCurrent(std::int64_t now_ms) const {
  return leased_ && now_ms - lease_start_ms_ < ReaderLeaseMilliseconds();
}

bool FileContext::MappedHeaderUnchanged() {
  if (!header_valid_ || share_ != ShareClass::kFullyShared) return false;
  // The magic and the counter lie in the first cipher block: only that is
  // copied (and deciphered).
  static_assert(format::kMagicOffset + 4 <= format::kCipherBlock && kChangeCounterOffset + 4 <= format::kCipherBlock);
  std::uint8_t first[format::kCipherBlock];
  if (!header_map_.Copy(first, sizeof first)) return false;
  if (key_) format::DecipherBuffer(*key_, std::span<std::uint8_t>(first, sizeof first));
  return std::equal(std::begin(format::kMagic), std::end(format::kMagic), first + format::kMagicOffset) &&
         format::LoadU32Le(first + kChangeCounterOffset) <= header_.change_counter;
}

int FileContext::LoadHeader() {
  ++counters_.header_reads;
  // The common case of every operation on a shared file, decided from the
  // mapping of the header's start.
  if (MappedHeaderUnchanged()) return kOk;
  format::FileHeader read;
  std::uint8_t bytes[format::kHeaderSize];
  const std::size_t got = ReadHeaderBytes(bytes);
  // The common case of every operation on a shared file: a table file whose
  // counter has not moved past the cached copy's. Deciding that needs only
  // the magic and the counter; the rest is decoded when the file changed.
  if (header_valid_ && got == sizeof bytes &&
      std::equal(std::begin(format::kMagic), std::end(format::kMagic), bytes + format::kMagicOffset) &&
      format::LoadU32Le(bytes + kChangeCounterOffset) <= header_.change_counter)
    return kOk;
  if (got == 0) {
    read = format::NewFileHeader();  // a zero-length file is a new, empty table file
  } else if (got < sizeof bytes ||
             format::DecodeHeader(ByteView(bytes, got), &read) != format::HeaderResult::kOk) {
    return kErrInvalidFile;
  }
  // The cache stays current while the file's counter has not moved past the
  // copy's. (A header read through a pending journal carries the journal's
  // newer counter, so the journal map stays in force until its writer
  // finishes, which raises the counter on disk past it.)
  if (header_valid_ && read.change_counter <= header_.change_counter) return kOk;
  cache_.Clear();
  journal_map_.clear();
  header_ = read;
  header_valid_ = true;
  if (header_.JournalPending()) MapJournal();
  if (InternalCode c = format::CheckHeader(header_); !format::Ok(c)) {
    header_valid_ = false;
    Corrupt(c);
  }
  return kOk;
}

// A reader that finds a pending journal maps each image's home offset to
// the image and reads the images in place of the pages they replace (the
// new state). A journal that is not sound by the journal rule
// (format::ParseJournal, the rule recovery applies too) is ignored: the old
// state stays in force.
void FileContext::MapJournal() {
  std::vector<format::JournalImage> images;
  format::FileHeader image;
  const format::JournalReader read = [this](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    return ReadAt(offset, out, n, false);
  };
  if (!format::Ok(format::ParseJournal(header_, FileSize(), read, &images, &image))) return;
  std::map<std::uint64_t, std::uint64_t> map;
  for (const format::JournalImage& j : images) map[j.home_offset] = j.file_offset;
  journal_map_ = std::move(map);
  const format::FileHeader old = header_;
  header_ = image;
  if (journal_check_ && journal_check_(*this)) {
    // A multi-file commit that did not reach its point of no return: roll back.
    journal_map_.clear();
    header_ = old;
    cache_.Clear();
  }
}

CachedPage* FileContext::AccessPage(PageNumber n) {
  CachedPage* page = LoadPage(n);
  Unpack(page);
  return page;
}

CachedPage* FileContext::LoadPage(PageNumber n) {
  EnsureValid();
  cache_.Evict();
  CachedPage* page = cache_.Lookup(n);
  if (!page->loaded) {
    if (n < 0) {
      page->entries.clear();
    } else {
      if (n > 0xFFFFFFFFll) {
        cache_.Drop(page);
        Corrupt(InternalCode::kPageNotInBlock);
      }
      const auto number = static_cast<std::uint32_t>(n);
      int units = 0;
      InternalCode c = format::LocatePage(header_, number, &units);
      if (format::Ok(c)) {
        ++counters_.page_reads;
        try {
          c = ReadPage(number, units, page);
        } catch (...) {
          cache_.Drop(page);
          throw;
        }
      }
      if (!format::Ok(c)) {
        cache_.Drop(page);
        Corrupt(c);
      }
      page->level = page->block.header.level;
      page->size_estimate = page->block.header.size_estimate;
      page->entries.clear();
      page->packed = true;
    }
    cache_.MarkLoaded(page);
  }
  cache_.Touch(page);
  return page;
}

format::InternalCode FileContext::ReadPage(std::uint32_t number, int units, CachedPage* page) {
  const std::size_t n = static_cast<std::size_t>(units) * format::kPageUnit;
  page_image_.resize(n);
  // Through the journal map: a page replaced by a pending journal is read
  // from its newer image there.
  const std::size_t got = ReadAt(format::PageOffset(number), page_image_.data(), n, true);
  if (got < n) return InternalCode::kShortRead;
  return format::DecodePageBlock(page_image_, units, number, &page->block, &page_expanded_);
}

void FileContext::EnsureValid() {
  // Inside an operation the file was a table file at open: losing the header
  // now is damage.
  if (!validated_ && ValidateHeader() != kOk) Corrupt(kCodeHeaderLost);
}

// The leaf a cursor stands on, when it is still the cached copy the cursor
// saw. Every key between a leaf's first and last entry can only be in that
// leaf, so a search whose key lies there needs no descent: sequential and
// clustered reads find it next to the cursor's entry (NearCursor), other
// keys inside the leaf by a binary search of the leaf.
CachedPage* FileContext::CursorLeaf(const Cursor* cursor) {
  if (cursor == nullptr || !cursor->placed) return nullptr;
  cache_.Evict();
  CachedPage* page = cache_.Find(cursor->page);
  if (page == nullptr || !page->loaded || page->generation != cursor->generation || page->level != 0 ||
      PageEntries(page).size() == 0)
    return nullptr;
  return page;
}

CachedPage* FileContext::LocateExact(ByteView key, Cursor* cursor, std::size_t* index) {
  EnsureValid();
  if (!header_.HasRoot()) return nullptr;
  if (CachedPage* leaf = CursorLeaf(cursor)) {
    const PageEntries entries(leaf);
    const std::size_t n = entries.size();
    if (const std::size_t at = AtOrAfterCursor(entries, cursor->index, key); at < n && !entries.IsEmptyEntry(at)) {
      cache_.Touch(leaf);
      Place(cursor, leaf, at);
      *index = at;
      return leaf;
    }
    // i: key(i-1) <= key < key(i), or i == size and key(i-1) <= key.
    std::size_t i = NearCursor(entries, cursor->index, key, true);
    if (i == 0 && CompareKeys(entries.key(0), key) <= 0 && CompareKeys(key, entries.key(n - 1)) <= 0)
      i = entries.UpperBound(key);
    const bool equal = i != 0 && CompareKeys(entries.key(i - 1), key) == 0;
    if (i != 0 && (i < n || equal)) {  // decided inside this leaf
      cache_.Touch(leaf);
      if (!equal || entries.IsEmptyEntry(i - 1)) return nullptr;
      Place(cursor, leaf, i - 1);
      *index = i - 1;
      return leaf;
    }
  }
  PageNumber n = header_.root_page;
  int expected = -1;
  for (;;) {
    CachedPage* page = LoadPage(n);
    CheckLevel(page, expected);
    const PageEntries entries(page);
    const std::size_t i = entries.UpperBound(key);
    if (i == 0) return nullptr;
    if (page->level == 0) {
      if (entries.IsEmptyEntry(i - 1) || CompareKeys(entries.key(i - 1), key) != 0) return nullptr;
      Place(cursor, page, i - 1);
      *index = i - 1;
      return page;
    }
    expected = page->level - 1;
    n = entries.child(i - 1);
  }
}

bool FileContext::FindExact(ByteView key, Entry* out, Cursor* cursor) {
  std::size_t i = 0;
  const CachedPage* page = LocateExact(key, cursor, &i);
  if (page == nullptr) return false;
  PageEntries(page).CopyTo(i, out);
  return true;
}

bool FileContext::FindExactData(ByteView key, ByteView* data, Cursor* cursor) {
  std::size_t i = 0;
  const CachedPage* page = LocateExact(key, cursor, &i);
  if (page == nullptr) return false;
  if (page->packed) {
    const ByteView b = page->block.bytes(i);
    *data = b.subspan(page->block.slots[i].key_length);
  } else {
    *data = page->entries[i].data();
  }
  return true;
}

bool FileContext::NextIn(PageNumber n, ByteView key, Entry* out, Cursor* cursor, int expected) {
  CachedPage* page = LoadPage(n);
  CheckLevel(page, expected);
  const PageEntries entries(page);
  const std::size_t i = entries.UpperBound(key);
  if (page->level == 0) {
    if (i >= entries.size()) return false;
    entries.CopyTo(i, out);
    Place(cursor, page, i);
    return true;
  }
  // Copy what is needed: the page may leave the cache while a child loads.
  const int child_level = page->level - 1;
  std::optional<std::uint32_t> at_or_below, above;
  if (i > 0) at_or_below = entries.child(i - 1);
  if (i < entries.size()) above = entries.child(i);
  if (at_or_below && NextIn(*at_or_below, key, out, cursor, child_level)) return true;
  if (above) return NextIn(*above, key, out, cursor, child_level);
  return false;
}

bool FileContext::FindNext(ByteView key, Entry* out, Cursor* cursor) {
  EnsureValid();
  if (!header_.HasRoot()) return false;
  if (CachedPage* leaf = CursorLeaf(cursor)) {
    // The successor inside the cursor's leaf: key(i-1) <= key < key(i). A
    // scan asks for the successor of the entry the cursor stands on.
    const PageEntries entries(leaf);
    const std::size_t n = entries.size();
    std::size_t i = cursor->index < n && SameKey(entries.key(cursor->index), key)
                        ? cursor->index + 1
                        : NearCursor(entries, cursor->index, key, true);
    if (i == 0 && CompareKeys(entries.key(0), key) <= 0 && CompareKeys(key, entries.key(n - 1)) < 0)
      i = entries.UpperBound(key);
    if (i != 0 && i < n) {
      cache_.Touch(leaf);
      entries.CopyTo(i, out);
      Place(cursor, leaf, i);
      return true;
    }
  }
  return NextIn(header_.root_page, key, out, cursor, -1);
}

bool FileContext::FindPrev(ByteView key, Entry* out, Cursor* cursor) {
  EnsureValid();
  if (!header_.HasRoot()) return false;
  if (CachedPage* leaf = CursorLeaf(cursor)) {
    // The predecessor inside the cursor's leaf: key(i-1) < key <= key(i).
    const PageEntries entries(leaf);
    const std::size_t n = entries.size();
    std::size_t i = NearCursor(entries, cursor->index, key, false);
    if (i == 0 && CompareKeys(entries.key(0), key) < 0 && CompareKeys(key, entries.key(n - 1)) <= 0)
      i = entries.LowerBound(key);
    if (i != 0 && i < n) {
      cache_.Touch(leaf);
      if (entries.IsEmptyEntry(i - 1)) return false;
      entries.CopyTo(i - 1, out);
      Place(cursor, leaf, i - 1);
      return true;
    }
  }
  PageNumber n = header_.root_page;
  int expected = -1;
  for (;;) {
    CachedPage* page = LoadPage(n);
    CheckLevel(page, expected);
    const PageEntries entries(page);
    const std::size_t i = entries.LowerBound(key);
    if (i == 0) return false;
    if (page->level == 0) {
      if (entries.IsEmptyEntry(i - 1)) return false;
      entries.CopyTo(i - 1, out);
      Place(cursor, page, i - 1);
      return true;
    }
    expected = page->level - 1;
    n = entries.child(i - 1);
  }
}

}  // namespace engine::read
