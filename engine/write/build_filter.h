// The hook through which BUILDdynfilter compiles its filter text. The
// engine knows no expression language: the platform installs a compiler
// that binds the text to the table's fields and answers, per record, 1 to
// leave the record out of the key.
#pragma once

#include <functional>
#include <string>

#include "engine/format/bytes.h"
#include "engine/read/descriptors.h"

namespace engine::write {

// 1 = leave the record (an ANSI image of the table's record) out.
using RecordFilter = std::function<int(const format::Bytes& record)>;
// 0 with *out set, or an error number for a malformed text (*message says why).
using FilterCompiler =
    std::function<int(const std::string& text, const read::Descriptors& desc, RecordFilter* out, std::string* message)>;

// The installed compiler (empty until the platform sets one).
FilterCompiler& EngineFilterCompiler();

}  // namespace engine::write
