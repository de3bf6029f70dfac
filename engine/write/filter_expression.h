// Filter expressions for BUILDdynfilter: a text compiled against a table's
// fields and evaluated per record image.
//
//   expr    := and { OR and }
//   and     := not { AND not }
//   not     := NOT not | compare
//   compare := operand [ (= | <> | < | > | <= | >=) operand ]
//   operand := number | 'text' | "text" | field name | ( expr )
//
// Field names match the table's field names or labels ignoring case, with
// or without their "PREFIX:". Texts compare with trailing blanks ignored;
// a comparison of a number with a text compares texts. An operand alone is
// true when it is a non-zero number or a text that is not blank.
#pragma once

#include <memory>
#include <string>

#include "engine/format/bytes.h"
#include "engine/read/descriptors.h"

namespace engine::write {

class FilterExpression {
 public:
  // nullptr with *error set ("... at position N") when the text is malformed
  // or names no field of the table.
  static std::unique_ptr<FilterExpression> Compile(const std::string& text, const read::Descriptors& desc,
                                                   std::string* error);
  virtual ~FilterExpression() = default;
  // Whether the expression holds for the record image.
  virtual bool Holds(const format::Bytes& record) const = 0;
};


}  // namespace engine::write
