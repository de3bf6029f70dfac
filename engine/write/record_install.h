// Registers the record, table and key-building operations with the
// operation entry (after the writer's own installation). Safe to call more
// than once.
#pragma once

namespace engine::write {

void InstallRecordWriting();

}  // namespace engine::write
