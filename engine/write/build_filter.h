// How BUILDdynfilter compiles its filter text: bound to the table's fields,
// the filter answers, per record, 1 to leave the record out of the key (the
// expression holds for it), else 0.
#pragma once

#include <functional>
#include <string>

#include "engine/format/bytes.h"
#include "engine/read/descriptors.h"

namespace engine::write {

// 1 = leave the record (an ANSI image of the table's record) out.
using RecordFilter = std::function<int(const format::Bytes& record)>;

// 0 with *out set, or 76 for a malformed text (*message says why, naming
// the text). The expression language is filter_expression.h.
int CompileRecordFilter(const std::string& text, const read::Descriptors& desc, RecordFilter* out,
                        std::string* message);

}  // namespace engine::write
