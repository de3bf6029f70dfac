#include "engine/write/file_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/read/reader_lease.h"
#include "engine/write/transaction.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

constexpr std::uint64_t kLockArea = 0x80000000ull;
constexpr std::uint32_t kReaderBytes = 1023;
constexpr std::uint32_t kHeaderWriterByte = 1023;
constexpr std::uint32_t kNumberBase = 1025;

std::int64_t HundredthsSinceStart() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
         10;
}

int OfdLock(int fd, short type, std::uint64_t offset, std::uint32_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool Shared(const FileWriteState& s) { return s.share() == read::ShareClass::kFullyShared; }

}  // namespace

LockTrace& EngineLockTrace() {
  static LockTrace trace;
  return trace;
}

std::function<void(int)>& EngineSleep() {
  static std::function<void(int)> sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return sleep;
}

FileWriteState::FileWriteState(FileContext* context)
    : reader_byte(static_cast<std::uint32_t>(HundredthsSinceStart() % kReaderBytes)),
      context_(context),
      posix_(context->fd()) {}

FileWriteState::~FileWriteState() {
  // A file that goes while enrolled (its last table destroyed inside a
  // transaction) leaves the transaction with its changes dropped: the
  // transaction's end must not reach a freed context.
  if (in_transaction) ForgetEnrolledFile(context_);
  FinishFlush();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool FileWriteState::StartFlush() {
  if (custom_io_ || flusher_.joinable()) return false;
  posix_.set_fd(context_->fd());
  flush_result_ = 0;
  flusher_ = std::thread([this] { flush_result_ = posix_.Flush(); });
  ++overlapped_flushes;
  return true;
}

void FileWriteState::JoinFlush() {
  flusher_.join();
  if (flush_result_ != 0 && deferred_flush_error == 0) deferred_flush_error = flush_result_;
  // The commit whose flush this was is over: readers of other processes
  // may go on until the next commit takes the range again.
  if (writer_range_kept) {
    writer_range_kept = false;
    ReleaseWriterRange();
  }
}

int FileWriteState::LockFd() {
  // Current: the duplicate exists and can take the lock type the context
  // needs (a handle reopened for writing needs write locks).
  if (lock_fd_ >= 0 && (lock_fd_writable_ || !context_->writable())) return lock_fd_;
  const int fd = ::fcntl(context_->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return lock_fd_ >= 0 ? lock_fd_ : context_->fd();
  if (lock_fd_ >= 0) {
    MoveLocks(lock_fd_, fd);
    ::close(lock_fd_);
  }
  lock_fd_ = fd;
  lock_fd_writable_ = context_->writable();
  return lock_fd_;
}

void FileWriteState::MoveLocks(int from, int to) {
  // The read locks of the read-only description conflict with write locks
  // of the new one, so each lock is released and taken again at once; the
  // new one waits for anyone who slipped in between.
  auto move = [&](std::uint32_t n, std::uint32_t length) {
    OfdLock(from, F_UNLCK, kLockArea + n, length);
    for (int e = OfdLock(to, F_WRLCK, kLockArea + n, length); e == EAGAIN || e == EACCES;
         e = OfdLock(to, F_WRLCK, kLockArea + n, length))
      EngineSleep()(1);
  };
  if (header_lock == HeaderLock::kReader) move(reader_byte, 1);
  if (header_lock == HeaderLock::kWriter || recovery_lock_held) move(kHeaderWriterByte, 1);
  if (writer_range_held) move(0, kReaderBytes);
  if (lock_count > 0) move(kNumberBase + locked_number, 1);
}

int FileWriteState::TryLock(std::uint32_t n, std::uint32_t length, bool wait, bool reader) {
  int error = 0;
  for (int attempt = 0; wait || attempt < 3; ++attempt) {
    if (attempt > 0) EngineSleep()(1);
    const std::uint32_t at = reader ? reader_byte : n;
    // POSIX refuses a write lock on a handle opened for reading (EBADF). A
    // read lock there still conflicts with every writer's lock of the byte,
    // which is all a reader's byte must do; such a handle never writes.
    const int fd = LockFd();
    const short type = lock_fd_writable_ ? F_WRLCK : F_RDLCK;
    error = OfdLock(fd, type, kLockArea + at, length);
    if (error == 0) return 0;
    if (EngineLockTrace()) EngineLockTrace()("LockFile failed with error " + std::to_string(error));
    // Only a conflict is worth waiting for; any other failure never clears.
    if (error != EAGAIN && error != EACCES) return error;
    if (reader) {
      reader_byte = (reader_byte + 1) % kReaderBytes;
      // A commit holds the writer range: it may be waiting for a reader
      // byte this process leases on another file.
      if (wait) read::ReleaseReaderLeases();
    }
  }
  return error;
}

void FileWriteState::Unlock(std::uint32_t n, std::uint32_t length) {
  OfdLock(LockFd(), F_UNLCK, kLockArea + n, length);
}

void FileWriteState::LockHeader() {
  if (!Shared(*this) || header_lock != HeaderLock::kNone) return;
  if (!writing) {
    TryLock(0, 1, true, true);
    header_lock = HeaderLock::kReader;
  } else {
    TryLock(kHeaderWriterByte, 1, true);
    header_lock = HeaderLock::kWriter;
  }
}

bool FileWriteState::WriterWaiting() {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(kLockArea + kHeaderWriterByte);
  fl.l_len = 1;
  // Asking never blocks; a failure to ask counts as a writer (no lease).
  if (::fcntl(LockFd(), F_OFD_GETLK, &fl) != 0) return true;
  return fl.l_type != F_UNLCK;
}

void FileWriteState::ReleaseHeaderLock() {
  if (header_lock == HeaderLock::kReader) Unlock(reader_byte, 1);
  if (header_lock == HeaderLock::kWriter) Unlock(kHeaderWriterByte, 1);
  header_lock = HeaderLock::kNone;
}

void FileWriteState::UnlockHeader() {
  // Inside a transaction the header writer lock stays until it ends (a
  // reader byte taken before LOGOUT goes, so that the writer lock follows).
  if (in_transaction && header_lock == HeaderLock::kWriter) return;
  ReleaseHeaderLock();
  if (!in_transaction) writing = false;
}

void FileWriteState::TakeWriterRange() {
  if (share() == read::ShareClass::kExclusive || writer_range_held) return;
  TryLock(0, kReaderBytes, true);
  writer_range_held = true;
}

void FileWriteState::ReleaseWriterRange() {
  if (!writer_range_held) return;
  Unlock(0, kReaderBytes);
  writer_range_held = false;
}

void FileWriteState::TakeRecoveryLock() {
  if (share() != read::ShareClass::kDenyWrite || recovery_lock_held) return;
  TryLock(kHeaderWriterByte, 1, true);
  recovery_lock_held = true;
}

void FileWriteState::ReleaseRecoveryLock() {
  if (!recovery_lock_held) return;
  Unlock(kHeaderWriterByte, 1);
  recovery_lock_held = false;
}

int FileWriteState::TakeNumberLock(std::uint32_t x) {
  // One byte stands for every table and record lock of this file (the count
  // is shared); a second lock is granted on the first one's byte.
  if (lock_count == 0) {
    if (int r = TryLock(kNumberBase + x, 1, false); r != 0) return r;
    locked_number = x;
  }
  ++lock_count;
  return 0;
}

bool FileWriteState::ReleaseNumberLock(std::uint32_t x) {
  if (lock_count < 2) Unlock(kNumberBase + x, 1);
  if (lock_count != 0) --lock_count;
  return lock_count == 0;
}

int FileWriteState::LockRecord(std::uint32_t record) {
  const int r = TakeNumberLock(record);
  // A hold that fails is retried by the caller. A reader that kept its
  // reader byte meanwhile would stop the holder's commit (which waits for
  // every reader byte) and so never see the record released: end the
  // operation's header lock instead; the retry validates the header again
  // and reads the state the holder committed.
  if (r != 0 && header_lock == HeaderLock::kReader) context_->EndOperation();
  return r;
}
void FileWriteState::UnlockRecord(std::uint32_t record) { ReleaseNumberLock(record); }

void FileWriteState::ReleaseAll() {
  Unlock(kHeaderWriterByte, 1);
  Unlock(reader_byte, 1);
  Unlock(0, kReaderBytes);
  header_lock = HeaderLock::kNone;
  writer_range_held = false;
  recovery_lock_held = false;
  if (lock_count > 0) ReleaseNumberLock(locked_number);
}

}  // namespace engine::write
