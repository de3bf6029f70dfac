/*
 * Gives each FileContext one FileWriteState, attached on first request, and routes the writer's
 * bytes through that state's I/O. Writes are enciphered in place under the owner key before they
 * go out, and reads are deciphered after they come in. After one write fails, that write's code is
 * returned by every later write without touching the file.
 */
#include "engine/write/write_state.h"

#include "engine/format/cipher.h"
#include "engine/write/transaction.h"

namespace engine::write {

FileIoFactory& EngineFileIoFactory() {
  static FileIoFactory factory;
  return factory;
}

FileWriteState& WriteStateOf(FileContext& context) {
  if (FileWriteState* s = context.writer()) return *s;
  FileWriteState& ref = context.AttachWriter(std::make_unique<FileWriteState>(&context));
  context.set_journal_check(&JournalInProgress);
  // A factory set by a test supplies the state's own I/O; without one, io() falls back to POSIX on
  // the context's handle.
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
    // Only whole cipher blocks are deciphered: a read of two and a half blocks deciphers two and
    // returns the tail as stored.
    const std::size_t whole = static_cast<std::size_t>(got) - static_cast<std::size_t>(got) % format::kCipherBlock;
    format::DecipherBuffer(*key, std::span<std::uint8_t>(data, whole));
  }
  return got;
}

}  // namespace engine::write
