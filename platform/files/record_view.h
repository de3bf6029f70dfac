#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/record_source.h"
#include "platform/files/view_manager.h"

namespace platform {

// A view over record sources: the primary table read in one key's order,
// limited to the records whose linking fields equal a parent record's current
// values, with related records fetched by key into their own buffers (outer
// joins: a primary record without a related one is still delivered, with the
// related buffer cleared except for its linking fields).
//
// The sources are not owned. The range's linking fields must be the leading
// components of the sort key (as a relation's key is), so that the range is
// one stretch of the key order.
class RecordView : public ViewManager {
 public:
  explicit RecordView(RecordSource* primary);

  // Reads in the order of the named key (default: record order). Returns an
  // error number: kErrInvalidIndexString when the source has no such key.
  int AddSortOrder(std::string_view key_name);
  // Limits the view to records whose `field` equals `parent_value` at the
  // time of each Reset. Returns kErrInvalidIndexString when the primary has
  // no such field.
  int AddRange(std::string_view field, const VarRef& parent_value);
  // Declares an outer join: after each primary record, the related source's
  // fields named in `links` are set from the given variables (normally
  // fields of the primary record) and its record is fetched by `key_name`.
  struct Link {
    std::string related_field;
    VarRef value;
  };
  int AddJoin(RecordSource* related, std::string_view key_name, std::vector<Link> links);

  int Reset() override;
  uint8_t Next() override;
  int ReadLimits(const VarRef& field, HeldValue* first, HeldValue* last) override;
  // Reads the range forward from its start, keeping up to ReadAhead()
  // records (with their joined records); a range that ends within them has
  // its limits without reading backwards, and they are delivered from
  // memory. A longer range reads its last record backwards, then positions
  // at the start and reads the first record once more, which Next delivers
  // without reading again. Records, limits and the buffers left at the end
  // are those of ReadLimits and Reset.
  int ResetWithLimits(const VarRef& field, HeldValue* first, HeldValue* last) override;
  // Records a range may have for ResetWithLimits to keep it in memory.
  void SetReadAhead(int records) { read_ahead_ = records < 0 ? 0 : records; }
  int ReadAhead() const { return read_ahead_; }
  int LastError() const override { return error_; }
  void Shutdown() override;

  RecordSource* Primary() const { return primary_; }

 private:
  struct RangeLink {
    int field;  // in the primary's layout
    int component;
    VarRef parent_value;
    VarRef ref;  // the field in the primary's buffer, bound by ResolveRange
  };
  struct Join {
    RecordSource* related;
    int key;
    std::vector<int> fields;  // in the related layout
    std::vector<VarRef> values;
    std::vector<VarRef> refs;  // the fields in the related buffer, bound by ResolveRange
  };

  // Orders the range links by key component; false when they are not the
  // key's leading components. Binds the range's and the joins' field
  // references to the sources' buffers, which stay where they are while
  // the view reads.
  bool ResolveRange();
  // Linking fields of the primary buffer = the parent's values.
  void FillRange();
  bool InRange();
  int FetchJoins();
  uint8_t Fail(int error);

  RecordSource* primary_;
  int key_ = kRecordOrder;
  std::vector<RangeLink> range_;
  std::vector<Join> joins_;
  int error_ = 0;
  bool ended_ = true;
  // The last record by reading backwards, the first as pending.
  int LimitsBackwards(const VarRef& field, HeldValue* first, HeldValue* last);
  // Row `index` of the kept records: the primary record, then each join's.
  void SaveRow(int index);
  void RestoreRow(int index);

  // The buffers hold the range's first record, read (joins fetched) by
  // ResetWithLimits and not delivered yet.
  bool pending_ = false;
  int read_ahead_ = 16;
  // Records kept by ResetWithLimits: rows_ holds kept_ rows of row_size_
  // bytes, delivered_ of them delivered; end_ is the primary buffer as the
  // read that found the range's end left it, restored after the last row.
  bool keeping_ = false;
  int kept_ = 0;
  int delivered_ = 0;
  size_t row_size_ = 0;
  std::vector<uint8_t> rows_;
  std::vector<uint8_t> end_;
};

}  // namespace platform
