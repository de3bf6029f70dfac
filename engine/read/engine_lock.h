// The process-wide engine lock: one operation at a time in the process.
// Recursive so that an operation may run others on the same thread.
#pragma once

#include <mutex>

namespace engine::read {

std::recursive_mutex& EngineLock();

}  // namespace engine::read
