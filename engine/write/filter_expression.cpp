/*
 * Compiles a filter's text by recursive descent (OR over AND over NOT over a comparison of two
 * operands) into a tree of closures that is evaluated against a raw record. Operands are quoted
 * text, numbers, or fields found in the Descriptors; each yields a Value holding either text or a
 * number. Only the first parse error is kept, with a 1-based position, and CompileRecordFilter
 * wraps the result as a RecordFilter that returns 1 or 0.
 */
#include "engine/write/filter_expression.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/write/build_filter.h"

namespace engine::write {

using format::Bytes;
using read::Descriptors;
using read::FieldDesc;

namespace {

// text selects which member holds the value; a field lying outside the record gives the default,
// the number 0, which is false.
struct Value {
  bool text = false;
  double number = 0;
  std::string s;
};

// Drops trailing spaces and NULs so that a fixed-width field equals its trimmed literal: "AB  "
// becomes "AB".
std::string Clip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <class T>
double Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

// A packed decimal: digits in nibbles, sign in the high nibble of the first byte.
double PackedDecimal(const std::uint8_t* p, std::size_t n, int places) {
  double v = 0;
  // Each byte after the first gives two digits; the first gives only its low nibble, because its
  // high nibble is the sign. Bytes 0x01 0x23 with 1 place: 1, then 12, then 123, so 12.3.
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) v = v * 10 + (p[i] >> 4);
    v = v * 10 + (p[i] & 0x0F);
  }
  for (int i = 0; i < places; ++i) v /= 10;
  return (p[0] >> 4) != 0 ? -v : v;
}

Value FieldValue(const FieldDesc& f, const Bytes& record) {
  Value v;
  // For an array field, the size of one element is used and the first element is read; a field
  // that runs past the record leaves the number 0.
  const std::size_t size = f.element_count > 0 ? f.size / f.element_count : f.size;
  if (f.offset + size > record.size()) return v;
  const std::uint8_t* p = record.data() + f.offset;
  namespace fmt = engine::format;
  switch (f.type) {
    case fmt::kTypeByte: v.number = *p; break;
    case fmt::kTypeShort: v.number = Load<std::int16_t>(p); break;
    case fmt::kTypeUShort: v.number = Load<std::uint16_t>(p); break;
    case fmt::kTypeDate: case fmt::kTypeTime: case fmt::kTypeLong: v.number = Load<std::int32_t>(p); break;
    case fmt::kTypeULong: v.number = Load<std::uint32_t>(p); break;
    case fmt::kTypeSReal: v.number = Load<float>(p); break;
    case fmt::kTypeReal: v.number = Load<double>(p); break;
    case fmt::kTypeDecimal: case fmt::kTypePDecimal: v.number = PackedDecimal(p, size, f.places); break;
    case fmt::kTypeCString: {
      v.text = true;
      v.s.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
      break;
    }
    case fmt::kTypePString: {
      v.text = true;
      // The length byte is capped at size - 1, so a damaged count cannot read past the field.
      v.s.assign(reinterpret_cast<const char*>(p) + 1, std::min<std::size_t>(*p, size > 0 ? size - 1 : 0));
      break;
    }
    default:
      v.text = true;
      v.s.assign(reinterpret_cast<const char*>(p), size);
      break;
  }
  if (v.text) v.s = Clip(v.s);
  return v;
}

bool Truth(const Value& v) { return v.text ? !v.s.empty() : v.number != 0; }

using Node = std::function<Value(const Bytes&)>;

class Parser {
 public:
  static constexpr int kMaxNesting = 100;

  Parser(const std::string& text, const Descriptors& desc) : t_(text), desc_(desc) {}

  // Returns nullptr whenever an error was recorded, even if a node was built; leftover text, such
  // as a stray ")", is an error too.
  Node Parse(std::string* error) {
    Node n = Or();
    Skip();
    if (error_.empty() && at_ < t_.size()) Fail("unexpected \"" + t_.substr(at_, 1) + "\"");
    *error = error_;
    return error_.empty() ? n : nullptr;
  }

