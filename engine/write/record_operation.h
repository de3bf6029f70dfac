// One writing operation on an open table (start write, the body) and the
// end-of-operation rule that runs after every operation, reads included:
// while the table is in stream mode or inside a view, the changes stay in
// memory as long as the file has fewer than 40 dirty pages and fewer than
// 5000 operations were counted; while a build reports progress to a window
// they stay regardless. Otherwise the file is committed now and the
// operation's lock state ends. A deferred end keeps the header lock (and
// writing mode) until the commit that finally comes.
//
// The rule runs once per operation: a write applies it when its body is
// done (so its change is committed before the operation releases its record
// lock), every other operation at the entry's end step (EndOperationStep,
// which the engine's entry point runs), which then also ends the lock state unless the
// rule deferred it. Damage thrown by a body drops the uncommitted changes
// before it unwinds, so a failed operation never leaves half its entries to
// a later commit.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::write {

inline constexpr std::size_t kStreamDirtyPages = 40;
inline constexpr std::uint32_t kStreamOperations = 5000;

int RunWrite(read::TableState& t, read::FileObject& file, const std::function<int()>& body);

// The rule alone: commits now or counts the operation and defers. Returns
// `result`, or the commit's error when `result` was 0. Leaves the header
// validation to the caller.
int EndOfOperation(read::TableState& t, read::FileObject& file, int result);

// FLUSH: commits the table's file now. 0 or the commit's error.
int FlushTable(read::TableState& t, read::FileObject& file);
// Commits the table's file now without ending the operation (PACK commits
// before it cuts the file). 0 or the commit's error.
int CommitNow(read::TableState& t);

// Operations counted since the last commit of a table in stream mode or
// inside a view.
std::uint32_t StreamCount(const read::TableState& t);

// A build that reports progress to a window runs on `file` for table `t`
// (nullptr: none any more). Meanwhile every end of operation on that file
// is deferred: the half-built key is committed by the build alone.
void SetReportingBuild(read::FileContext& file, const read::TableState* t);
const read::TableState* ReportingBuild(read::FileContext& file);

// Lets the entry's end step apply the rule again for `t`: a deferred build
// whose own write was deferred while it ran is committed at its end.
void ForgetAppliedRule(read::TableState& t);

// The entry's end step of every operation on an open file: the rule (unless
// the operation's write applied it already), then the end of the
// operation's lock state unless the rule deferred it. Returns `error`, or
// the commit's error when `error` was 0.
int EndOperationStep(int code, read::TableState& t, read::FileObject& file, int error);

// CLOSE (and a table state dropped while open): what the table left
// pending is committed before its file is released. A table whose own
// deferred build is cut short by the close drops the half-built key.
int CommitOnClose(read::TableState& t);

// INVIEW marks the table unless it streams; ENDVIEW after INVIEW ends the
// mark and writes what the view left pending, as FLUSH does.
int InView(read::FileObject& file);
int EndView(read::TableState& t, read::FileObject& file);

}  // namespace engine::write
