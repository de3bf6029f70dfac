// Recovery of a pending journal by a writer: when the header at offset 0
// names a journal (a commit of this or another process stopped between its
// activation and its journal reset), the journal is rolled forward (its
// images copied to their homes) or back (ignored), then reset.
//
// The decision is the read side's (it maps a complete journal whose
// multi-file commit is not in progress, see FileContext::set_journal_check),
// made stricter here: every image must name a page slot or offset 0, fit the
// journal exactly, and the header image must be a sound header; otherwise
// the journal is broken and rolled back.
#pragma once

#include "engine/read/file_context.h"

namespace engine::write {

// Called by StartWrite after header validation. 0, or an I/O error code.
// Damage in the journal images named by a sound journal throws (2172).
int RecoverForWrite(read::FileContext& context);

}  // namespace engine::write
