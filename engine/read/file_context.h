// FileContext: one physical table file inside the process. It owns the
// open handle, the optional OwnerKey, the cached copy of the header, the
// page cache and the journal map of a pending commit that is read in place,
// and it answers the three searches of the entry tree.
//
// Every search may throw format::CorruptionError; the operation entry
// catches it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/format/bytes.h"
#include "engine/format/cipher.h"
#include "engine/format/codes.h"
#include "engine/format/entry.h"
#include "engine/format/header.h"
#include "engine/read/header_map.h"
#include "engine/read/page_cache.h"

namespace engine::write {
class FileWriteState;
}  // namespace engine::write

namespace engine::read {

// Where a search left off. A cursor remembers the page and load generation
// it stands on and a private copy of the entry's key part, so it stays
// usable after its page was evicted: it is then re-placed by searching.
struct Cursor {
  bool placed = false;
  PageNumber page = 0;
  std::uint64_t generation = 0;
  std::size_t index = 0;
  format::Bytes key;
  void Reset() { placed = false; key.clear(); }
};

// Locks between processes come with the locking work; until then every lock
// is granted. The file context calls these at the points where they belong.
class FileLocks {
 public:
  virtual ~FileLocks() = default;
  // Header lock for the current operation (reader byte or header writer lock).
  virtual void LockHeader() {}
  virtual void UnlockHeader() {}
  // Record hold: 0, or an error (43 is returned to the caller by the read).
  virtual int LockRecord(std::uint32_t record) { return 0; }
  virtual void UnlockRecord(std::uint32_t record) {}
  // After a corruption failure or at close.
  virtual void ReleaseAll() {}
  // Whether the header lock held now is a reader byte of a plain read (no
  // write started, nothing pending): the only lock a lease may keep.
  virtual bool HoldsPlainReaderByte() const { return false; }
  // Whether another process holds the header writer lock: a writer that
  // will want the reader bytes soon.
  virtual bool WriterWaiting() { return false; }
  // Whether the file is enrolled in the process's transaction.
  virtual bool InTransaction() const { return false; }
};

// Share class of the open mode (decides when the header is re-read).
enum class ShareClass { kFullyShared, kDenyWrite, kExclusive };

class FileContext {
 public:
  FileContext(std::string path, int fd, bool writable, std::optional<format::OwnerKey> key,
              ShareClass share);
  ~FileContext();
  FileContext(const FileContext&) = delete;
  FileContext& operator=(const FileContext&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  bool writable() const { return writable_; }
  bool enciphered() const { return key_.has_value(); }
  const std::optional<format::OwnerKey>& owner_key() const { return key_; }
  ShareClass share_class() const { return share_; }
  // Replaces the handle (reopen with a merged mode); the cache stays valid.
  void ReplaceHandle(int fd, bool writable, ShareClass share);

  // Header validation for the current operation: reads the header when it
  // must (see the share class), drops the cache when the file changed, maps
  // a pending journal. Returns 0 or 36 (not a table file: short or wrong
  // magic); other damage throws.
  int ValidateHeader();
  // Ends the current operation's validation (the next operation re-checks);
  // gives back a lease.
  void EndOperation();
  // The end of a plain read: inside a lease scope on a fully shared file the
  // reader byte and the validation are kept (a lease, reader_lease.h) while
  // the lease is younger than its bound; otherwise EndOperation.
  void EndReadingOperation();
  // Whether this context holds a lease younger than its bound at `now_ms`.
  bool LeaseCurrent(std::int64_t now_ms) const;
  bool leased() const { return leased_; }
  const format::FileHeader& header() const { return header_; }
  // For the writer: the in-memory header it changes. Forget drops the cached
  // header, every cached page and the journal map, so that the next header
  // read takes the file as it is on disk; ReloadHeader does that read now.
  format::FileHeader& mutable_header() { return header_; }
  void Forget() {
    header_valid_ = false;
    cache_.Clear();
    journal_map_.clear();
  }
  int ReloadHeader() {
    Forget();
    return LoadHeader();
  }

  // The three searches over key parts. The result is copied to *out.
  // FindExact: the entry whose key part equals `key`.
  bool FindExact(format::ByteView key, format::Entry* out, Cursor* cursor = nullptr);
  // FindExactData: as FindExact, answering a view of the entry's data part
  // inside the cache, valid until the next page access.
  bool FindExactData(format::ByteView key, format::ByteView* data, Cursor* cursor);
  // FindNext: the least entry whose key part is greater than `key`.
  bool FindNext(format::ByteView key, format::Entry* out, Cursor* cursor = nullptr);
  // FindPrev: the greatest entry whose key part is less than `key` (never the EmptyEntry).
  bool FindPrev(format::ByteView key, format::Entry* out, Cursor* cursor = nullptr);

  // The page, loaded and checked (for the file check and the writer).
  CachedPage* AccessPage(PageNumber n);
  PageCache& cache() { return cache_; }

  // Size of the physical file in bytes.
  std::uint64_t FileSize() const;

  // Reads and deciphers bytes at a file offset (through the journal map for
  // page images); returns the count read. Throws on a read error or a
  // misaligned enciphered read.
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n, bool mapped);
  // Reads the 512 header bytes at offset 0 (deciphered); returns the count
  // read. In the fully shared class, once the file has shown a whole header,
  // through a shared mapping of its start (no system call per operation).
  std::size_t ReadHeaderBytes(std::uint8_t* bytes);
  bool header_mapped() const { return header_map_.mapped(); }
  // Whether pages are read through a shared mapping of the file (for tests).

