// Process-wide pieces of the locking: the driver trace of failed locks and
// the wait used between lock attempts (both replaceable by tests).
#pragma once

#include <functional>
#include <string>

namespace engine::write {

// Receives "LockFile failed with error N" and "Locking failed with error N"
// lines when set (the platform's driver trace for "RAVELOCK").
using LockTrace = std::function<void(const std::string&)>;
LockTrace& EngineLockTrace();

// Waits the given milliseconds (the platform's wait between attempts).
std::function<void(int)>& EngineSleep();

}  // namespace engine::write
