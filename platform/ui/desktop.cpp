/*
 * Implements the in-memory and file-backed drag setting. FileDesktop reads its file once at
 * construction, and the last DragFullWindows line wins. It rewrites the whole file through a
 * temporary and rename only when a change asks to persist.
 */
#include "platform/ui/desktop.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/settings/settings_manager.h"

namespace platform {

int MemoryDesktop::SetDragFullWindows(bool on, bool persist) {
  on_ = on;
  changes_.push_back(Change{on, persist});
  return 0;
}

FileDesktop::FileDesktop(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // 16 is the length of the DragFullWindows= prefix; any value but 1 reads as off.
    if (line.rfind("DragFullWindows=", 0) == 0) on_ = line.substr(16) == "1";
  }
}

std::string FileDesktop::DefaultPath() {
  return SettingsManager::DefaultDirectory() + "/FennelDesktop.INI";
}

int FileDesktop::SetDragFullWindows(bool on, bool persist) {
  // The value in force changes before the write, so it stays changed when storing fails.
  on_ = on;
  if (!persist) return 0;
  // Replaced by rename so a reader never sees half a file.
  const std::string temp = path_ + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return errno != 0 ? errno : EIO;
    out << "DragFullWindows=" << (on ? 1 : 0) << "\n";
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return EIO;
    }
  }
  if (std::rename(temp.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::remove(temp.c_str());
    return error;
  }
  return 0;
}

}  // namespace platform