 private:
  void Fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at position " + std::to_string(at_ + 1);
  }
  void Skip() {
    while (at_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[at_]))) ++at_;
  }
  // A case-insensitive keyword match that refuses a prefix of a longer name: "ORDER" does not
  // match OR, because 'D' follows it.
  bool Word(const char* w) {
    Skip();
    const std::size_t n = std::strlen(w);
    if (t_.size() - at_ < n || Upper(t_.substr(at_, n)) != w) return false;
    if (at_ + n < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[at_ + n])) || t_[at_ + n] == ':' || t_[at_ + n] == '_'))
      return false;
    at_ += n;
    return true;
  }
  static Value Bool(bool b) { return Value{false, b ? 1.0 : 0.0, {}}; }

  // A chain of ORs (ANDs) is one node over a list, so a long chain costs no
  // depth when it is evaluated or destroyed; only parentheses and NOT nest,
  // and they are bounded by kMaxNesting.
  Node Or() {
    std::vector<Node> terms{And()};
    while (error_.empty() && Word("OR")) terms.push_back(And());
    if (terms.size() == 1) return terms.front();
    return [terms](const Bytes& r) {
      for (const Node& t : terms)
        if (Truth(t(r))) return Bool(true);
      return Bool(false);
    };
  }
  Node And() {
    std::vector<Node> terms{Not()};
    while (error_.empty() && Word("AND")) terms.push_back(Not());
    if (terms.size() == 1) return terms.front();
    return [terms](const Bytes& r) {
      for (const Node& t : terms)
        if (!Truth(t(r))) return Bool(false);
      return Bool(true);
    };
  }
  Node Not() {
    if (Word("NOT")) {
      // Each NOT counts as one level, so a chain of NOTs deeper than kMaxNesting fails instead of
      // recursing further.
      if (!Enter()) return nullptr;
      Node inner = Not();
      --depth_;
      return [inner](const Bytes& r) { return Bool(!Truth(inner(r))); };
    }
    return Compare();
  }
  // The text controls the depth of the parse and of the compiled tree: a
  // hostile or damaged filter must fail, not exhaust the stack.
  bool Enter() {
    if (++depth_ <= kMaxNesting) return true;
    Fail("nesting deeper than " + std::to_string(kMaxNesting) + " levels");
    return false;
  }
  Node Compare() {
    Node left = Operand();
    if (!error_.empty()) return left;
    Skip();
    // The two-character operators come first, so "<=" is not read as "<" followed by "=".
    static const char* kOps[] = {"<=", ">=", "<>", "=", "<", ">"};
    for (const char* op : kOps) {
      if (t_.compare(at_, std::strlen(op), op) != 0) continue;
      at_ += std::strlen(op);
      Node right = Operand();
      const std::string o = op;
      return [left, right, o](const Bytes& r) {
        const Value a = left(r), b = right(r);
        int c = 0;
        // If either side is text, both are compared as text, with a number rendered by
        // std::to_string and then clipped: 5 becomes "5.000000".
        if (a.text || b.text) {
          const std::string x = a.text ? a.s : Clip(std::to_string(a.number));
          const std::string y = b.text ? b.s : Clip(std::to_string(b.number));
          c = x.compare(y);
        } else {
          c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
        }
        if (o == "=") return Bool(c == 0);
        if (o == "<>") return Bool(c != 0);
        if (o == "<") return Bool(c < 0);
        if (o == ">") return Bool(c > 0);
        if (o == "<=") return Bool(c <= 0);
        return Bool(c >= 0);
      };
    }
    return left;
  }
  Node Operand() {
    Skip();
    if (at_ >= t_.size()) {
      Fail("operand missing");
      return nullptr;
    }
    const char c = t_[at_];
    if (c == '(') {
      if (!Enter()) return nullptr;
      ++at_;
      Node inner = Or();
      --depth_;
      Skip();
      // A missing ")" is recorded but the inner node is still returned; Parse then drops it.
      if (at_ >= t_.size() || t_[at_] != ')') Fail("\")\" missing");
      else ++at_;
      return inner;
    }
    if (c == '\'' || c == '"') {
      // Quotes have no escape: the text runs to the next quote of the same kind and is clipped
      // like field text.
      const std::size_t end = t_.find(c, at_ + 1);
      if (end == std::string::npos) {
        Fail("unterminated text");
        return nullptr;
      }
      Value v{true, 0, Clip(t_.substr(at_ + 1, end - at_ - 1))};
      at_ = end + 1;
      return [v](const Bytes&) { return v; };
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
      // Read in place: a copy of the rest of the text per number would make
      // a long filter cost quadratic time.
      const char* begin = t_.c_str() + at_;
      char* end = nullptr;
      errno = 0;
      const double d = std::strtod(begin, &end);
      // strtod also accepts exponents such as "1e3"; ERANGE rejects values out of a double's
      // range.
      if (end == begin || errno == ERANGE) {
        Fail("invalid number");
        return nullptr;
      }
      at_ += static_cast<std::size_t>(end - begin);
      Value v{false, d, {}};
      return [v](const Bytes&) { return v; };
    }
    std::size_t end = at_;
    while (end < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[end])) || t_[end] == ':' || t_[end] == '_')) ++end;
    if (end == at_) {
      Fail("unexpected \"" + std::string(1, c) + "\"");
      return nullptr;
    }
    const std::string name = Upper(t_.substr(at_, end - at_));
    for (const FieldDesc& f : desc_.fields) {
      const std::string label = Upper(f.label.empty() ? f.name : f.label);
      const std::size_t colon = label.find(':');
      // Matching is case-insensitive against the field's name, its label (the name when the label
      // is empty), or the part of the label after its first colon: label "CUS:NAME" matches NAME.
      // The first matching field wins.
      if (Upper(f.name) == name || label == name || (colon != std::string::npos && label.substr(colon + 1) == name)) {
        at_ = end;
        // The descriptor is copied into the closure, so the compiled filter does not depend on
        // desc outliving it.
        const FieldDesc field = f;
        return [field](const Bytes& r) { return FieldValue(field, r); };
      }
    }
    Fail("no field " + t_.substr(at_, end - at_));
    return nullptr;
  }

  const std::string& t_;
  const Descriptors& desc_;
  std::size_t at_ = 0;
  int depth_ = 0;
  std::string error_;
};

class Compiled : public FilterExpression {
 public:
  explicit Compiled(Node n) : node_(std::move(n)) {}
  // Evaluation never fails: a short record only makes its fields empty or zero.
  bool Holds(const Bytes& record) const override { return Truth(node_(record)); }

 private:
  Node node_;
};

}  // namespace

std::unique_ptr<FilterExpression> FilterExpression::Compile(const std::string& text, const Descriptors& desc,
                                                            std::string* error) {
  Parser p(text, desc);
  Node n = p.Parse(error);
  if (!n) return nullptr;
  return std::make_unique<Compiled>(std::move(n));
}

int CompileRecordFilter(const std::string& text, const Descriptors& desc, RecordFilter* out, std::string* message) {
  // The error text from Compile becomes the tail of the message, which is returned along with
  // kErrBadIndexString.
  std::shared_ptr<FilterExpression> e = FilterExpression::Compile(text, desc, message);
  if (!e) {
    *message = "Invalid filter \"" + text + "\": " + *message;
    return read::kErrBadIndexString;
  }
  *out = [e](const Bytes& record) { return e->Holds(record) ? 1 : 0; };
  return read::kOk;
}

}  // namespace engine::write
