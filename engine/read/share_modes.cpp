#include "engine/read/share_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/read/codes.h"

namespace engine::read {
namespace {

// Past the lock area (0x80000000 + 1025 + any 32-bit number), so that no
// table, record, reader or writer lock ever shares a byte with these.
constexpr std::uint64_t kShareArea = 0x200000000ull;

enum Bit : unsigned { kReads = 1, kWrites = 2, kDeniesRead = 4, kDeniesWrite = 8 };
constexpr unsigned kAllBits = kReads | kWrites | kDeniesRead | kDeniesWrite;

unsigned BitsOf(int mode) {
  unsigned bits = kReads;  // every open reads: write-only opens are refused before
  if ((mode & 3) != 0) bits |= kWrites;
  switch (mode & 0x70) {
    case kDenyWrite: bits |= kDeniesWrite; break;
    case kDenyRead: bits |= kDeniesRead; break;
    case kDenyAll: bits |= kDeniesRead | kDeniesWrite; break;
    default: break;  // share all, or no sharing named
  }
  return bits;
}

// The bits another open must not hold for an open doing `bits`.
unsigned ConflictsOf(unsigned bits) {
  unsigned c = 0;
  if (bits & kReads) c |= kDeniesRead;
  if (bits & kWrites) c |= kDeniesWrite;
  if (bits & kDeniesRead) c |= kReads;
  if (bits & kDeniesWrite) c |= kWrites;
  return c;
}

std::uint64_t ByteOf(unsigned bit) {
  std::uint64_t n = 0;
  while ((bit >>= 1) != 0) ++n;
  return kShareArea + n;
}

int Lock(int fd, short type, unsigned bit, int command) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(ByteOf(bit));
  fl.l_len = 1;
  while (::fcntl(fd, command, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  if (command == F_OFD_GETLK) return fl.l_type == F_UNLCK ? 0 : EAGAIN;
  return 0;
}

// Whether another handle holds one of `bits`. A read lock of another open
// file description conflicts with the write lock asked about; this
// handle's own locks never do. Asking needs no write access.
bool HeldByOthers(int fd, unsigned bits) {
  for (unsigned bit = 1; bit <= kAllBits; bit <<= 1)
    if ((bits & bit) && Lock(fd, F_WRLCK, bit, F_OFD_GETLK) != 0) return true;
  return false;
}

}  // namespace

ShareRegistration::~ShareRegistration() {
  if (fd_ >= 0) ::close(fd_);
}

int ShareRegistration::Register(int fd, int mode) {
  if (fd_ < 0) {
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return kErrAccessDenied;  // out of handles: the open cannot be shared safely
  }
  return Widen(mode);
}

int ShareRegistration::Widen(int mode) {
  const unsigned want = BitsOf(mode) | held_;
  const unsigned added = want & ~held_;
  for (unsigned bit = 1; bit <= kAllBits; bit <<= 1) {
    if ((added & bit) == 0) continue;
    if (int e = Lock(fd_, F_RDLCK, bit, F_OFD_SETLK); e != 0) {
      // A read lock is refused only when someone holds the byte for
      // writing, which no open does; treat it as a violation all the same.
      for (unsigned b = 1; b < bit; b <<= 1)
        if (added & b) Lock(fd_, F_UNLCK, b, F_OFD_SETLK);
      return kErrAccessDenied;
    }
  }
  if (HeldByOthers(fd_, ConflictsOf(want))) {
    for (unsigned bit = 1; bit <= kAllBits; bit <<= 1)
      if (added & bit) Lock(fd_, F_UNLCK, bit, F_OFD_SETLK);
    return kErrAccessDenied;
  }
  held_ = want;
  return kOk;
}

bool ShareRegistration::OthersHaveItOpen() const { return fd_ >= 0 && HeldByOthers(fd_, kReads); }

}  // namespace engine::read
