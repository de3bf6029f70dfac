#include "engine/write/write_state.h"

#include <typeinfo>

#include "engine/format/cipher.h"
#include "engine/write/transaction.h"

namespace engine::write {

FileIoFactory& EngineFileIoFactory() {
  static FileIoFactory factory;
  return factory;
}

FileWriteState& WriteStateOf(FileContext& context) {
  // Asked on every page change: the exact type test is much cheaper than a
  // dynamic_cast.
  read::FileLocks& locks = context.locks();
  if (typeid(locks) == typeid(FileWriteState)) return static_cast<FileWriteState&>(locks);
  if (auto* s = dynamic_cast<FileWriteState*>(&locks)) return *s;
  auto state = std::make_unique<FileWriteState>(&context);
  FileWriteState& ref = *state;
  context.set_locks(std::move(state));
  context.set_journal_check(&JournalInProgress);
  if (EngineFileIoFactory()) ref.set_io(EngineFileIoFactory()(context));
  return ref;
}

int WriteBytes(FileWriteState& s, std::uint64_t offset, format::Bytes bytes) {
  if (s.sticky_error != 0) return s.sticky_error;
  if (const auto& key = s.context().owner_key()) {
    if (offset % format::kCipherBlock != 0) Corrupt(format::InternalCode::kCipherWriteMisaligned);
    if (!format::Ok(format::EncipherBuffer(*key, bytes))) Corrupt(format::InternalCode::kCipherWriteMisaligned);
  }
  const int r = s.io().WriteAt(offset, bytes.data(), bytes.size());
  if (r != 0) s.sticky_error = r;
  return r;
}

long ReadBytes(FileWriteState& s, std::uint64_t offset, std::uint8_t* data, std::size_t n) {
  const long got = s.io().ReadAt(offset, data, n);
  if (got <= 0) return got;
  if (const auto& key = s.context().owner_key()) {
    const std::size_t whole = static_cast<std::size_t>(got) - static_cast<std::size_t>(got) % format::kCipherBlock;
    format::DecipherBuffer(*key, std::span<std::uint8_t>(data, whole));
  }
  return got;
}

}  // namespace engine::write
