// The order database as the application declares it: the six tables with
// their record layouts, keys and attributes, relations, access settings,
// default values for new records and the quantity check.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/format/definition.h"
#include "platform/errors/error_manager.h"
#include "platform/files/engine_source.h"
#include "platform/files/relation_manager.h"
#include "platform/files/table_access.h"
#include "platform/queue/record_layout.h"

namespace app {

enum TableId : int { kCustomer = 0, kState, kProduct, kPhones, kOrders, kItems, kTableCount };

struct KeySpec {
  std::string name;                 // "CUST:BYNAME"
  std::vector<std::string> fields;  // components, all ascending
  uint8_t attributes = 0;           // platform::kKeyDup ...
  std::string description;          // given to the access layer
  int auto_component = 0;           // 1-based; 0 none
};

struct TableSpec {
  std::string label;          // display name: "Customer"
  std::string physical_name;  // file name given to the engine: "Customer"
  std::string prefix;         // "CUST"
  platform::RecordLayout layout;
  std::vector<KeySpec> keys;
};

const TableSpec& OrderTable(TableId id);
// The keys as the file layer declares them.
std::vector<platform::SourceKey> SourceKeys(const TableSpec& spec);
// The table definition a file of this table stores (what the engine checks
// the declaration against). Returns 0, or the engine's declaration error.
int StoredDefinition(TableId id, engine::format::TableDefinition* out);
// "<dir>/<physical name>": the name the table is declared under.
std::string DeclaredName(const std::string& data_dir, TableId id);

class Dictionary;

// Orders: default values taken from the current customer.
class OrdersAccess : public platform::TableAccess {
 public:
  explicit OrdersAccess(Dictionary* d) : dictionary_(d) {}

 protected:
  void PrimeFields() override;

 private:
  Dictionary* dictionary_;
};

// Items: default values from the current order and product; quantity check.
class ItemsAccess : public platform::TableAccess {
 public:
  explicit ItemsAccess(Dictionary* d) : dictionary_(d) {}
  platform::Severity ValidateField(int field) override;

 protected:
  void PrimeFields() override;

 private:
  Dictionary* dictionary_;
};

// The relation object of one table: declares the relations of the data
// dictionary the first time they are needed.
class TableRelations : public platform::RelationManager {
 public:
  TableRelations(Dictionary* d, TableId id) : dictionary_(d), id_(id) {}

 protected:
  void DeclareRelations() override;

 private:
  Dictionary* dictionary_;
  TableId id_;
};

// The six tables with their access and relation objects. Created in the
// order Items, Orders, Phones, Product, State, Customer (each access object
// before its relation object), relation objects initialised in that order,
// and shut down in the same order (relation object first, then forgotten).
class Dictionary {
 public:
  // `data_dir` is the folder of the table files, or a PostgreSQL connection
  // string (postgresql://... or "host=... dbname=...") of a server the
  // tables were copied to with rvk copy.
  Dictionary(std::string data_dir, platform::ErrorManager* errors);
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  void Init();
  void Shutdown();
  bool Initialised() const { return access_[kCustomer] != nullptr; }

  platform::TableSource& Source(TableId id) { return *sources_[id]; }
  // The table's engine source; null when the tables are on a server.
  platform::EngineSource* EngineTable(TableId id) { return engine_sources_[id]; }
  platform::TableAccess& Access(TableId id) { return *access_[id]; }
  platform::RelationManager& Relations(TableId id) { return *relations_[id]; }
  // A field of a table's record buffer by name.
  platform::VarRef Field(TableId id, std::string_view name) { return sources_[id]->Field(name); }

  // Opens every table (each failure shown by its access object), so that a
  // missing or unusable database is told before anything is asked. 0, or
  // the first failure's error number.
  int OpenAll();
  // Shows the read failure a table's last operation ended with (through its
  // access object: the file, the engine's text and code) when one did and
  // nobody showed it yet. True when there was one.
  bool ReportReadFailure();

  // What Init and Shutdown did, in order ("access Items", "relations Items",
  // "init Items", "kill Items"), for checking the fixed order.
  const std::vector<std::string>& Trace() const { return trace_; }

 private:
  std::string data_dir_;
  platform::ErrorManager* errors_;
  std::array<std::unique_ptr<platform::TableSource>, kTableCount> sources_;
  std::array<platform::EngineSource*, kTableCount> engine_sources_{};
  std::array<std::unique_ptr<platform::TableAccess>, kTableCount> access_;
  std::array<std::unique_ptr<TableRelations>, kTableCount> relations_;
  std::vector<std::string> trace_;
};

// The order in which the dictionary creates and shuts down its objects.
inline constexpr std::array<TableId, kTableCount> kCreationOrder{kItems, kOrders, kPhones,
                                                                 kProduct, kState, kCustomer};

}  // namespace app
