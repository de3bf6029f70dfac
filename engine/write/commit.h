// The two-phase commit of one file, discarding a file's changes, and the
// journal reset.
//
// Durability (every flush is an fdatasync through the file I/O):
//   phase 1: page images beyond the old end and journal images  -> flush
//            activation header at offset 0 (names the journal)   -> flush
//   phase 2: pages at home, header at offset 0                    -> flush
//            header with the journal reset                        -> flush
// The first flush makes the journal complete on disk before the header names
// it; the second makes the activation durable before any page in the old file
// is overwritten; the third makes the overwritten pages durable before the
// header stops naming the journal. A crash anywhere therefore leaves either
// the old header (no journal: old state) or a header that names a complete
// journal (recovery rolls it forward or back).
#pragma once

#include "engine/read/file_context.h"

namespace engine::write {

// Phase 1 then, when it succeeded, phase 2. 0 or the error of phase 1.
int CommitFile(read::FileContext& context);
int PrepareCommit(read::FileContext& context);  // phase 1
void ApplyCommit(read::FileContext& context);   // phase 2

// Ends the overlap of a commit's last flush with the caller's work
// (FileWriteState::overlap_last_flush): waits for the flush, which gives
// back the writer range its commit kept.
void EndOverlappedFlush(read::FileContext& context);

// Drops the changes of the file from memory (the disk keeps its state).
void DiscardChanges(read::FileContext& context);

// Stores JournalStart = JournalEnd = the file end in the header at offset 0,
// raises ChangeCounter, flushes before and after. Used after phase 2 and by
// recovery. 0 or the error of the write.
int ResetJournal(read::FileContext& context);

}  // namespace engine::write
