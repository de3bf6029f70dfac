#include "engine/read/map_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>

namespace engine::read {
namespace {

// The guarded run in progress on this thread: the mapped range and where a
// fault inside it returns to. Only RunGuarded sets it, for the run itself.
thread_local sigjmp_buf* guard_jump = nullptr;
thread_local const std::uint8_t* guard_begin = nullptr;
thread_local const std::uint8_t* guard_end = nullptr;

struct sigaction previous_sigbus;

void OnSigbus(int sig, siginfo_t* info, void* context) {
  const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
  if (guard_jump != nullptr && at >= guard_begin && at < guard_end) siglongjmp(*guard_jump, 1);
  // Not a fault of a guarded read: whoever handled SIGBUS before handles it.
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

}  // namespace

// Installed once, with the first mapping. SA_NODEFER: leaving the handler
// by siglongjmp must not leave SIGBUS blocked.
bool InstallMapGuard() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = &OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &previous_sigbus) == 0;
  }();
  return installed;
}

bool RunGuarded(const std::uint8_t* begin, const std::uint8_t* end, void (*fn)(void*), void* arg) {
  sigjmp_buf jump;
  // A guarded run inside another (none today) keeps the outer one's guard.
  sigjmp_buf* const outer_jump = guard_jump;
  const std::uint8_t* const outer_begin = guard_begin;
  const std::uint8_t* const outer_end = guard_end;
  if (sigsetjmp(jump, 0) != 0) {
    guard_jump = outer_jump;
    guard_begin = outer_begin;
    guard_end = outer_end;
    return false;
  }
  guard_begin = begin;
  guard_end = end;
  guard_jump = &jump;
  // The fences keep the run between setting and clearing the guard.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  try {
    fn(arg);
  } catch (...) {
    // Leaving by an exception (out of memory) must not leave the guard set.
    guard_jump = outer_jump;
    guard_begin = outer_begin;
    guard_end = outer_end;
    throw;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard_jump = outer_jump;
  guard_begin = outer_begin;
  guard_end = outer_end;
  return true;
}

}  // namespace engine::read
