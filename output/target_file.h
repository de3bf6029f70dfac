// TargetFile writes one output file at a time as a plain byte stream: every
// write appends at the end. Failures to create, open or close the file are
// shown in a message box; after a failed open, writes are counted but put
// nothing on disk. Writes are gathered in a buffer and reach the file when
// it fills and at close; a write the system refused is reported at close.
// A created file is written under a temporary name beside its target and
// moved into place by a successful close (or, with a staged set, when the
// whole set is committed), so a failed file never replaces an earlier one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/staged_file.h"

namespace platform {
class Dialogs;
}

namespace output {

class TargetFile {
 public:
  // dialogs shows the failure messages; it may be null (failures then go
  // unshown but are still returned).
  explicit TargetFile(platform::Dialogs* dialogs = nullptr) : dialogs_(dialogs) {}
  virtual ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  void SetDialogs(platform::Dialogs* dialogs) { dialogs_ = dialogs; }
  // Files closed successfully wait in `set` instead of moving into place at
  // close; null (the default) moves each at its close. Not owned.
  void SetStagedSet(StagedSet* set) { staged_set_ = set; }

  void Init(std::string_view name, bool keep_name);
  void SetTargetName(std::string_view name) { TARGETFILENAME = std::string(name); }
  const std::string& GetTargetName() const { return TARGETFILENAME; }
  void SetInitialName(std::string_view name);
  const std::string& GetInitialName() const { return ORIGINALTARGETFILENAME; }
  std::string MakePagedName(int32_t page, int32_t total) const;
  static std::string DirectoryOf(std::string_view name);
  static std::string ExtensionOf(std::string_view name);
  static std::string StripExtension(std::string_view name);
  static std::string BaseNameOf(std::string_view name);
  void UsePagedName(int32_t page, int32_t total) { TARGETFILENAME = MakePagedName(page, total); }
  void UseInitialName() { TARGETFILENAME = ORIGINALTARGETFILENAME; }

  bool WriteByte(uint8_t b);
  bool WriteShort(int16_t v);
  bool WriteUShort(uint16_t v) { return WriteShort(static_cast<int16_t>(v)); }
  bool WriteLong(int32_t v);
  bool WriteULong(uint32_t v) { return WriteLong(static_cast<int32_t>(v)); }
  // text followed by CR LF; with clip, trailing blanks are left out
  bool WriteLine(std::string_view text, bool clip = false);
  // Appends n bytes; false when no file is open or an earlier write failed.
  bool WriteRaw(const char* bytes, size_t n);

  // true when the file is open; create empties an existing file
  bool OpenFile(bool create);
  // true when no file was open or the close succeeded
  bool CloseFile();
  bool IsOpen() const { return fd_ >= 0; }
  int64_t BytesWritten() const { return FPOS; }

 protected:
  // Called before every write; returning true suppresses the write and
  // *result is the write's result.
  virtual bool OnWrite(const char* bytes, size_t n, bool* result) { return false; }

 private:
  bool Write(const char* bytes, size_t n);
  void Flush();
  void ShowFailure(const char* title, const char* what, int err);

  platform::Dialogs* dialogs_;
  int64_t FPOS = 0;
  std::string ORIGINALTARGETFILENAME;
  std::string TARGETFILENAME;
  StagedSet* staged_set_ = nullptr;
  StagedFile stage_;  // where a created file is written until it is complete
  int fd_ = -1;  // open target file, -1 when none
  int write_error_ = 0;  // errno of the first failed write to the open file
  std::string buffer_;   // bytes not yet handed to the system
};

}  // namespace output
