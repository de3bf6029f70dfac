/*
 * Parses and writes driver strings of switches like `/NAME=value`, each bound to a caller's
 * variable. Every Add call sets its variable to the default and records the default's text. Parse
 * sorts the switches by name, then scans the text, looking up each written name in upper case and
 * assigning its value. Build writes only the switches whose value differs from its default. Bad
 * input is reported to the message sink and never stops the scan.
 */
#include "engine/write/driver_string_parser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace engine::write {
namespace {

constexpr const char* kPoorly = "Poorly formed driver string.  ";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Clip(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void DriverStringParser::Add(Token t) {
  // The name is stored in upper case with trailing blanks removed, then cut to 29 characters, so
  // lookups in Parse compare upper-cased text.
  t.name = Clip(Upper(t.name)).substr(0, 29);
  tokens_.push_back(std::move(t));
}

void DriverStringParser::AddByte(const std::string& name, std::uint8_t* variable, const std::string& true_text,
                                 const std::string& false_text, std::uint8_t default_value) {
  Token t;
  t.name = name;
  t.type = 1;
  t.byte_value = variable;
  // Both texts are kept in upper case and cut to 5 characters; Parse compares the upper-cased
  // value against them.
  t.true_text = Upper(true_text).substr(0, 5);
  t.false_text = Upper(false_text).substr(0, 5);
  *variable = default_value;
  // The default is kept as a number's text (such as "1"), because Build compares it with
  // ValueText, not with the true or false text.
  t.default_text = std::to_string(default_value);
  Add(std::move(t));
}

void DriverStringParser::AddShort(const std::string& name, std::int16_t* variable, std::int16_t default_value) {
  Token t;
  t.name = name;
  t.type = 2;
  t.short_value = variable;
  *variable = default_value;
  t.default_text = std::to_string(default_value);
  Add(std::move(t));
}

void DriverStringParser::AddULong(const std::string& name, std::uint32_t* variable, std::uint32_t default_value) {
  Token t;
  t.name = name;
  t.type = 7;
  t.ulong_value = variable;
  *variable = default_value;
  t.default_text = std::to_string(default_value);
  Add(std::move(t));
}

void DriverStringParser::AddCString(const std::string& name, std::string* variable, std::size_t capacity) {
  Token t;
  t.name = name;
  t.type = 19;
  t.string_value = variable;
  t.capacity = capacity;
  // No default text is set, so it stays empty and Build writes the string only when it is not
  // empty.
  variable->clear();
  Add(std::move(t));
}

std::string DriverStringParser::ValueText(const Token& t) const {
  switch (t.type) {
    case 1: return std::to_string(*t.byte_value);
    case 2: return std::to_string(*t.short_value);
    case 7: return std::to_string(*t.ulong_value);
    default: return *t.string_value;
  }
}

void DriverStringParser::Parse(const std::string& text) {
  // A stable sort keeps switches of the same name in the order they were added, and the lookup
  // below finds the first of them.
  std::stable_sort(tokens_.begin(), tokens_.end(), [](const Token& a, const Token& b) { return a.name < b.name; });
  std::size_t at = 0;
  const std::size_t n = text.size();
  for (;;) {
    while (at < n && Blank(text[at])) ++at;
    if (at >= n) return;
    // The marker is optional, so a bare name also starts a switch.
    if (text[at] == kMarker) ++at;
    const std::size_t start = at;
    while (at < n && !Blank(text[at]) && text[at] != '=' && text[at] != kMarker) ++at;
    const std::string written = text.substr(start, at - start);
    // Both `/TCF=x` and `/TCF x` work: the '=' may follow directly, or come after blanks, or be
    // left out.
    if (at < n && text[at] == '=') {
      ++at;
    } else if (at < n && Blank(text[at])) {
      while (at < n && Blank(text[at])) ++at;
      if (at < n && text[at] == '=') ++at;
    }
    const std::string name = Upper(written);
    Token* found = nullptr;
    for (Token& t : tokens_) {
      if (name == t.name) {
        found = &t;
        break;
      }
      // The switches are sorted ascending, so the search stops once the name sorts before the
      // current one.
      if (name < t.name) break;
    }
    // The value runs to the next marker (or the end), blanks before it skipped.
    auto read_value = [&](std::string* value) {
      while (at < n && Blank(text[at])) ++at;
      if (at >= n) return false;
      const std::size_t from = at;
      while (at < n && text[at] != kMarker) ++at;
      *value = Clip(text.substr(from, at - from));
      return true;
    };
    std::string value;
    if (found == nullptr) {
      messages_(std::string(kPoorly) + written + " is not a valid switch");
      // The unknown switch's value is skipped, so that it is not read as a switch name.
      read_value(&value);
      continue;
    }
    // A bare flag sets its variable to 1 without reading a value, so any text after it is read as
    // the next switch.
    if (found->type == 1 && Clip(found->true_text).empty()) {
      *found->byte_value = 1;
      continue;
    }
    // This fails only when the text ends after the name. An empty value just before the next
    // marker counts as present.
    if (!read_value(&value)) {
      messages_(std::string(kPoorly) + found->name + " has no value");
      continue;
    }
    switch (found->type) {
      case 1:
        if (Upper(value) == found->true_text) *found->byte_value = 1;
        else if (Upper(value) == found->false_text) *found->byte_value = 0;
        else messages_(found->name + " has an incorrect value of " + value + ".  Value ignored");
        break;
      // A non-numeric value gives 0 without a message.
      case 2: *found->short_value = static_cast<std::int16_t>(std::atoi(value.c_str())); break;
      case 7: *found->ulong_value = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10)); break;
      // The string is cut to capacity minus 1; a capacity of 256 keeps 255 characters.
      default: *found->string_value = value.substr(0, found->capacity > 0 ? found->capacity - 1 : 0); break;
    }
  }
}

std::string DriverStringParser::Build(std::size_t capacity) const {
  std::string out;
  // Each piece is cut to the room left, so the output never exceeds `capacity` even if that splits
  // a switch mid-text.
  auto append = [&](const std::string& s) { out += s.substr(0, capacity > out.size() ? capacity - out.size() : 0); };
  for (const Token& t : tokens_) {
    if (ValueText(t) == t.default_text) continue;
    if (t.type == 1 && Clip(t.true_text).empty()) {
      append(std::string(1, kMarker) + t.name + " ");
      continue;
    }
    // For example, DecimalCheck at 0 with texts ON/OFF gives "/DECIMALCHECK=OFF ". Any byte value
    // other than 1 writes the false text.
    const std::string value = t.type == 1 ? (*t.byte_value == 1 ? t.true_text : t.false_text) : ValueText(t);
    append(std::string(1, kMarker) + t.name + "=" + value + " ");
  }
  return out;
}

}  // namespace engine::write
