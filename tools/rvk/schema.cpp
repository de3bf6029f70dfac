/*
 * A small recursive-descent JSON parser turns the schema text into a Json tree. ParseSchema then
 * walks its "fields" and "keys" arrays, validating each member. Fields are laid out back to back
 * as FieldDecl entries, and their upper-cased names are recorded by index so key components can be
 * resolved to field numbers. The first problem stops the parse, with a message naming the field or
 * key by its 1-based position.
 */
#include "tools/rvk/schema.h"

#include <cctype>
#include <map>
#include <memory>

#include "engine/format/key_encoding.h"

namespace rvk {
namespace {

// A JSON value: just enough of JSON for the schema.
struct Json {
  // kind tells which of the other members holds the value; for null they all stay at their
  // defaults.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  // Kept in file order; duplicate keys are allowed, and Find returns the first.
  std::vector<std::pair<std::string, Json>> members;

  // Linear search that gives nullptr when the key is absent, including on any non-object, whose
  // members are empty.
  const Json* Find(const std::string& key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
};

// Holds a reference to the text, which must outlive the parser; at_ is the read position and
// error_ the last failure.
class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  // The text must be exactly one value followed only by whitespace, so "{} x" fails at offset 3.
  bool Parse(Json* out, std::string* error) {
    if (!Value(out, 0)) {
      *error = error_ + " at offset " + std::to_string(at_);
      return false;
    }
    Space();
    if (at_ != s_.size()) {
      *error = "text after the schema object at offset " + std::to_string(at_);
      return false;
    }
    return true;
  }

 private:
  // isspace also accepts vertical tab and form feed.
  void Space() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  bool Fail(const std::string& e) {
    error_ = e;
    return false;
  }
  // compare clamps at the end of the text, so a truncated "tru" simply fails to match.
  bool Literal(const char* word) {
    const std::string w = word;
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  bool String(std::string* out) {
    if (at_ >= s_.size() || s_[at_] != '"') return Fail("a string expected");
    ++at_;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c == '\\') {
        if (at_ >= s_.size()) break;
        const char e = s_[at_++];
        switch (e) {
          case '"': case '\\': case '/': c = e; break;
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          default: return Fail("an unsupported escape in a string");
        }
      }
      *out += c;
    }
    if (at_ >= s_.size()) return Fail("a string is not closed");
    ++at_;
    return true;
  }
  bool Value(Json* v, int depth) {
    // Bounds recursion: nesting objects or arrays beyond 32 levels fails instead of growing the
    // stack further.
    if (depth > 32) return Fail("nested too deeply");
    Space();
    if (at_ >= s_.size()) return Fail("a value expected");
    const char c = s_[at_];
    if (c == '"') {
      v->kind = Json::kString;
      return String(&v->text);
    }
    if (c == '{') {
      v->kind = Json::kObject;
      ++at_;
      Space();
      // An empty object; a trailing comma, as in {"a":1,}, fails because a string is then
      // expected.
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      for (;;) {
        Space();
        std::string key;
        if (!String(&key)) return false;
        Space();
        if (at_ >= s_.size() || s_[at_] != ':') return Fail("\":\" expected");
        ++at_;
        Json member;
        if (!Value(&member, depth + 1)) return false;
        v->members.emplace_back(std::move(key), std::move(member));
        Space();
        if (at_ < s_.size() && s_[at_] == ',') { ++at_; continue; }
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        return Fail("\",\" or \"}\" expected");
      }
    }
    if (c == '[') {
      v->kind = Json::kArray;
      ++at_;
      Space();
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      for (;;) {
        Json item;
        if (!Value(&item, depth + 1)) return false;
        v->items.push_back(std::move(item));
        Space();
        if (at_ < s_.size() && s_[at_] == ',') { ++at_; continue; }
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        return Fail("\",\" or \"]\" expected");
      }
    }
    if (Literal("true")) { v->kind = Json::kBool; v->boolean = true; return true; }
    if (Literal("false")) { v->kind = Json::kBool; return true; }
    // null keeps kind at kNull.
    if (Literal("null")) return true;
    // Takes the longest run of number characters and requires stod to consume all of it, so "1-2"
    // fails because stod stops after "1".
    std::size_t end = at_;
    while (end < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[end])) || s_[end] == '-' || s_[end] == '+' ||
                               s_[end] == '.' || s_[end] == 'e' || s_[end] == 'E'))
      ++end;
    if (end == at_) return Fail("a value expected");
    try {
      std::size_t used = 0;
      v->number = std::stod(s_.substr(at_, end - at_), &used);
      if (used != end - at_) return Fail("a malformed number");
    } catch (const std::exception&) {
      return Fail("a malformed number");
    }
    v->kind = Json::kNumber;
    at_ = end;
    return true;
  }

  const std::string& s_;
  std::size_t at_ = 0;
  std::string error_;
};

