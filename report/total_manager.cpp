/*
 * Keeps a level's named totals in TTLQ, a vector sorted by padded ID, so Find is a binary search
 * and the ...All calls visit totals in ID order. AddTotal creates the total object, rejects bad
 * kinds and duplicate names, and inserts the entry at its sorted place. Take, reset and end notify
 * OWNER through WithId, which passes an ID that stays valid even if the hook adds totals and the
 * vector reallocates. Init or AddTotal must create TTLQ before Find can return any entry.
 */
#include "report/total_manager.h"

#include <algorithm>
#include <cstring>

namespace report {

TotalManager::~TotalManager() { Kill(); }

std::string TotalManager::MakeId(std::string_view name) {
  // "Qty" becomes "Qty" followed by 252 blanks; longer names are cut, so names that differ only
  // after 255 characters share one ID.
  std::string id(name.substr(0, kTotalIdLength));
  id.resize(kTotalIdLength, ' ');
  return id;
}

void TotalManager::Init(TotalProcessor* owner) {
  if (!TTLQ) TTLQ = std::make_unique<std::vector<TotalEntry>>();
  OWNER = owner;
}

TotalEntry* TotalManager::Find(std::string_view name) {
  if (!TTLQ) return nullptr;
  std::string id = MakeId(name);
  auto it = std::lower_bound(TTLQ->begin(), TTLQ->end(), id,
                             [](const TotalEntry& e, const std::string& key) { return e.ID < key; });
  return (it != TTLQ->end() && it->ID == id) ? &*it : nullptr;
}

int TotalManager::AddTotal(std::string_view name, uint8_t kind, const platform::VarRef& target,
                           const platform::VarRef& source) {
  if (!TTLQ) TTLQ = std::make_unique<std::vector<TotalEntry>>();
  // The kind is checked before the name, so a bad kind reports kTotalBadKind even for a name
  // already in use.
  std::unique_ptr<Total> object = MakeTotal(kind);
  if (!object) return kTotalBadKind;
  if (Find(name) != nullptr) return kTotalDuplicateName;
  object->Init(target, source);
  TotalEntry entry;
  entry.ID = MakeId(name);
  // This heap copy keeps its address when the vector grows; WithId hands it to the hooks.
  entry.hook_id = std::make_unique<const std::string>(entry.ID);
  entry.TYPE = kind;
  entry.OBJECT = std::move(object);
  // upper_bound keeps the vector sorted, and Find has already rejected a duplicate ID.
  auto at = std::upper_bound(TTLQ->begin(), TTLQ->end(), entry.ID,
                             [](const std::string& key, const TotalEntry& e) { return key < e.ID; });
  TTLQ->insert(at, std::move(entry));
  return kTotalOk;
}

template <typename Hook>
void TotalManager::WithId(const TotalEntry& entry, Hook&& hook) {
  // The owner's hook may add totals and move the entries: it is given the
  // entry's own copy, which does not move, or else one on the stack.
  if (entry.hook_id) {
    hook(std::string_view(*entry.hook_id));
    return;
  }
  char id[kTotalIdLength];
  const size_t n = std::min(entry.ID.size(), kTotalIdLength);
  std::memcpy(id, entry.ID.data(), n);
  hook(std::string_view(id, n));
}

void TotalManager::Take(TotalEntry& entry) {
  Total* object = entry.OBJECT.get();
  if (OWNER != nullptr) {
    uint8_t admitted = 1;
    WithId(entry, [&](std::string_view id) { admitted = OWNER->ValidateTotal(id); });
    // A rejected take leaves the total and its COUNT unchanged.
    if (admitted == 0) return;
  }
  if (object != nullptr && object->Take() == platform::kStoreClamped) ++clamped_takes_;
}

int TotalManager::TakeOne(std::string_view name) {
  TotalEntry* e = Find(name);
  if (e == nullptr) return kTotalNotFound;
  Take(*e);
  return kTotalOk;
}

// The ...All operations go by index and re-check the bound on every step,
// so a hook that adds totals cannot leave them on a stale entry.
void TotalManager::TakeAll() {
  for (size_t i = 0; TTLQ && i < TTLQ->size(); ++i) Take((*TTLQ)[i]);
}

int TotalManager::ResetOne(std::string_view name) {
  TotalEntry* e = Find(name);
  if (e == nullptr) return kTotalNotFound;
  if (e->OBJECT) e->OBJECT->Reset();
  if (OWNER != nullptr) WithId(*e, [this](std::string_view id) { OWNER->TotalReset(id); });
  return kTotalOk;
}

void TotalManager::ResetAll() {
  // Entry i is the one ResetOne would find by its ID.
  for (size_t i = 0; TTLQ && i < TTLQ->size(); ++i) {
    TotalEntry& e = (*TTLQ)[i];
    if (e.OBJECT) e.OBJECT->Reset();
    if (OWNER != nullptr) WithId(e, [this](std::string_view id) { OWNER->TotalReset(id); });
  }
}

int TotalManager::EndOne(std::string_view name) {
  TotalEntry* e = Find(name);
  if (e == nullptr) return kTotalNotFound;
  if (OWNER != nullptr) WithId(*e, [this](std::string_view id) { OWNER->TotalEnded(id); });
  return kTotalOk;
}

void TotalManager::EndAll() {
  for (size_t i = 0; TTLQ && i < TTLQ->size(); ++i) {
    if (OWNER == nullptr) continue;
    WithId((*TTLQ)[i], [this](std::string_view id) { OWNER->TotalEnded(id); });
  }
}

void TotalManager::Kill() {
  if (!TTLQ) return;
  for (TotalEntry& e : *TTLQ) {
    // Only entries with a kind release their object here; TTLQ.reset below destroys the rest along
    // with the vector.
    if (e.TYPE != 0) e.OBJECT.reset();
  }
  TTLQ.reset();
}

}  // namespace report
