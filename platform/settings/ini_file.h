#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The contents of an INI file: sections of key=value lines, kept in the
// order first seen. Section and key names compare without regard to case
// and are kept as first written.
//
// Parsing accepts "[Section]", "key=value" (blanks around name and value
// dropped), blank lines and comments starting with ";" or "#". Any other
// line, and key lines before the first section, are skipped: a damaged file
// loses only its damaged lines.
class IniFile {
 public:
  void Parse(std::string_view text);
  std::string Serialise() const;

  // Value of a key; false when there is none.
  bool Get(std::string_view section, std::string_view key, std::string& value) const;
  // Sets a key, creating section and key as needed. False (nothing changed)
  // when a name is empty or holds a character that would break the file
  // format ("[", "]", "=", line breaks, leading ";" or "#"). Line breaks in
  // values are stored as blanks.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes a key; false when there was none.
  bool Remove(std::string_view section, std::string_view key);

  void Clear() { sections_.clear(); }
  size_t SectionCount() const { return sections_.size(); }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

}  // namespace platform
