#include "engine/read/header_map.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace engine::read {
namespace {

// The copy in progress on this thread: the mapped range and where a fault
// inside it returns to. Only Copy() sets it, only for the copy itself.
thread_local sigjmp_buf* guard_jump = nullptr;
thread_local const std::uint8_t* guard_begin = nullptr;
thread_local const std::uint8_t* guard_end = nullptr;

struct sigaction previous_sigbus;

void OnSigbus(int sig, siginfo_t* info, void* context) {
  const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
  if (guard_jump != nullptr && at >= guard_begin && at < guard_end) siglongjmp(*guard_jump, 1);
  // Not a fault of a header copy: whoever handled SIGBUS before handles it.
  if (previous_sigbus.sa_flags & SA_SIGINFO) {
    if (previous_sigbus.sa_sigaction != nullptr) {
      previous_sigbus.sa_sigaction(sig, info, context);
      return;
    }
  } else if (previous_sigbus.sa_handler != SIG_DFL && previous_sigbus.sa_handler != SIG_IGN) {
    previous_sigbus.sa_handler(sig);
    return;
  }
  // Default action: returning re-runs the faulting access, which now ends
  // the process as it would have without this handler.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGBUS, &dfl, nullptr);
}

// Installed once, with the first mapping. SA_NODEFER: leaving the handler
// by siglongjmp must not leave SIGBUS blocked.
bool InstallHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = &OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &previous_sigbus) == 0;
  }();
  return installed;
}

}  // namespace

bool HeaderMap::Map(int fd, std::size_t n) {
  Unmap();
  if (refused_) return false;
  if (fd < 0 || n == 0 || !InstallHandler()) {
    refused_ = true;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refused_ = true;
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) < n) return false;  // may grow: tried again later
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t length = (n + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                             static_cast<std::size_t>(page);
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    refused_ = true;
    return false;
  }
  base_ = static_cast<std::uint8_t*>(p);
  length_ = length;
  n_ = n;
  return true;
}

void HeaderMap::Unmap() {
  if (base_ != nullptr) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  n_ = 0;
}

bool HeaderMap::Copy(std::uint8_t* out) {
  if (base_ == nullptr) return false;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    guard_jump = nullptr;
    Unmap();
    return false;
  }
  guard_begin = base_;
  guard_end = base_ + length_;
  guard_jump = &jump;
  // The fences keep the copy between setting and clearing the guard.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, base_, n_);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard_jump = nullptr;
  return true;
}

}  // namespace engine::read
