// Puts the writing side into the engine: every new FileContext gets its
// lock and commit state, and the operations of the writing side are
// registered with the operation entry. Safe to call more than once.
#pragma once

namespace engine::write {

void InstallWriter();

}  // namespace engine::write
