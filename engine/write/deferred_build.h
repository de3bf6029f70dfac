// Builds deferred to a progress window. Setting file property 29446 to v
// (1..100; clamped) marks the table (state flag bit 15) and sets the build
// granularity g = 101 - v; the value 0 clears the mark. A BUILDfile,
// BUILDkey, BUILDdyn, BUILDdynfilter or PACK on a marked table does not run:
// the mark is cleared, the operation and its arguments are remembered and
// message 0xB020 is posted to the window the platform designates, with the
// platform's file object. The window then calls BUILDevent, which runs the
// remembered build with state flag bit 14 set, reporting the percentage
// (0xA241) and asking whether to cancel (0xA242) with the engine lock
// released. Meanwhile every other operation on the table but CLOSE, NAME,
// GET_PROPERTY, BUILDevent and GETPROPERTYkey is refused with 92, and the
// end-of-operation commit on its file waits for the build.
//
// The engine knows no window system: the platform implements BuildWindow.
// Without a designated window a marked build runs at once, so a build is
// never left waiting for an event that cannot come.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"
#include "engine/write/table_write_state.h"

namespace engine::write {

inline constexpr int kPropertyBuildGranularity = 29446;
inline constexpr int kMessageBuildPosted = 0xB020;    // 45088: run the posted build
inline constexpr int kMessageBuildProgress = 0xA241;  // value: the percentage done
inline constexpr int kMessageBuildCancel = 0xA242;    // answer: non-zero to cancel

class BuildWindow {
 public:
  virtual ~BuildWindow() = default;
  // Posts `message` with the file object; false when it cannot be posted.
  virtual bool Post(int message, read::FileObject* file) = 0;
  // Sends `message` with `value` and returns the window's answer.
  virtual std::int64_t Send(int message, std::int64_t value) = 0;
};

// The designated window (not owned; nullptr = none).
void SetBuildWindow(BuildWindow* window);
BuildWindow* DesignatedBuildWindow();

// Called first by every build operation: when the table is marked, defers
// the build (true, *result = 0, or the failure to remember it).
bool DeferBuildIfMarked(read::TableState& t, read::FileObject& file, const BuildRequest& request, int* result);

// Property 29446 (SET_PROPERTY, index 0).
int SetBuildGranularity(read::TableState& t, read::FileObject& file, const std::string& value);

// BUILDevent: runs the remembered build under the progress window. The
// answer (*value) is the build's result, also the operation's error; -1
// when no build is remembered.
int BuildEvent(read::TableState& t, read::FileObject& file, std::int64_t* value);

}  // namespace engine::write
