#include "engine/write/deferred_build.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/write/key_build.h"
#include "engine/write/record_operation.h"
#include "engine/write/table_write_state.h"

namespace engine::write {
namespace {

using read::FileObject;
using read::OperationArgs;
using read::TableState;

BuildWindow*& Window() {
  static BuildWindow* window = nullptr;
  return window;
}

}  // namespace

// Property 29446: v != 0 marks the table and sets g = 101 - v (v clamped to
// 1..100); 0 clears the mark.
int SetBuildGranularity(TableState& t, FileObject& file, const std::string& value) {
  const long v = std::strtol(value.c_str(), nullptr, 10);
  if (v == 0) {
    file.state_flags &= ~read::kStateBuildDeferred;
    return read::kOk;
  }
  WritingOf(t).build_granularity = static_cast<int>(101 - std::clamp(v, 1L, 100L));
  // Setting a value marks the table; it does not flip a mark set before.
  file.state_flags |= read::kStateBuildDeferred;
  return read::kOk;
}

namespace {

int RunRequest(TableState& t, FileObject& file, const BuildRequest& request, const BuildOptions& options) {
  switch (request.code) {
    case read::kOpBuildFile: return BuildFile(t, file, false, options);
    case read::kOpPack: return BuildFile(t, file, true, options);
    case read::kOpBuildKey: return BuildKey(t, file, request.key, options);
    case read::kOpBuildDyn: return BuildDyn(t, file, request.key, request.components, nullptr, options);
    case read::kOpBuildDynFilter:
      return BuildDyn(t, file, request.key, request.components, request.filter ? &*request.filter : nullptr, options);
    default: return read::kErrUnsupported;
  }
}

}  // namespace

int BuildEvent(TableState& t, FileObject& file, std::int64_t* value) {
  TableWriteState& d = WritingOf(t);
  if (!d.pending_build) {
    *value = -1;
    return read::kOk;
  }
  const BuildRequest request = std::move(*d.pending_build);
  d.pending_build.reset();
  BuildWindow* window = Window();

  BuildProgress progress;
  progress.granularity = d.build_granularity;
  read::FileContext* context = nullptr;
  progress.report = [&](int percent) -> bool {
    if (window == nullptr) return false;
    // The file the build works on is known once the build opened the table.
    if (context == nullptr) {
      context = t.file;
      SetReportingBuild(*context, &t);
    }
    // Other threads may use the engine while the window draws.
    std::recursive_mutex& lock = read::EngineLock();
    lock.unlock();
    window->Send(kMessageBuildProgress, percent);
    const bool cancel = window->Send(kMessageBuildCancel, 0) != 0;
    lock.lock();
    // A table closed meanwhile abandons the build (its close dropped the
    // half-built key).
    if (!t.IsOpen() || t.file != context) return true;
    return cancel;
  };
  BuildOptions options;
  options.progress = &progress;

  file.state_flags |= read::kStateBuildRunning;
  int r = read::kOk;
  try {
    r = RunRequest(t, file, request, options);
  } catch (...) {
    // A table closed meanwhile ended the mark at its close (and its file
    // may be gone).
    if (context != nullptr && t.file == context) SetReportingBuild(*context, nullptr);
    file.state_flags &= ~read::kStateBuildRunning;
    throw;
  }
  if (context != nullptr && t.file == context) SetReportingBuild(*context, nullptr);
  file.state_flags &= ~read::kStateBuildRunning;
  ForgetAppliedRule(t);  // the end of BUILDevent commits what the build left
  *value = r;
  return r;
}

void SetBuildWindow(BuildWindow* window) {
  std::lock_guard<std::recursive_mutex> guard(read::EngineLock());
  Window() = window;
}

BuildWindow* DesignatedBuildWindow() { return Window(); }

bool DeferBuildIfMarked(TableState& t, FileObject& file, const BuildRequest& request, int* result) {
  if (!(file.state_flags & read::kStateBuildDeferred) || (file.state_flags & read::kStateBuildRunning)) return false;
  BuildWindow* window = Window();
  if (window == nullptr) return false;  // nobody would ever call BUILDevent: build now
  TableWriteState& d = WritingOf(t);
  d.pending_build = request;
  file.state_flags &= ~read::kStateBuildDeferred;
  if (!window->Post(kMessageBuildPosted, &file)) {
    d.pending_build.reset();
    file.state_flags |= read::kStateBuildDeferred;
    return false;
  }
  *result = read::kOk;
  return true;
}

}  // namespace engine::write
