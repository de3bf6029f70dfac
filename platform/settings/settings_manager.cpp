/*
 * Binds settings to one INI file path and loads the file into an IniFile at Init. Typed reads and
 * edits are served from that in-memory copy, which is saved only when Write is called. Write
 * creates missing directories, writes the serialised text to a temporary file beside the target,
 * flushes it to disk and renames it over the target. It maps errno values to the platform's
 * access-denied or file-system error codes.
 */
#include "platform/settings/settings_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/errors/error_texts.h"

namespace platform {
namespace {

int ErrorFromErrno(int e) {
  // Permission and read-only errors become access denied; every other errno becomes a file-system
  // error.
  return (e == EACCES || e == EPERM || e == EROFS) ? kErrAccessDenied : kErrFileSystemError;
}

// mkdir -p; 0 or errno.
int MakeDirectories(const std::string& dir) {
  if (dir.empty()) return 0;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips the leading slash of an absolute path, so /a/b creates /a and
    // then /a/b; EEXIST lets existing levels pass.
    pos = dir.find('/', pos + 1);
    partial = dir.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // An interrupted write is retried, and a short write continues from where it stopped.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string SettingsManager::DefaultDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
  return ".";
}

int SettingsManager::Init(std::string_view file_name, std::string_view directory) {
  std::string dir = directory.empty() ? DefaultDirectory() : std::string(directory);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  path_ = dir + "/" + std::string(file_name);
  ini_.Clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    struct stat st;
    // The open failed. A file that exists is reported as unreadable, while any stat failure, as
    // for a missing file, means no settings yet.
    return ::stat(path_.c_str(), &st) == 0 ? kErrAccessDenied : 0;
  }
  std::stringstream text;
  text << in.rdbuf();
  ini_.Parse(text.str());
  return 0;
}

std::string SettingsManager::Fetch(std::string_view section, std::string_view key,
                                   std::string_view default_value) const {
  std::string value;
  return ini_.Get(section, key, value) ? value : std::string(default_value);
}

int32_t SettingsManager::FetchInt(std::string_view section, std::string_view key, int32_t default_value) const {
  std::string value;
  if (!ini_.Get(section, key, value) || value.empty()) return default_value;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(value.c_str(), &end, 10);
  // Rejects trailing text such as 12x, overflow reported through errno, and values outside
  // int32_t, which long can hold where it is 64 bits wide.
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return default_value;
  return static_cast<int32_t>(v);
}

bool SettingsManager::Update(std::string_view section, std::string_view key, std::string_view value) {
  return ini_.Set(section, key, value);
}

bool SettingsManager::Remove(std::string_view section, std::string_view key) { return ini_.Remove(section, key); }

bool SettingsManager::FetchPosition(std::string_view section, WindowPosition& position) const {
  constexpr int32_t kMissing = INT32_MIN;
  WindowPosition p;
  p.x = FetchInt(section, "X", kMissing);
  p.y = FetchInt(section, "Y", kMissing);
  p.width = FetchInt(section, "Width", kMissing);
  p.height = FetchInt(section, "Height", kMissing);
  p.state = FetchInt(section, "State", 0);
  // INT32_MIN marks a missing key, so a stored value of exactly INT32_MIN also counts as missing;
  // only State defaults to 0.
  if (p.x == kMissing || p.y == kMissing || p.width == kMissing || p.height == kMissing) return false;
  position = p;
  return true;
}

void SettingsManager::UpdatePosition(std::string_view section, const WindowPosition& position) {
  Update(section, "X", std::to_string(position.x));
  Update(section, "Y", std::to_string(position.y));
  Update(section, "Width", std::to_string(position.width));
  Update(section, "Height", std::to_string(position.height));
  Update(section, "State", std::to_string(position.state));
}

int SettingsManager::Write() {
  if (path_.empty()) return kErrFileNotOpen;
  size_t slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash);
  if (int e = MakeDirectories(dir); e != 0) return ErrorFromErrno(e);
  std::string temp = path_ + ".XXXXXX";
  // The temporary file sits in the target's directory so the rename stays on one file system.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return ErrorFromErrno(errno);
  std::string data = ini_.Serialise();
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  // errno is saved before close, which may overwrite it.
  int e = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(temp.c_str(), path_.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return ErrorFromErrno(e);
  }
  return 0;
}

}  // namespace platform