// Used on both sides of every name and type comparison, which makes them ignore case.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct TypeInfo {
  std::uint8_t code;
  // For the fixed types this is their byte width.
  std::uint32_t size;  // 0: from "size" or "digits"
};
// Built once, on first use.
const std::map<std::string, TypeInfo>& Types() {
  using namespace engine::format;
  static const std::map<std::string, TypeInfo> types = {
      {"BYTE", {kTypeByte, 1}},     {"SHORT", {kTypeShort, 2}},   {"USHORT", {kTypeUShort, 2}},
      {"LONG", {kTypeLong, 4}},     {"ULONG", {kTypeULong, 4}},   {"DATE", {kTypeDate, 4}},
      {"TIME", {kTypeTime, 4}},     {"SREAL", {kTypeSReal, 4}},   {"REAL", {kTypeReal, 8}},
      {"DECIMAL", {kTypeDecimal, 0}}, {"PDECIMAL", {kTypePDecimal, 0}}, {"STRING", {kTypeString, 0}},
      {"CSTRING", {kTypeCString, 0}}, {"PSTRING", {kTypePString, 0}},
  };
  return types;
}

// An integer member within [low, high]; absent gives `fallback`.
bool IntMember(const Json& o, const char* key, int low, int high, int fallback, int* out, std::string* error,
               const std::string& where) {
  const Json* v = o.Find(key);
  if (v == nullptr) {
    if (fallback < low) {
      *error = where + ": \"" + key + "\" is missing";
      return false;
    }
    *out = fallback;
    return true;
  }
  if (v->kind != Json::kNumber || v->number != static_cast<int>(v->number) || v->number < low || v->number > high) {
    *error = where + ": \"" + key + "\" must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high);
    return false;
  }
  *out = static_cast<int>(v->number);
  return true;
}

// An absent member leaves *out untouched, so the caller's initial value stands.
bool BoolMember(const Json& o, const char* key, bool* out, std::string* error, const std::string& where) {
  const Json* v = o.Find(key);
  if (v == nullptr) return true;
  if (v->kind != Json::kBool) {
    *error = where + ": \"" + key + "\" must be true or false";
    return false;
  }
  *out = v->boolean;
  return true;
}

}  // namespace

