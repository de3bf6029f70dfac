/*
 * Implements one table's relation manager. Relations are declared on first use through
 * Relations(), which every walk over them goes through. Open walks the graph of related managers
 * depth first, visiting each once, and opens each closed table. It records only the tables it
 * opened, so that Close, which the destructor also runs, closes exactly those, newest first.
 * SetQuickScan sends one driver command to this table and to its one-to-many targets.
 */
#include "platform/files/relation_manager.h"

#include <algorithm>

#include "platform/errors/error_texts.h"

namespace platform {

RelationManager::~RelationManager() { Close(); }

void RelationManager::AddRelation(RelationManager* other, RelationKind kind, std::string key,
                                  std::vector<Link> links) {
  relations_.push_back(Relation{other, kind, std::move(key), std::move(links)});
}

const std::vector<RelationManager::Relation>& RelationManager::Relations() {
  // The flag is set before DeclareRelations runs, so a call to Relations() from inside it returns
  // the list as built so far instead of recursing.
  if (!declared_) {
    declared_ = true;
    DeclareRelations();
  }
  return relations_;
}

void RelationManager::Collect(std::vector<RelationManager*>* seen) {
  // The seen list breaks cycles: when A relates to B and B relates back to A, each is collected
  // once.
  if (std::find(seen->begin(), seen->end(), this) != seen->end()) return;
  seen->push_back(this);
  for (const Relation& r : Relations())
    if (r.other != nullptr) r.other->Collect(seen);
}

int RelationManager::Open() {
  std::vector<RelationManager*> tables;
  Collect(&tables);
  for (RelationManager* m : tables) {
    TableAccess* access = m->access_;
    // A table that is already open, possibly opened by another manager, is not recorded, so Close
    // leaves it open.
    if (access == nullptr || access->IsOpen()) continue;
    // The first failure was shown; the tables opened so far stay open
    // until Close, the rest are not tried.
    if (const int e = access->Open()) return e;
    opened_.push_back(access);
  }
  return kErrNone;
}

void RelationManager::Close() {
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) (*it)->Close();
  opened_.clear();
}

int RelationManager::SetQuickScan(bool on) {
  const std::string command = std::string("QUICKSCAN=") + (on ? "on" : "off");
  std::vector<TableAccess*> targets{access_};
  for (const Relation& r : Relations())
    if (r.kind == RelationKind::kOneToMany && r.other != nullptr) targets.push_back(r.other->access_);
  int first_error = kErrNone;
  for (TableAccess* t : targets) {
    // Closed tables and tables without a source are skipped. Every remaining target still gets the
    // command, but only the first error is returned.
    if (t == nullptr || t->Source() == nullptr || !t->IsOpen()) continue;
    const int e = t->Source()->Send(command);
    if (e != kErrNone && first_error == kErrNone) first_error = e;
  }
  return first_error;
}

void RelationManager::Kill() {
  Close();
  relations_.clear();
  // With the flag cleared, the next Relations() call runs DeclareRelations again.
  declared_ = false;
}

}  // namespace platform
