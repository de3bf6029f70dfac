// The lock and commit state the writer keeps in each FileContext. It is the
// context's FileLocks object (the read side calls it at header validation
// and at the end of every operation), extended with what writing needs:
// writing mode, the dirty flag, temporary page numbers, the serialised
// images of a commit, the sticky write error and the file I/O.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <memory>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"
#include "engine/read/file_context.h"
#include "engine/read/table_state.h"
#include "engine/write/file_io.h"

namespace engine::write {

using read::CachedPage;
using read::FileContext;
using read::PageNumber;

// Temporary page numbers are -1, -2, ... as signed 32-bit values. Page
// numbers are kept as their unsigned 32-bit pattern (0xFFFFFFFF is -1), so
// they fit the u32 child and root fields while they wait for a place; real
// page numbers stay far below 2^31 because journal offsets are 32-bit.
inline bool IsTemporary(PageNumber n) { return n >= 0x80000000ll; }
inline std::uint32_t Stored(PageNumber n) { return static_cast<std::uint32_t>(n); }

class FileWriteState : public read::FileLocks {
 public:
  explicit FileWriteState(FileContext* context);
  ~FileWriteState() override;
  FileWriteState(const FileWriteState&) = delete;
  FileWriteState& operator=(const FileWriteState&) = delete;

  FileContext& context() { return *context_; }
  read::ShareClass share() const { return context_->share_class(); }

  // ---- writing mode and dirty state ----
  bool writing = false;      // the current operation has started a write
  bool dirty = false;        // changes in the cache that are not on disk
  bool in_transaction = false;
  std::int32_t next_temporary = 0;  // the next new page takes next_temporary - 1
  PageNumber NewTemporary() { return Stored(--next_temporary); }

  // A table whose build reports progress to a window (record_operation.h).
  const read::TableState* reporting_build = nullptr;

  // ---- commit ----
  int sticky_error = 0;
  std::uint64_t old_end = 0;
  std::uint64_t commits = 0;  // commits whose journal reached the disk complete (phase 1 done)
  // Why the last commit failed, for people ("No space left on device; ...");
  // the entry moves it into the failing operation's error state.
  std::string failure;
  std::map<const CachedPage*, format::Bytes> images;  // serialised at commit
  // Set while the commit places pages: a page moved then that was not
  // cached keeps the bytes it had on disk as its image (page_placement.cpp).
  bool placing = false;
  bool copy_moved_pages = true;     // off: every moved page is coded again (tests compare)
  std::uint64_t pages_copied = 0;   // moved pages whose stored bytes were kept

  // ---- I/O: POSIX on the context's handle unless a test put its own ----
  FileIo& io() {
    FinishFlush();
    if (custom_io_) return *custom_io_;
    posix_.set_fd(context_->fd());
    return posix_;
  }

  // ---- the last flush of a commit, run while the caller works on ----
  // A build's intermediate commits (key_build.cpp) end with the flush that
  // makes the journal reset durable; nothing is written before it is done
  // (every use of io() waits for it first), so a crash meanwhile finds the
  // same file as one during that flush. The writer range stays held until
  // that flush is over, as for any commit.
  bool overlap_last_flush = false;
  // Starts the flush on its own thread; false (nothing started) when the
  // I/O is a test's own or a flush is running already.
  bool StartFlush();
  // Waits for a flush started by StartFlush and gives back the writer range
  // its commit kept; the flush's error, if any, fails the next commit
  // (deferred_flush_error).
  void FinishFlush() {
    if (flusher_.joinable()) JoinFlush();
  }
  int deferred_flush_error = 0;
  bool writer_range_kept = false;  // a commit left it held for its running flush
  std::uint64_t overlapped_flushes = 0;
  void set_io(std::unique_ptr<FileIo> io) { custom_io_ = std::move(io); }
  FileIo* custom_io() { return custom_io_.get(); }

  // Whether a pending journal belongs to a multi-file commit still in
  // progress (then recovery rolls it back). Set by the transaction work.
  std::function<bool(FileContext&)> journal_in_progress;

