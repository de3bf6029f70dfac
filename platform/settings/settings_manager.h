#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings/ini_file.h"

namespace platform {

// A window's place on the screen as kept in the settings file.
struct WindowPosition {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t state = 0;  // 0 normal, 1 minimised, 2 maximised
};

// The settings file manager: an INI file read when the manager is bound to
// its file and written only on request (Write). Writing is atomic: the new
// contents go to a temporary file in the same directory, which then replaces
// the old file by rename, so a crash leaves either the old or the new file.
class SettingsManager {
 public:
  // The default directory: $XDG_CONFIG_HOME when set to an absolute path,
  // else $HOME/.config, else the current directory.
  static std::string DefaultDirectory();

  // Binds to `file_name` ("FNReport.INI") in `directory` (default when
  // empty) and reads it. A missing file is an empty set of settings (0); an
  // unreadable one leaves the settings empty and returns 5 (access denied).
  // Malformed lines are skipped.
  int Init(std::string_view file_name, std::string_view directory = {});

  const std::string& Path() const { return path_; }

  // Value of a key, or `default_value` when it is not set.
  std::string Fetch(std::string_view section, std::string_view key, std::string_view default_value = {}) const;
  // Integer value; `default_value` when not set or not a whole number.
  int32_t FetchInt(std::string_view section, std::string_view key, int32_t default_value) const;
  // Sets a key; false for names that cannot be stored (see IniFile::Set).
  bool Update(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);

  // Window position under `section` (keys X, Y, Width, Height, State).
  // False, `position` untouched, when the section holds no complete position.
  bool FetchPosition(std::string_view section, WindowPosition& position) const;
  void UpdatePosition(std::string_view section, const WindowPosition& position);

  // Writes the file (creating its directory). 0, or 5 when the directory or
  // file may not be written, 90 for any other file system failure; the old
  // file is then left as it was.
  int Write();

 private:
  std::string path_;
  IniFile ini_;
};

}  // namespace platform
