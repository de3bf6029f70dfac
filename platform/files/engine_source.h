#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/read/file_object.h"
#include "platform/files/record_source.h"

namespace platform {

// Key attribute bits as the engine receives them.
constexpr uint8_t kKeyDup = 0x01;
constexpr uint8_t kKeyOpt = 0x02;
constexpr uint8_t kKeyNoCase = 0x04;
constexpr uint8_t kKeyPrimary = 0x10;

// A key as the file layer declares it: name, component fields (indexes in
// the record layout, all ascending) and attribute bits.
struct SourceKey {
  std::string name;
  std::vector<int> fields;
  uint8_t attributes = 0;
};

// Engine operations a source issued since it was made, by kind: what one
// walk costs in calls through the operation entry.
struct OperationCounts {
  long long set = 0;       // SET by key or in record order
  long long next = 0;      // NEXT
  long long previous = 0;  // PREVIOUS
  long long get = 0;       // GET by key
  // What the operations above cost the table's file outside its page cache:
  // header locks taken (fully shared files: a lock and an unlock each),
  // headers and pages read from the file.
  long long header_locks = 0;
  long long header_reads = 0;
  long long page_reads = 0;
  // When sampling is on: the operations timed and their thread CPU seconds.
  long long timed = 0;
  double timed_seconds = 0;
  long long Total() const { return set + next + previous + get; }
  OperationCounts& operator+=(const OperationCounts& o) {
    set += o.set;
    next += o.next;
    previous += o.previous;
    get += o.get;
    header_locks += o.header_locks;
    header_reads += o.header_reads;
    page_reads += o.page_reads;
    timed += o.timed;
    timed_seconds += o.timed_seconds;
    return *this;
  }
};

// A declared table read through the engine's operation entry: the file
// object with its declaration (built from the record layout and the keys),
// and the RecordSource operations as SET / NEXT / PREVIOUS / GET on it.
//
// The source keeps its own record buffer and copies to and from the engine's
// buffer around each operation, so references into Buffer() stay valid
// whatever the engine does with its buffer. Error numbers are the engine's,
// which are the platform's numbers; an operation on a closed table answers
// kErrFileNotOpen (37).
class EngineSource : public RecordSource {
 public:
  EngineSource(std::string name, RecordLayout layout, std::vector<SourceKey> keys);
  ~EngineSource() override;
  EngineSource(const EngineSource&) = delete;
  EngineSource& operator=(const EngineSource&) = delete;

  // The name the engine is given ("dir/ORDERS"; the engine completes it).
  void SetFileName(std::string declared_name) { file_.declared_name = std::move(declared_name); }
  const std::string& FileName() const { return file_.declared_name; }
  // Opens the table in the open mode set below (default: read-only, deny
  // none), or in `mode`. Returns the error number.
  int Open();
  int Open(int mode);
  void SetOpenMode(int mode) { open_mode_ = mode; }
  int OpenMode() const { return open_mode_; }
  void Close();
  bool IsOpen() const;
  // SEND: a driver command ("QUICKSCAN=on"); returns the error number.
  int Send(std::string_view command);
  // The error state the engine published for the last operation.
  const engine::read::ErrorState& Errors() const { return file_.errors; }
  engine::read::FileObject& File() { return file_; }
  // The declaration the engine checks against the table file's definition.
  static void Declare(const RecordLayout& layout, const std::vector<SourceKey>& keys,
                      engine::read::FileObject* file);

  std::string_view Name() const override { return name_; }
  const RecordLayout& Layout() const override { return layout_; }
  uint8_t* Buffer() override { return buffer_.data(); }
  // Case and blanks around the name are ignored.
  int FindKey(std::string_view name) const override;
  int KeyComponentCount(int key) const override;
  int KeyComponentField(int key, int component) const override;
  bool SameComponent(int key, int component, const VarRef& a, const VarRef& b) const override;
  int SetPrefix(int key, int fixed) override;
  int SetPrefixEnd(int key, int fixed) override;
  int Next() override;
  int Previous() override;
  int Get(int key) override;

  // The reading operations issued so far (those refused before reaching
  // the engine are not counted).
  const OperationCounts& Operations() const { return operations_; }
  // Times one operation in `every` (0: none) with the thread's CPU clock,
  // to tell how much of a run the engine's operations take.
  void SampleOperationTimes(int every) { sample_every_ = every; }

  const SourceKey& Key(int key) const { return keys_[static_cast<size_t>(key)]; }
  int KeyCount() const { return static_cast<int>(keys_.size()); }

 private:
  bool ValidKey(int key) const { return key >= 0 && key < KeyCount(); }
  // Runs one operation; the answer is the operation's error number.
  int Run(int code, int key = -1);
  // Engine record = own buffer, with components from `fixed` on at their
  // lowest (or highest) value in the key's order.
  void PrepareKey(int key, int fixed, bool highest);
  void TakeRecord();

  std::string name_;
  RecordLayout layout_;
  std::vector<SourceKey> keys_;
  std::vector<uint8_t> buffer_;
  engine::read::FileObject file_;
  OperationCounts operations_;
  int sample_every_ = 0;
  int open_mode_ = 0x40;
};

}  // namespace platform
