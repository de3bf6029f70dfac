/*
 * Splits a table name at the table separator, completes the file part to an absolute path with a
 * default extension, and joins path and table back into the reported name; the split and the
 * extension choice both look at what exists on disk.
 */
#include "engine/read/table_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/format/collation.h"

namespace engine::read {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  // An empty path is never a directory.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string UpperCase(const std::string& s) {
  std::string out = s;
  const auto& block = format::DefaultCollation();
  // Each byte is upper-cased on its own through the default collation block.
  for (char& c : out) c = static_cast<char>(format::PlatformUpper(block, static_cast<std::uint8_t>(c)));
  return out;
}

TableName SplitTableName(const std::string& full) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = full.find(kTableSeparator, from);
    if (at == std::string::npos) return {full, kDefaultTable};
    // A "\!" inside the name of an existing directory is part of the path.
    const std::size_t component_end = full.find('/', at);
    // The prefix up to the next '/' after the separator names the path component that contains it.
    const bool inside_directory = component_end != std::string::npos && IsDirectory(full.substr(0, component_end));
    if (!inside_directory && !IsDirectory(full.substr(0, at))) {
      std::string table = UpperCase(full.substr(at + 2));
      // A separator with nothing after it names the default table.
      if (table.empty()) table = kDefaultTable;
      return {full.substr(0, at), table};
    }
    // Skips the two separator characters and looks for the next separator.
    from = at + 2;
  }
}

std::string CompleteFileName(const std::string& file) {
  if (file.empty()) return file;
  std::string path = file;
  if (path[0] != '/') {
    char cwd[4096];
    // When getcwd fails the path stays relative.
    if (::getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
  }
  const std::size_t slash = path.rfind('/');
  const std::string last = path.substr(slash + 1);
  if (last.find('.') == std::string::npos) {
    const std::string upper = path + ".RVK";
    const std::string lower = path + ".rvk";
    // Upper case wins unless only the lower-case file exists, so a new file gets ".RVK".
    path = (!Exists(upper) && Exists(lower)) ? lower : upper;
  }
  return path;
}

std::string FullTableName(const std::string& path, const std::string& table) {
  // The default table adds no separator, so its name is the bare path.
  if (table == kDefaultTable) return path;
  return path + kTableSeparator + table;
}

}  // namespace engine::read
