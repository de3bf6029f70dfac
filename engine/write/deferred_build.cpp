#include "engine/write/deferred_build.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/operation_entry.h"
#include "engine/write/key_build.h"
#include "engine/write/record_operation.h"

namespace engine::write {
namespace {

using read::FileObject;
using read::OperationArgs;
using read::TableState;

// What a table state keeps for deferred builds. Kept beside the state (the
// read side owns it) and checked against its owner, so a state released and
// another made at the same address never inherits a remembered build.
struct DeferredState {
  std::weak_ptr<TableState> owner;
  int granularity = 1;
  std::optional<BuildRequest> pending;
};

std::map<const TableState*, DeferredState>& States() {
  static std::map<const TableState*, DeferredState> states;
  return states;
}

BuildWindow*& Window() {
  static BuildWindow* window = nullptr;
  return window;
}

DeferredState& StateOf(TableState& t, const FileObject& file) {
  DeferredState& d = States()[&t];
  if (d.owner.lock().get() != &t) {
    d = DeferredState{};
    if (file.state.get() == &t) d.owner = file.state;
  }
  return d;
}

// Property 29446: v != 0 marks the table and sets g = 101 - v (v clamped to
// 1..100); 0 clears the mark.
int SetGranularity(TableState& t, FileObject& file, const std::string& value) {
  const long v = std::strtol(value.c_str(), nullptr, 10);
  if (v == 0) {
    file.state_flags &= ~read::kStateBuildDeferred;
    return read::kOk;
  }
  StateOf(t, file).granularity = static_cast<int>(101 - std::clamp(v, 1L, 100L));
  // Setting a value marks the table; it does not flip a mark set before.
  file.state_flags |= read::kStateBuildDeferred;
  return read::kOk;
}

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

// BUILDevent: runs the remembered build under the progress window. The
// answer is the build's result (also the operation's error); -1 when no
// build is remembered.
int BuildEvent(TableState& t, FileObject& file, OperationArgs&, std::int64_t* value) {
  DeferredState& d = StateOf(t, file);
  if (!d.pending) {
    *value = -1;
    return read::kOk;
  }
  const BuildRequest request = std::move(*d.pending);
  d.pending.reset();
  BuildWindow* window = Window();

  BuildProgress progress;
  progress.granularity = d.granularity;
  read::FileContext* context = nullptr;
  progress.report = [&](int percent) -> bool {
    if (window == nullptr) return false;
    // The file the build works on is known once the build opened the table.
    if (context == nullptr) {
      context = t.file;
      SetReportingBuild(context, &t);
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
    if (context != nullptr) SetReportingBuild(context, nullptr);
    file.state_flags &= ~read::kStateBuildRunning;
    throw;
  }
  if (context != nullptr) SetReportingBuild(context, nullptr);
  file.state_flags &= ~read::kStateBuildRunning;
  ForgetAppliedRule(t);  // the end of BUILDevent commits what the build left
  *value = r;
  return r;
}

}  // namespace

void SetBuildWindow(BuildWindow* window) {
  std::lock_guard<std::recursive_mutex> guard(read::EngineLock());
  Window() = window;
}

BuildWindow* DesignatedBuildWindow() { return Window(); }

bool DeferBuildIfMarked(TableState& t, FileObject& file, const BuildRequest& request, int* result) {
  if (!(file.state_flags & read::kStateBuildDeferred) || (file.state_flags & read::kStateBuildRunning)) return false;
  BuildWindow* window = Window();
  if (window == nullptr) return false;  // nobody would ever call BUILDevent: build now
  DeferredState& d = StateOf(t, file);
  d.pending = request;
  file.state_flags &= ~read::kStateBuildDeferred;
  if (!window->Post(kMessageBuildPosted, &file)) {
    d.pending.reset();
    file.state_flags |= read::kStateBuildDeferred;
    return false;
  }
  *result = read::kOk;
  return true;
}

void InstallDeferredBuilds() {
  static std::once_flag once;
  std::call_once(once, [] {
    read::RegisterPropertySetter(kPropertyBuildGranularity, &SetGranularity);
    read::RegisterOperation(read::kOpBuildEvent, &BuildEvent);
  });
}

}  // namespace engine::write
