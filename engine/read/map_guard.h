// A guard for reading through a shared mapping of a file.
//
// A mapped page that the file no longer reaches (the file was cut by someone
// outside the locking rules) raises SIGBUS on access. RunGuarded runs a
// function that reads a mapped range; a fault inside that range, while the
// function runs, returns to RunGuarded, which answers false. Faults anywhere
// else are left to whoever handled SIGBUS before (by default they end the
// process, as without the guard).
//
// The function is left by siglongjmp when it faults: while it touches the
// range, no object with a destructor may be alive in its frames (plain
// copies and decoding into buffers sized beforehand only).
#pragma once

#include <cstdint>

namespace engine::read {

// False when the guard cannot be installed (mapping must not be used then).
bool InstallMapGuard();

// Runs fn(arg) with faults in [begin, end) caught. True when it ran to its
// end, false when it faulted there.
bool RunGuarded(const std::uint8_t* begin, const std::uint8_t* end, void (*fn)(void*), void* arg);

// RunGuarded for any callable (called by reference, never copied).
template <typename F>
bool RunGuarded(const std::uint8_t* begin, const std::uint8_t* end, F& f) {
  return RunGuarded(begin, end, [](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace engine::read
