// Table naming: "file\!TABLE" splits into a physical file and a table name;
// the file name is completed to a full path with the default extension.
#pragma once

#include <string>
#include <vector>

namespace engine::read {

inline constexpr const char* kDefaultTable = "UNNAMED";
inline constexpr const char* kTableSeparator = "\\!";

struct TableName {
  std::string file;   // as given (not completed)
  std::string table;  // upper case; "UNNAMED" when none is given
};

// Splits at the first "\!" whose preceding part is not an existing directory
// and that does not lie inside the name of an existing directory
// ("a\!b/file\!T" with a directory "a\!b" splits at the second).
TableName SplitTableName(const std::string& full);

// Completes a file name to an absolute path and adds ".RVK" when the last
// path component has no extension. File names are case-sensitive here: when
// "NAME.RVK" does not exist but "NAME.rvk" does, the latter is taken.
std::string CompleteFileName(const std::string& file);

// The name an open table reports: the path, plus "\!" and the table name
// unless it is UNNAMED.
std::string FullTableName(const std::string& path, const std::string& table);

// The platform's upper-casing (letters of the ANSI character set).
std::string UpperCase(const std::string& s);

}  // namespace engine::read
