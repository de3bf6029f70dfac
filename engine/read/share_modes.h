// Share modes between processes. Every open of a table file registers what
// it does (reads; writes) and what it denies others (reading; writing) as
// read locks on four bytes far beyond the file's data and beyond the lock
// area of the locking protocol. An open is refused when it would do what an
// earlier open denies, or deny what an earlier open does.
//
// Registration comes first and the test second, so two conflicting opens
// that race can never both pass (at worst both are refused). Open file
// description locks: they belong to the handle the registration keeps, are
// released when that handle closes (also when the process dies), and every
// handle (also one opened for reading) may take them.
#pragma once

namespace engine::read {

class ShareRegistration {
 public:
  ShareRegistration() = default;
  ~ShareRegistration();
  ShareRegistration(const ShareRegistration&) = delete;
  ShareRegistration& operator=(const ShareRegistration&) = delete;

  // Registers an open of the file behind `fd` with the platform's access
  // mode (access in the low two bits, sharing in 0x70; no sharing bits
  // means share all). Returns 0, 5 (a sharing violation: nothing is held) or
  // the system's error number.
  int Register(int fd, int mode);
  // Widens the registration to `mode` (a reopen with a merged mode, which
  // does and denies at least as much): 0, or 5 and the old registration
  // stays as it was.
  int Widen(int mode);
  // Whether another handle (of this or another process) has the file open.
  bool OthersHaveItOpen() const;

 private:
  int fd_ = -1;   // a duplicate of the first handle: the lock owner
  unsigned held_ = 0;  // the bytes held, as a mask
};

}  // namespace engine::read
