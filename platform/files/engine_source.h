#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/read/file_object.h"
#include "platform/files/table_source.h"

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

// Writes the lowest (or highest) value of a field in ascending key order,
// as positioning by a key prefix takes the components after the prefix.
void SetExtreme(const FieldDef& f, uint8_t* p, bool highest);

// A declared table read through the engine's operation entry: the file
// object with its declaration (built from the record layout and the keys),
// and the RecordSource operations as SET / NEXT / PREVIOUS / GET on it.
//
// The source keeps its own record buffer and copies to and from the engine's
// buffer around each operation, so references into Buffer() stay valid
// whatever the engine does with its buffer. Error numbers are the engine's,
// which are the platform's numbers; an operation on a closed table answers
// kErrFileNotOpen (37).
class EngineSource : public TableSource {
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
  int Open() override;
  int Open(int mode);
  void SetOpenMode(int mode) override { open_mode_ = mode; }
  int OpenMode() const { return open_mode_; }
  void Close() override;
  bool IsOpen() const override;
  // SEND: a driver command ("QUICKSCAN=on"); returns the error number.
  int Send(std::string_view command) override;
  // The error state the engine published for the last operation.
  const engine::read::ErrorState& Errors() const { return file_.errors; }
  SourceError LastError() const override;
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
  OperationCounts Operations() const override { return operations_; }
  // Times one operation in `every` (0: none) with the thread's CPU clock,
  // to tell how much of a run the engine's operations take.
  void SampleOperationTimes(int every) override { sample_every_ = every; }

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