  // ---- locks between processes (file_locks.cpp) ----
  // Byte-range locks at 0x80000000 + n: reader bytes 0..1022, the writer
  // range 0..1022, the header writer lock 1023 (also the recovery lock of a
  // deny-write file), table and record locks 1025 + number. Open file
  // description locks: they belong to this context's handle, so closing
  // another descriptor of the same file never drops them.
  void LockHeader() override;
  void UnlockHeader() override;
  int LockRecord(std::uint32_t record) override;
  void UnlockRecord(std::uint32_t record) override;
  void ReleaseAll() override;
  bool InTransaction() const override { return in_transaction; }
  bool HoldsPlainReaderByte() const override {
    return header_lock == HeaderLock::kReader && !writing && !dirty && !in_transaction;
  }
  bool WriterWaiting() override;
  void TakeWriterRange();
  void ReleaseWriterRange();
  // Table lock or record lock of number x: 0 or the operating system's error.
  int TakeNumberLock(std::uint32_t x);
  // Releases one level; true when the lock count is 0 afterwards.
  bool ReleaseNumberLock(std::uint32_t x);
  // The recovery lock of a deny-write file (nothing in the other classes).
  void TakeRecoveryLock();
  void ReleaseRecoveryLock();
  // Releases the header lock now (a discarded transaction file).
  void ReleaseHeaderLock();

  // Try lock: up to 3 attempts 1 ms apart, or until obtained when `wait`.
  // For the reader byte each failed attempt moves to the next byte.
  int TryLock(std::uint32_t n, std::uint32_t length, bool wait, bool reader = false);
  void Unlock(std::uint32_t n, std::uint32_t length);

  std::uint32_t reader_byte = 0;
  enum class HeaderLock { kNone, kReader, kWriter } header_lock = HeaderLock::kNone;
  bool writer_range_held = false;
  bool recovery_lock_held = false;
  int lock_count = 0;
  std::uint32_t locked_number = 0;  // the byte the count stands for (for ReleaseAll)

 private:
  // The descriptor the locks are taken through: a duplicate of the
  // context's handle, so that the locks survive when the context's handle
  // is replaced (a reopen in a merged share mode closes the old one).
  int LockFd();
  void MoveLocks(int from, int to);

  FileContext* context_;
  int lock_fd_ = -1;
  bool lock_fd_writable_ = false;
  PosixFileIo posix_;
  std::thread flusher_;
  int flush_result_ = 0;
  void JoinFlush();
  std::unique_ptr<FileIo> custom_io_;
};

// The write state of a context, attached on first use (with the control
// file check of transactions as the context's journal check).
FileWriteState& WriteStateOf(FileContext& context);

// Makes the file I/O of every newly attached write state (tests put fault
// injection under files the engine opens itself, such as control files).
using FileIoFactory = std::function<std::unique_ptr<FileIo>(FileContext&)>;
FileIoFactory& EngineFileIoFactory();

// Enciphering writes and deciphering reads through the state's I/O. Writes
// that fail set the sticky error (and are skipped while it is set).
int WriteBytes(FileWriteState& s, std::uint64_t offset, format::Bytes bytes);
long ReadBytes(FileWriteState& s, std::uint64_t offset, std::uint8_t* data, std::size_t n);

[[noreturn]] inline void Corrupt(format::InternalCode code) { throw format::CorruptionError(code); }

// Internal codes of the writer's own checks.
inline constexpr auto kCodeTreeTooLow = static_cast<format::InternalCode>(3201);    // no page at the level asked for
inline constexpr auto kCodeNoSeparator = static_cast<format::InternalCode>(3202);   // an index page has no entry <= the key
inline constexpr auto kCodeSlotTaken = static_cast<format::InternalCode>(3203);     // a page moved onto a changed page's number
inline constexpr auto kCodeTooManyLevels = static_cast<format::InternalCode>(3204); // the root would pass level 255
inline constexpr auto kCodeLevelNotBelow = static_cast<format::InternalCode>(3205); // a child page not below its parent (a cycle)

}  // namespace engine::write