bool ParseSchema(const std::string& text, TableSchema* schema, std::string* error) {
  Json root;
  if (!JsonParser(text).Parse(&root, error)) return false;
  // The comma expression sets the message and returns false in one statement.
  if (root.kind != Json::kObject) return *error = "the schema must be a JSON object", false;
  const Json* fields = root.Find("fields");
  if (fields == nullptr || fields->kind != Json::kArray || fields->items.empty())
    return *error = "the schema needs a non-empty \"fields\" array", false;
  *schema = TableSchema{};
  // Running byte position: LONG (4), STRING size 20, DECIMAL of 9 digits (5) lie at offsets 0, 4
  // and 24, giving record_length 29.
  std::uint32_t offset = 0;
  std::map<std::string, int> by_name;
  for (std::size_t i = 0; i < fields->items.size(); ++i) {
    const Json& f = fields->items[i];
    const std::string where = "field " + std::to_string(i + 1);
    if (f.kind != Json::kObject) return *error = where + " must be an object", false;
    const Json* name = f.Find("name");
    const Json* type = f.Find("type");
    if (name == nullptr || name->kind != Json::kString || name->text.empty())
      return *error = where + ": \"name\" is missing", false;
    if (type == nullptr || type->kind != Json::kString) return *error = where + ": \"type\" is missing", false;
    const auto t = Types().find(Upper(type->text));
    if (t == Types().end()) return *error = where + ": unknown type " + type->text, false;
    // Maps the upper-cased name to its 0-based index, so "ite:id" after "ITE:ID" is refused.
    if (!by_name.emplace(Upper(name->text), static_cast<int>(i)).second)
      return *error = where + ": the name " + name->text + " is used twice", false;
    engine::read::FieldDecl d;
    d.type = t->second.code;
    d.label = name->text;
    d.offset = offset;
    d.element_size = t->second.size;
    const bool is_string = engine::format::IsStringType(d.type);
    const bool is_decimal = d.type == engine::format::kTypeDecimal || d.type == engine::format::kTypePDecimal;
    if (is_string) {
      int size = 0;
      // The minimum size is 1 for STRING and 2 for CSTRING and PSTRING; the fallback of -1 makes
      // "size" mandatory.
      if (!IntMember(f, "size", d.type == engine::format::kTypeString ? 1 : 2, 65520, -1, &size, error, where))
        return false;
      d.element_size = static_cast<std::uint32_t>(size);
      // For example, size 20 gives "@s20".
      d.picture = "@s" + std::to_string(size);
    } else if (is_decimal) {
      int digits = 0, places = 0;
      if (!IntMember(f, "digits", 1, 31, -1, &digits, error, where)) return false;
      // The upper bound is the digits just read, so 5 digits with 6 places fails.
      if (!IntMember(f, "places", 0, digits, 0, &places, error, where)) return false;
      // Sized as digits/2+1 bytes: 9 digits take 5, 10 take 6, 31 take 16.
      d.element_size = static_cast<std::uint32_t>(digits / 2 + 1);
      d.places = static_cast<std::uint8_t>(places);
    } else if (f.Find("size") || f.Find("digits") || f.Find("places")) {
      return *error = where + ": a " + t->first + " field takes no size", false;
    }
    offset += d.element_size;
    // Checked after each field is added, so the first field that crosses 65520 bytes ends the
    // parse.
    if (offset > 65520) return *error = "the record is longer than 65520 bytes", false;
    schema->fields.push_back(std::move(d));
  }
  schema->record_length = offset;
  // "keys" is optional; without it the schema has no keys.
  if (const Json* keys = root.Find("keys")) {
    if (keys->kind != Json::kArray) return *error = "\"keys\" must be an array", false;
    for (std::size_t i = 0; i < keys->items.size(); ++i) {
      const Json& k = keys->items[i];
      const std::string where = "key " + std::to_string(i + 1);
      if (k.kind != Json::kObject) return *error = where + " must be an object", false;
      const Json* name = k.Find("name");
      const Json* parts = k.Find("fields");
      if (name == nullptr || name->kind != Json::kString || name->text.empty())
        return *error = where + ": \"name\" is missing", false;
      if (parts == nullptr || parts->kind != Json::kArray || parts->items.empty())
        return *error = where + ": \"fields\" must name at least one field", false;
      engine::read::KeyDecl d;
      d.label = name->text;
      for (const Json& p : parts->items) {
        if (p.kind != Json::kString) return *error = where + ": component names must be strings", false;
        // The leading "-" is stripped before the lookup; "-" alone looks up an empty name, which
        // no field has.
        const bool descending = !p.text.empty() && p.text[0] == '-';
        const auto field = by_name.find(Upper(p.text.substr(descending ? 1 : 0)));
        if (field == by_name.end()) return *error = where + ": no field " + p.text, false;
        // Components are 1-based field numbers, negated for descending: with ITE:ID first and
        // ITE:NAME second, ["ITE:NAME", "-ITE:ID"] gives 2, -1. The 1-base keeps field 0's
        // descending form distinct.
        d.components.push_back(descending ? -(field->second + 1) : field->second + 1);
      }
      // Absent attributes keep KeyDecl's initial values; the short-circuit reports only the first
      // bad attribute.
      if (!BoolMember(k, "primary", &d.primary, error, where) ||
          !BoolMember(k, "duplicates", &d.duplicates, error, where) ||
          !BoolMember(k, "nocase", &d.no_case, error, where) || !BoolMember(k, "optional", &d.optional, error, where))
        return false;
      schema->keys.push_back(std::move(d));
    }
  }
  return true;
}

}  // namespace rvk
