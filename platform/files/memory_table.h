#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/record_source.h"

namespace platform {

// One component of a key: a field, its direction, and whether a text
// component ignores case.
struct KeyComponent {
  std::string field;
  bool descending = false;
  bool no_case = false;
};

// A table held in memory: rows of one record layout in the order they were
// added (record order), keys over its fields, and a cursor that reads in any
// key's order. Records with equal keys come in record order, as the engine
// breaks ties by record number. For tests and for small in-memory data.
class MemoryTable : public RecordSource {
 public:
  MemoryTable(std::string name, RecordLayout layout);

  // Declares a key; returns its number, or -1 when a component names no
  // field of the layout (nothing is declared then).
  int AddKey(std::string name, std::vector<KeyComponent> components);
  // Appends the record buffer as a new row.
  void AddRow();
  int RowCount() const { return static_cast<int>(rows_.size()); }

  // The read after `reads` more successful reads (Next, Previous or Get)
  // fails with `error` and every later one too, as a damaged file would.
  // Negative `reads` clears the fault.
  void FailAfter(int reads, int error);
  // Reads made since construction (successful or not).
  int Reads() const { return reads_; }

  std::string_view Name() const override { return name_; }
  const RecordLayout& Layout() const override { return layout_; }
  uint8_t* Buffer() override { return buffer_.data(); }

  int FindKey(std::string_view name) const override;
  int KeyComponentCount(int key) const override;
  int KeyComponentField(int key, int component) const override;
  bool SameComponent(int key, int component, const VarRef& a, const VarRef& b) const override;

  int SetPrefix(int key, int fixed) override;
  int SetPrefixEnd(int key, int fixed) override;
  int Next() override;
  int Previous() override;
  int Get(int key) override;

 private:
  struct Component {
    int field;
    bool descending;
    bool no_case;
  };
  struct Key {
    std::string name;
    std::vector<Component> components;
  };

  bool ValidKey(int key) const;
  // <0, 0, >0: component `c` of `key` between two record images.
  int CompareComponent(const Key& key, size_t c, const uint8_t* a, const uint8_t* b) const;
  // Compares the first `fixed` components of a row with the buffer.
  int ComparePrefix(const Key& key, int fixed, const uint8_t* row) const;
  void Order(int key);
  int Fault();
  void Load(int row);

  std::string name_;
  RecordLayout layout_;
  std::vector<uint8_t> buffer_;
  std::vector<std::vector<uint8_t>> rows_;
  std::vector<Key> keys_;

  // Row numbers in the order of `ordered_key_`; rebuilt by the next
  // positioning after rows were added (rows are never removed, so a stale
  // order still names valid rows).
  std::vector<int> order_;
  int ordered_key_ = kRecordOrder;
  bool order_valid_ = false;
  // The cursor sits before order_[cursor_].
  size_t cursor_ = 0;

  int reads_ = 0;
  int fail_after_ = -1;
  int fail_error_ = 0;
};

}  // namespace platform
