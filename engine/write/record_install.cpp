/*
 * Registers the record, table, key and build operations with the operation entry, each under its
 * code, after the writer's own installation. Every handler is a small lambda that adapts the
 * entry's common argument block to one writing function. It takes the record number from `number`,
 * a table name from `text`, a key index from `key` and a filter from `result`. The once flag lets
 * repeated calls register each code only once.
 */
#include "engine/write/record_install.h"

#include <mutex>

#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/write/install.h"
#include "engine/write/key_build.h"
#include "engine/write/key_maintenance.h"
#include "engine/write/record_write.h"
#include "engine/write/table_ops.h"

namespace engine::write {

using read::FileObject;
using read::OperationArgs;
using read::TableState;

// InstallWriter runs on every call; only the registrations below are guarded by the once flag.
void InstallRecordWriting() {
  InstallWriter();
  static std::once_flag once;
  std::call_once(once, [] {
    // reg wraps each typed lambda, captured by value, into the callable form the entry stores for
    // `code`.
    auto reg = [](int code, auto f) {
      read::RegisterOperation(code, [f](TableState& t, FileObject& file, OperationArgs& a, std::int64_t* v) -> int {
        return f(t, file, a, v);
      });
    };
    // ADD and APPEND share AddRecord; the flag reaches UpdateKeys as its append argument.
    reg(read::kOpAdd, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return AddRecord(t, f, false); });
    reg(read::kOpAppend, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return AddRecord(t, f, true); });
    // PUT passes record 0 because PutRecord then uses the table's current record.
    reg(read::kOpPut, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return PutRecord(t, f, 0, false); });
    reg(read::kOpPutFilePtr, [](TableState& t, FileObject& f, OperationArgs& a, std::int64_t*) {
      // PUTfileptr takes its record number from the argument's number, narrowed to 32 bits.
      return PutRecord(t, f, static_cast<std::uint32_t>(a.number), true);
    });
    reg(read::kOpDelete, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return DeleteRecord(t, f); });
    reg(read::kOpCreate, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return CreateTable(t, f); });
    reg(read::kOpEmpty, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return EmptyTable(t, f); });
    // REMOVE, COPY and RENAME refuse a table that is open in this state with kErrAlreadyOpen
    // before touching the file.
    reg(read::kOpRemove, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) {
      if (t.IsOpen()) return read::kErrAlreadyOpen;
      return RemoveTable(t, f);
    });
    reg(read::kOpCopy, [](TableState& t, FileObject& f, OperationArgs& a, std::int64_t*) {
      if (t.IsOpen()) return read::kErrAlreadyOpen;
      return CopyTable(t, f, a.text, false);
    });
    reg(read::kOpRename, [](TableState& t, FileObject& f, OperationArgs& a, std::int64_t*) {
      if (t.IsOpen()) return read::kErrAlreadyOpen;
      // RENAME is CopyTable with the last flag set; COPY passes it clear.
      return CopyTable(t, f, a.text, true);
    });
    reg(read::kOpStream, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return StreamTable(t, f); });
    reg(read::kOpFlush, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return FlushStream(t, f); });
    // Stores in *v what DuplicateKey returns for the key index given in `key`.
    reg(read::kOpDuplicateKey, [](TableState& t, FileObject& f, OperationArgs& a, std::int64_t* v) {
      if (!t.IsOpen()) return read::kErrNotOpen;
      *v = DuplicateKey(t, f.record, static_cast<std::size_t>(a.key));
      return read::kOk;
    });
    reg(read::kOpDuplicate, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t* v) {
      if (!t.IsOpen()) return read::kErrNotOpen;
      *v = 0;
      // Stops at the first key whose result is nonzero, so *v holds that result, or 0 when no key
      // reports one or the table has no keys.
      for (std::size_t k = 0; k < t.desc.keys.size() && *v == 0; ++k) *v = DuplicateKey(t, f.record, k);
      return read::kOk;
    });
    reg(read::kOpBuildFile, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return BuildFile(t, f, false); });
    // BUILDfile and PACK share BuildFile and differ only in its flag.
    reg(read::kOpPack, [](TableState& t, FileObject& f, OperationArgs&, std::int64_t*) { return BuildFile(t, f, true); });
    reg(read::kOpBuildKey, [](TableState& t, FileObject& f, OperationArgs& a, std::int64_t*) { return BuildKey(t, f, a.key); });
    reg(read::kOpBuildDyn, [](TableState& t, FileObject& f, OperationArgs& a, std::int64_t*) {
      return BuildDyn(t, f, a.key, a.text, nullptr);
    });
    // BUILDdynfilter: the component text in `text`, the filter in `result`
    // (the entry has one string argument in each direction).
    reg(read::kOpBuildDynFilter, [](TableState& t, FileObject& f, OperationArgs& a, std::int64_t*) {
      return BuildDyn(t, f, a.key, a.text, &a.result);
    });
  });
}

}  // namespace engine::write
