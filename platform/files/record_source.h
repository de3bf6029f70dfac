#pragma once

#include <cstdint>
#include <string_view>

#include "platform/queue/record_layout.h"
#include "platform/values/var_ref.h"

namespace platform {

// Key number that stands for record order (the order records were added).
constexpr int kRecordOrder = -1;

// One table as a view reads it: a record buffer with its field layout, named
// keys, and sequential reading in a key's order. The file layer implements
// it over the table engine (SET by key, NEXT, PREVIOUS and GET by key through
// the operation entry); MemoryTable implements it over rows in memory.
//
// Positioning follows the engine's SET: it places the cursor between records
// without reading one, using the values the record buffer holds in the key's
// fields. Reads copy a record into the buffer. Every operation returns an
// error number (0 success). The source never limits reading to a range: the
// view checks each record it reads against its range.
class RecordSource {
 public:
  virtual ~RecordSource() = default;

  virtual std::string_view Name() const = 0;
  virtual const RecordLayout& Layout() const = 0;
  virtual uint8_t* Buffer() = 0;

  // Key number by name (case ignored); -1 when there is none.
  virtual int FindKey(std::string_view name) const = 0;
  virtual int KeyComponentCount(int key) const = 0;
  // Field index (in Layout()) of a key's component (0-based).
  virtual int KeyComponentField(int key, int component) const = 0;
  // True when two values are equal as the key's component compares them
  // (a case-insensitive component ignores case). The default compares the
  // values as CompareValues does.
  virtual bool SameComponent(int key, int component, const VarRef& a, const VarRef& b) const;

  // Positions before the first record, in `key`'s order, whose first `fixed`
  // components are not below the buffer's values of those fields; the other
  // components count as their lowest value in the key's order. fixed 0
  // positions at the start. kRecordOrder with fixed 0: start of record order.
  virtual int SetPrefix(int key, int fixed) = 0;
  // Positions after the last record whose first `fixed` components are not
  // above the buffer's values; fixed 0 positions at the end.
  virtual int SetPrefixEnd(int key, int fixed) = 0;
  // Reads the record after the cursor into the buffer and moves past it;
  // kErrRecordNotAvailable (33) at the end.
  virtual int Next() = 0;
  // Reads the record before the cursor and moves before it; 33 at the start.
  virtual int Previous() = 0;
  // Reads the record whose key components equal the buffer's values of the
  // key's fields; kErrRecordNotFound (35) when there is none. The cursor is
  // left undefined.
  virtual int Get(int key) = 0;

  // A field of the record buffer by name (case ignored); unbound when the
  // layout has no such field.
  VarRef Field(std::string_view name);
  VarRef Field(int index);
  // Blanks strings and zeroes numbers of the whole buffer.
  void ClearBuffer();
};

}  // namespace platform
