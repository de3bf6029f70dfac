/*
 * Parses, edits and writes INI text held as a list of sections, each a list of key and value
 * entries. Parse sends every key line through Set, so file loading and program edits share the
 * same name rules, trimming and duplicate handling. Lookups go through FindSection and SameName,
 * which compare trimmed names ignoring case.
 */
#include "platform/settings/ini_file.h"

#include "platform/values/text.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
  // Blanks, tabs and carriage returns count as white space, so lines from a file with CRLF endings
  // trim cleanly.
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool ValidName(std::string_view name) {
  name = Trim(name);
  if (name.empty() || name[0] == ';' || name[0] == '#') return false;
  return name.find_first_of("[]=\r\n") == std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b) { return EqualNoCase(Trim(a), Trim(b)); }

}  // namespace

IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (Section& s : sections_) {
    if (SameName(s.name, name)) return &s;
  }
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_) {
    if (SameName(s.name, name)) return &s;
  }
  return nullptr;
}

void IniFile::Parse(std::string_view text) {
  sections_.clear();
  std::string current;
  bool in_section = false;
  size_t start = 0;
  // Using <= runs the body once more for empty text or text ending in a newline, giving an empty
  // last line that is then skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                  : end - start));
    if (!line.empty() && line[0] != ';' && line[0] != '#') {
      if (line.front() == '[') {
        if (line.back() == ']' && ValidName(line.substr(1, line.size() - 2))) {
          current = std::string(Trim(line.substr(1, line.size() - 2)));
          in_section = true;
          // A header seen again adds no section: its later keys join the first one, and a repeated
          // key overwrites the earlier value.
          if (FindSection(current) == nullptr) sections_.push_back(Section{current, {}});
        } else {
          in_section = false;  // damaged header: its keys cannot be placed
        }
      } else if (size_t eq = line.find('='); in_section && eq != std::string_view::npos) {
        // The key is passed untrimmed; Set trims it and rejects an empty or malformed one, so a
        // line such as =x is dropped.
        Set(current, line.substr(0, eq), Trim(line.substr(eq + 1)));
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string IniFile::Serialise() const {
  std::string out;
  for (const Section& s : sections_) {
    // A blank line separates sections; none comes before the first.
    if (!out.empty()) out += "\n";
    out += "[" + s.name + "]\n";
    for (const Entry& e : s.entries) out += e.key + "=" + e.value + "\n";
  }
  return out;
}

bool IniFile::Get(std::string_view section, std::string_view key, std::string& value) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return false;
  for (const Entry& e : s->entries) {
    if (SameName(e.key, key)) {
      value = e.value;
      return true;
    }
  }
  return false;
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!ValidName(section) || !ValidName(key)) return false;
  std::string clean(Trim(value));
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  Section* s = FindSection(section);
  if (s == nullptr) {
    sections_.push_back(Section{std::string(Trim(section)), {}});
    s = &sections_.back();
  }
  // Keys stay unique within a section because Set overwrites a match, so Remove below stops at the
  // first one.
  for (Entry& e : s->entries) {
    if (SameName(e.key, key)) {
      e.value = clean;
      return true;
    }
  }
  s->entries.push_back(Entry{std::string(Trim(key)), clean});
  return true;
}

bool IniFile::Remove(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (s == nullptr) return false;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (SameName(it->key, key)) {
      s->entries.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace platform
