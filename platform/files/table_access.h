#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/error_manager.h"
#include "platform/files/table_source.h"

namespace platform {

// The table-access manager of one declared table: opens it on first use,
// fetches records by key, primes new records with their default values and
// checks fields, reporting failures through the error manager under the
// table's display name.
//
// The source and the error manager are not owned.
class TableAccess {
 public:
  TableAccess() = default;
  TableAccess(const TableAccess&) = delete;
  TableAccess& operator=(const TableAccess&) = delete;
  virtual ~TableAccess() = default;

  void Init(TableSource* source, std::string display_name, ErrorManager* errors);
  // Declares a key to the access layer: its description and the 1-based
  // auto-numbered component (0: none). Returns kErrInvalidIndexString when
  // the table has no such key.
  int AddKey(std::string_view key, std::string description, int auto_component);
  // Whether a missing file is created on open (the order tables: never).
  void SetCreate(bool create) { create_ = create; }
  bool Create() const { return create_; }
  // Seconds of lock recovery: an open refused by a lock sends the engine
  // "Recover=<n>" and tries once more.
  void SetLockRecover(int32_t seconds) { lock_recover_ = seconds; }
  int32_t LockRecover() const { return lock_recover_; }

  // Opens the table unless it is open. A failure is shown ("Unable to open
  // <name>") and returned; the table stays closed.
  int Open();
  void Close();
  bool IsOpen() const { return source_ != nullptr && source_->IsOpen(); }
  // Fetches the record whose key fields equal the buffer's; any failure,
  // "not found" included, is shown and returned.
  int Fetch(std::string_view key);
  // As Fetch, but a missing record (35) is answered quietly.
  int TryFetch(std::string_view key);

  // Clears the record buffer, then applies the table's default values.
  void PrimeRecord();
  // Checks field `field` (1-based declaration number) of the record buffer;
  // kNotify when it passes, else the severity of the error shown.
  virtual Severity ValidateField(int field);
  // Checks every field; the first refusal's severity, else kNotify.
  Severity ValidateRecord();

  TableSource* Source() const { return source_; }
  const std::string& DisplayName() const { return display_name_; }
  ErrorManager* Errors() const { return errors_; }

  struct KeyInfo {
    int key = -1;
    std::string description;
    int auto_component = 0;
  };
  const std::vector<KeyInfo>& Keys() const { return keys_; }

  // Shows the file error `error` for this table (also for a failure met by
  // a view reading it); returns its severity.
  Severity Report(int error, int message = kMsgFileError);

 protected:
  // Default values of a new record (the base has none).
  virtual void PrimeFields() {}

 private:
  TableSource* source_ = nullptr;
  std::string display_name_;
  ErrorManager* errors_ = nullptr;
  std::vector<KeyInfo> keys_;
  bool create_ = false;
  int32_t lock_recover_ = 0;
};

}  // namespace platform
