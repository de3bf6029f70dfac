#include "engine/read/memory_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace engine::read {
FileContext* MemoryKeyFile(const TableState& t, int key) {
  if (t.memory_keys.empty()) return nullptr;  // the common case: no such index
  auto it = t.memory_keys.find(key);
  return it == t.memory_keys.end() ? nullptr : it->second.get();
}

std::unique_ptr<FileContext> NewMemoryFile() {
  // Reads of the empty device make it a new, empty table file; the context
  // is never committed, so nothing is ever written through the handle.
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::bad_alloc();
  return std::make_unique<FileContext>(std::string(), fd, true, std::nullopt, ShareClass::kExclusive);
}

void SetMemoryKeyFile(TableState& t, int key, std::unique_ptr<FileContext> file) {
  if (file) t.memory_keys[key] = std::move(file);
  else t.memory_keys.erase(key);
}

void DropMemoryKeys(TableState& t) {
  t.memory_keys.clear();
  for (std::size_t k = 0; k < t.desc.keys.size(); ++k) {
    KeyDesc& key = t.desc.keys[k];
    if (!key.WithoutComponents() || key.components.empty()) continue;
    key.components.clear();
    if (k < t.key_specs.size()) t.key_specs[k] = format::KeySpec{};
  }
}

}  // namespace engine::read