  // What this file's operations cost outside the cache, counted since the
  // context was made: header locks requested (in the fully shared class one
  // per operation that reads a page: a lock and an unlock of the reader byte
  // or the header writer lock), headers read from the file, and pages read
  // from the file.
  struct Counters {
    std::uint64_t header_locks = 0;
    std::uint64_t header_reads = 0;
    std::uint64_t page_reads = 0;
  };
  const Counters& counters() const { return counters_; }

  FileLocks& locks() { return *locks_; }
  // Other locks (tests of the reading half); drops an attached writer.
  void set_locks(std::unique_ptr<FileLocks> locks) {
    writer_ = nullptr;
    locks_ = std::move(locks);
  }
  // The writing half's state of this file (its locks, its commit state),
  // attached once, when the whole engine opens the file; null in the
  // reading half alone. It serves as the file's locks.
  write::FileWriteState* writer() { return writer_; }
  template <class Writer>
  Writer& AttachWriter(std::unique_ptr<Writer> writer) {
    Writer& ref = *writer;
    writer_ = &ref;
    locks_ = std::move(writer);
    return ref;
  }
  // Whether a pending journal belongs to a multi-file commit still in
  // progress (then it is ignored). The transaction work supplies the check of
  // the control file; without it every complete journal is read in place.
  void set_journal_check(std::function<bool(FileContext&)> check) { journal_check_ = std::move(check); }
  bool journal_active() const { return !journal_map_.empty(); }

 private:
  int LoadHeader();
  // True when the cached header is known current from the mapped header
  // alone (the fully shared class): the magic is there and the counter has
  // not moved past the copy's. False means: read the whole header.
  bool MappedHeaderUnchanged();
  void EnsureValid();
  // AccessPage without unpacking: the searches read the packed block.
  CachedPage* LoadPage(PageNumber n);
  // Reads and decodes page `number` of `units` units into page->block.
  format::InternalCode ReadPage(std::uint32_t number, int units, CachedPage* page);
  // Whether the n bytes at `offset` can be read through the page map,
  // growing it (once per operation) to the file's present size if needed.
  void MapJournal();
  CachedPage* CursorLeaf(const Cursor* cursor);
  // The leaf holding the entry whose key part is `key`, and its index there
  // (the cursor placed on it); null when there is none.
  CachedPage* LocateExact(format::ByteView key, Cursor* cursor, std::size_t* index);
  bool NextIn(PageNumber n, format::ByteView key, format::Entry* out, Cursor* cursor, int depth);

  std::string path_;
  int fd_ = -1;
  bool writable_ = false;
  std::optional<format::OwnerKey> key_;
  ShareClass share_;
  format::FileHeader header_;
  bool header_valid_ = false;
  bool validated_ = false;
  bool leased_ = false;             // validated_ kept past its operation (a lease)
  std::int64_t lease_start_ms_ = 0;
  PageCache cache_;
  std::map<std::uint64_t, std::uint64_t> journal_map_;  // home offset -> journal offset
  format::RawBytes page_image_;  // scratch: the stored image of a page read from the file
  format::RawBytes page_expanded_;  // scratch: its entry area after run expansion
  HeaderMap header_map_;         // of fd_; dropped when the handle is replaced
  std::unique_ptr<FileLocks> locks_;
  write::FileWriteState* writer_ = nullptr;  // locks_ when the writing half is attached
  Counters counters_;
  std::function<bool(FileContext&)> journal_check_;
};

}  // namespace engine::read
