// The list of physical table files open in the process (and one list per
// thread for tables declared per-thread): full file name, FileContext and
// use count. Tables of one file share its context; the last user closes it.
#pragma once

#include <memory>
#include <string>

#include "engine/read/file_context.h"
#include "engine/read/share_modes.h"
#include "engine/read/write_side.h"

namespace engine::read {

struct PhysicalFile {
  std::string name;  // completed full path
  std::unique_ptr<FileContext> context;
  int uses = 0;
  int mode = 0;      // the open mode the handle was opened with (sharing bits filled in)
  bool per_thread = false;
  // What this process's opens of the file do and deny other processes.
  ShareRegistration share;
};

// Finds the file in the list or opens it. `mode` is the platform's access
// mode; a mode below 16 shares all. A file open already with another mode
// is reopened with the merged mode (read/write if either side wants it, the
// stricter sharing). `owner` yields the OwnerKey of a newly opened file.
// Returns 0, 2, 3 or 5 (also a sharing violation with another process's
// open of the file; nothing changes then). A newly opened file gets the
// state of `side` attached.
int AcquirePhysicalFile(const std::string& name, int mode, bool per_thread, const std::string& owner,
                        const WriteSide& side, std::shared_ptr<PhysicalFile>* out);

// Drops one use; the last use closes the handle and drops the cache.
void ReleasePhysicalFile(std::shared_ptr<PhysicalFile>* file);

// Number of files in the process list (for tests).
std::size_t OpenPhysicalFileCount();

ShareClass ShareClassOf(int mode);

}  // namespace engine::read
