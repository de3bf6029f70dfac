#include "engine/read/memory_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace engine::read {
namespace {

// Per table state (dropped at its close), guarded by the engine lock.
std::map<const TableState*, std::map<int, std::unique_ptr<FileContext>>>& MemoryKeys() {
  static std::map<const TableState*, std::map<int, std::unique_ptr<FileContext>>> keys;
  return keys;
}

}  // namespace

FileContext* MemoryKeyFile(const TableState& t, int key) {
  if (MemoryKeys().empty()) return nullptr;  // the common case: no such index anywhere
  auto table = MemoryKeys().find(&t);
  if (table == MemoryKeys().end()) return nullptr;
  auto it = table->second.find(key);
  return it == table->second.end() ? nullptr : it->second.get();
}

std::unique_ptr<FileContext> NewMemoryFile() {
  // Reads of the empty device make it a new, empty table file; the context
  // is never committed, so nothing is ever written through the handle.
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::bad_alloc();
  return std::make_unique<FileContext>(std::string(), fd, true, std::nullopt, ShareClass::kExclusive);
}

void SetMemoryKeyFile(const TableState& t, int key, std::unique_ptr<FileContext> file) {
  if (file) {
    MemoryKeys()[&t][key] = std::move(file);
    return;
  }
  auto table = MemoryKeys().find(&t);
  if (table == MemoryKeys().end()) return;
  table->second.erase(key);
  if (table->second.empty()) MemoryKeys().erase(table);
}

void DropMemoryKeys(TableState& t) {
  if (!MemoryKeys().empty()) MemoryKeys().erase(&t);
  for (std::size_t k = 0; k < t.desc.keys.size(); ++k) {
    KeyDesc& key = t.desc.keys[k];
    if (!key.WithoutComponents() || key.components.empty()) continue;
    key.components.clear();
    if (k < t.key_specs.size()) t.key_specs[k] = format::KeySpec{};
  }
}

}  // namespace engine::read
