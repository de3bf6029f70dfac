#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/table_access.h"

namespace platform {

enum class RelationKind : uint8_t {
  kOneToMany,  // the other table holds many records per record of this one
  kManyToOne,  // the other table holds the one record this one refers to
  kRelated,    // the other table declared the relation; this one only knows it
};

// The relation manager of one table: the relations to other tables (each
// with the key used on the target and the linking field pairs), opening the
// related tables together with its own, closing what it opened, and driver
// options passed on to the tables related one to many.
//
// Relations are declared the first time they are needed (DeclareRelations
// runs once). The access object and the other managers are not owned.
class RelationManager {
 public:
  struct Link {
    std::string from;  // field of this table
    std::string to;    // field of the target
  };
  struct Relation {
    RelationManager* other = nullptr;
    RelationKind kind = RelationKind::kRelated;
    std::string key;  // on the target; empty for kRelated
    std::vector<Link> links;
  };

  RelationManager() = default;
  RelationManager(const RelationManager&) = delete;
  RelationManager& operator=(const RelationManager&) = delete;
  virtual ~RelationManager();

  void Init(TableAccess* access) { access_ = access; }
  TableAccess* Access() const { return access_; }

  void AddRelation(RelationManager* other, RelationKind kind, std::string key, std::vector<Link> links = {});
  // The relations, declared first if they were not yet.
  const std::vector<Relation>& Relations();

  // Opens this table and every table reachable through relations (each once).
  // Stops at the first failure and returns it; what was opened stays open
  // until Close.
  int Open();
  // Closes what Open opened, in reverse order.
  void Close();
  bool Opened() const { return !opened_.empty(); }
  // Sends "QUICKSCAN=on" / "=off" to this table and the tables related to it
  // one to many. Returns the first error (engines ignore unknown options).
  int SetQuickScan(bool on);
  // Close, then forget the relations.
  void Kill();

 protected:
  // Declares the relations (AddRelation); the base has none.
  virtual void DeclareRelations() {}

 private:
  void Collect(std::vector<RelationManager*>* seen);

  TableAccess* access_ = nullptr;
  bool declared_ = false;
  std::vector<Relation> relations_;
  std::vector<TableAccess*> opened_;
};

}  // namespace platform
