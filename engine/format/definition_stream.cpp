#include "engine/format/definition_stream.h"

#include <algorithm>

#include "engine/format/entry_kinds.h"
#include "engine/format/key_encoding.h"

namespace engine::format {

namespace {

constexpr std::uint8_t kPrimaryBit = KeyDef::kPrimary;
// At least one byte per component, so no key can hold more components.
constexpr std::size_t kMaxComponents = kMaxKeyValueSize;
// The fewest bytes an item takes in the stream (an empty string takes two).
constexpr std::size_t kMinFieldBytes = 1 + 2 + 2 + 2 + 2 + 2 + 2;  // type, offset, name, count, size, overlay, ordinal
constexpr std::size_t kMinMemoBytes = 2 + 2 + 2 + 2;               // two names, size, flags
constexpr std::size_t kMinKeyBytes = 2 + 2 + 1 + 2;                // two names, attributes, component count

enum class Mode { kWrite, kRead, kVerify };

// What a verified item is compared as; word == nullptr: read, not compared.
struct Compare {
  const char* word = nullptr;
  DefinitionItem item = DefinitionItem::kNone;
  int ordinal = 0;
  std::uint8_t ignore_bits = 0;  // bits not compared (key attributes: primary)
};

// One walk over the stream layout. In write mode every item is emitted from
// the definition; in read mode stored items fill it; in verify mode stored
// items are compared with it and the walk stops at the first difference.
class Walker {
 public:
  Walker(Mode mode, ByteView in, Bytes* out, DefinitionMismatch* mismatch)
      : mode_(mode), in_(in), out_(out), mismatch_(mismatch) {}

  bool stopped() const { return stopped_; }
  Mode mode() const { return mode_; }

  void U8(std::uint8_t& v, const Compare& cmp = {}) {
    if (stopped_) return;
    if (mode_ == Mode::kWrite) {
      out_->push_back(v);
      return;
    }
    std::uint8_t stored = Byte();
    Take(v, stored, cmp);
  }

  void U16(std::uint16_t& v, const Compare& cmp = {}) {
    if (stopped_) return;
    if (mode_ == Mode::kWrite) {
      AppendU16Le(*out_, v);
      return;
    }
    std::uint8_t lo = Byte();
    std::uint8_t hi = Byte();
    Take(v, static_cast<std::uint16_t>(lo | (hi << 8)), cmp);
  }

  // Stored bytes not read yet.
  std::size_t Remaining() const { return pos_ < in_.size() ? in_.size() - pos_ : 0; }

  // Emits v (write mode) or returns the stored value (read and verify modes).
  std::uint16_t Raw16(std::uint16_t v) {
    if (mode_ == Mode::kWrite) {
      AppendU16Le(*out_, v);
      return v;
    }
    std::uint8_t lo = Byte();
    std::uint8_t hi = Byte();
    return static_cast<std::uint16_t>(lo | (hi << 8));
  }

  // Strings are never compared.
  void Str(StreamString& v) {
    if (stopped_) return;
    if (mode_ == Mode::kWrite) {
      if (!v) {
        out_->push_back(0);
        out_->push_back(1);
      } else if (v->empty()) {
        out_->push_back(0);
        out_->push_back(0);
      } else {
        for (char c : *v) {
          if (c == '\0') break;
          out_->push_back(static_cast<std::uint8_t>(c));
        }
        out_->push_back(0);
      }
      return;
    }
    std::uint8_t first = Byte();
    StreamString stored;
    if (first == 0) {
      if (Byte() == 0) stored = std::string();
    } else {
      std::string s(1, static_cast<char>(first));
      for (std::uint8_t c = Byte(); c != 0; c = Byte()) s.push_back(static_cast<char>(c));
      stored = std::move(s);
    }
    if (mode_ == Mode::kRead) v = std::move(stored);
  }

  void Fail(DefinitionItem item, int code, const char* word, int ordinal, std::string message = {}) {
    mismatch_->item = item;
    mismatch_->code = code;
    mismatch_->word = word;
    mismatch_->ordinal = ordinal;
    mismatch_->message = std::move(message);
    stopped_ = true;
  }

 private:
  // Past the end the stream reads as zero bytes.
  std::uint8_t Byte() { return pos_ < in_.size() ? in_[pos_++] : (++pos_, 0); }

  template <typename T>
  void Take(T& v, T stored, const Compare& cmp) {
    if (mode_ == Mode::kRead) {
      v = stored;
      return;
    }
    if (cmp.word != nullptr && ((v ^ stored) & ~static_cast<T>(cmp.ignore_bits)) != 0)
      Fail(cmp.item, 0, cmp.word, cmp.ordinal);
  }

  Mode mode_;
  ByteView in_;
  std::size_t pos_ = 0;
  Bytes* out_;
  DefinitionMismatch* mismatch_;
  bool stopped_ = false;
};

bool IsPackedDecimal(std::uint8_t t) { return t == kTypeDecimal || t == kTypePDecimal; }

// Bytes of one element of a number or date type; 0 for other types.
std::uint32_t FixedWidth(std::uint8_t type) {
  switch (type) {
    case kTypeByte: return 1;
    case kTypeShort:
    case kTypeUShort: return 2;
    case kTypeDate:
    case kTypeTime:
    case kTypeLong:
    case kTypeULong:
    case kTypeSReal: return 4;
    case kTypeReal: return 8;
    default: return 0;
  }
}

// A field's bytes lie in the record, and its size is what its type and
// element count make it. Groups and types without a known element size are
// held to the record bounds only.
InternalCode CheckField(const FieldDef& f, std::uint16_t record_length) {
  if (static_cast<std::uint32_t>(f.offset) + f.size > record_length) return InternalCode::kDefinitionFieldOutsideRecord;
  if (f.element_count == 0) return InternalCode::kDefinitionFieldSize;
  std::uint32_t element = FixedWidth(f.type);
  if (IsPackedDecimal(f.type)) {
    if (f.decimal_size == 0 || f.decimal_size > kMaxDecimalSize || f.places > 2 * f.decimal_size - 1)
      return InternalCode::kDefinitionElementSize;
    element = f.decimal_size;
  } else if (IsStringType(f.type)) {
    if (f.element_size == 0 && f.type != kTypeString) return InternalCode::kDefinitionElementSize;
    element = f.element_size;
  } else if (element == 0) {
    return InternalCode::kOk;
  }
  if (static_cast<std::uint32_t>(f.element_count) * element != f.size) return InternalCode::kDefinitionFieldSize;
  return InternalCode::kOk;
}

// The walk itself. `def` is the source (write), the target (read) or the
// declaration (verify, left unchanged).
InternalCode Walk(Walker& w, TableDefinition& def, bool decimal_check) {
  const bool reading = w.mode() == Mode::kRead;
  const bool verifying = w.mode() == Mode::kVerify;

  // Version: written from the memos; read mode takes it as stored; verify
  // mode accepts every version up to the newest this engine knows.
  const std::uint16_t version = w.Raw16(def.HasBlob() ? 2 : 1);
  if (w.mode() != Mode::kVerify) def.version = version;
  if (verifying && version > kMaxDefinitionVersion) {
    w.Fail(DefinitionItem::kFile, 101, "VERSION", 0,
           "You are attempting to open a newer Ravelock file format than the driver supports");
    return InternalCode::kOk;
  }
  // Record length: a difference is reported only when everything else matched.
  const std::uint16_t record_length = w.Raw16(def.record_length);
  if (reading) def.record_length = record_length;

  auto fields = static_cast<std::uint16_t>(def.fields.size());
  auto memos = static_cast<std::uint16_t>(def.memos.size());
  auto keys = static_cast<std::uint16_t>(def.keys.size());
  w.U16(fields, {"FIELDS", DefinitionItem::kFile, 0});
  w.U16(memos, {"MEMOS", DefinitionItem::kFile, 0});
  w.U16(keys, {"KEYS", DefinitionItem::kFile, 0});
  if (w.stopped()) return InternalCode::kOk;
  if (reading) {
    if (keys > kMaxKeys) return InternalCode::kDefinitionTooManyKeys;
    if (memos > kMaxMemos) return InternalCode::kDefinitionTooManyMemos;
    // Every item takes at least its fixed bytes and two per string: counts
    // the stored stream cannot hold are damage, not items to make up.
    if (kMinFieldBytes * fields + kMinMemoBytes * memos + kMinKeyBytes * keys > w.Remaining())
      return InternalCode::kDefinitionCountsPastStream;
    def.fields.assign(fields, FieldDef{});
    def.memos.assign(memos, MemoDef{});
    def.keys.assign(keys, KeyDef{});
  }

  for (std::size_t i = 0; i < def.fields.size() && !w.stopped(); ++i) {
    FieldDef& f = def.fields[i];
    const int ordinal = static_cast<int>(i) + 1;
    auto field = [&](const char* word) { return Compare{word, DefinitionItem::kField, ordinal}; };
    w.U8(f.type, field("TYPE"));
    w.U16(f.offset);
    w.Str(f.name);
    w.U16(f.element_count, field("DIM"));
    w.U16(f.size, field("SIZE"));
    w.U16(f.overlay, field("OVER"));
    w.U16(f.ordinal);
    if (IsPackedDecimal(f.type)) {
      w.U8(f.places, decimal_check ? field("PLACES") : Compare{});
      w.U8(f.decimal_size, decimal_check ? field("SIZE") : Compare{});
    } else if (IsStringType(f.type)) {
      w.U16(f.element_size);
      w.Str(f.picture);
    }
  }

  for (std::size_t i = 0; i < def.memos.size() && !w.stopped(); ++i) {
    MemoDef& m = def.memos[i];
    w.Str(m.name);
    w.Str(m.label);
    // A blob's size is not compared: blobs grow without a declared bound.
    Compare size{"SIZE", DefinitionItem::kMemo, static_cast<int>(i) + 1};
    w.U16(m.max_size, verifying && m.IsBlob() ? Compare{} : size);
    w.U16(m.flags);
  }

  for (std::size_t k = 0; k < def.keys.size() && !w.stopped(); ++k) {
    KeyDef& key = def.keys[k];
    const int ordinal = static_cast<int>(k) + 1;
    w.Str(key.name);
    w.Str(key.label);
    w.U8(key.attributes, {"ATTRIBUTE", DefinitionItem::kKey, ordinal, kPrimaryBit});
    auto count = static_cast<std::uint16_t>(key.components.size());
    w.U16(count, {"FIELDS", DefinitionItem::kKey, ordinal});
    if (w.stopped()) break;
    if (reading) {
      if (count > kMaxComponents) return InternalCode::kDefinitionTooManyComponents;
      key.components.assign(count, KeyComponentDef{});
    }
    for (std::size_t c = 0; c < key.components.size() && !w.stopped(); ++c) {
      const int at = 1000 * ordinal + static_cast<int>(c) + 1;
      w.U16(key.components[c].field, {"FIELD", DefinitionItem::kComponent, at});
      w.U16(key.components[c].direction, {"ASCENDING", DefinitionItem::kComponent, at});
    }
  }

  if (verifying && !w.stopped() && record_length != def.record_length)
    w.Fail(DefinitionItem::kFile, 0, "SIZE", 0);
  return InternalCode::kOk;
}

}  // namespace

Bytes WriteDefinition(const TableDefinition& def) {
  Bytes out;
  TableDefinition copy = def;
  DefinitionMismatch unused;
  Walker w(Mode::kWrite, {}, &out, &unused);
  Walk(w, copy, true);
  return out;
}

InternalCode ReadDefinition(ByteView stream, TableDefinition* out) {
  TableDefinition def;
  DefinitionMismatch unused;
  Walker w(Mode::kRead, stream, nullptr, &unused);
  if (InternalCode c = Walk(w, def, true); !Ok(c)) return c;
  if (InternalCode c = CheckDefinition(def); !Ok(c)) return c;
  *out = std::move(def);
  return InternalCode::kOk;
}

InternalCode VerifyDefinition(ByteView stream, const TableDefinition& declared, bool decimal_check,
                              DefinitionMismatch* mismatch) {
  *mismatch = DefinitionMismatch{};
  TableDefinition def = declared;
  Walker w(Mode::kVerify, stream, nullptr, mismatch);
  if (InternalCode c = Walk(w, def, decimal_check); !Ok(c)) return c;
  if (!mismatch->matched()) return InternalCode::kOk;
  // The items verify mode does not compare (offsets, and with the decimal
  // check off the decimals' sizes) are still the stored file's: a stream
  // that matches but is damaged there is damage, not a declaration error.
  TableDefinition stored;
  return ReadDefinition(stream, &stored);
}

InternalCode CheckDefinition(const TableDefinition& def) {
  if (def.keys.size() > kMaxKeys) return InternalCode::kDefinitionTooManyKeys;
  if (def.memos.size() > kMaxMemos) return InternalCode::kDefinitionTooManyMemos;
  if (def.record_length > kMaxRecordLength) return InternalCode::kDefinitionRecordTooLong;
  for (const FieldDef& f : def.fields)
    if (InternalCode c = CheckField(f, def.record_length); !Ok(c)) return c;
  for (const KeyDef& key : def.keys) {
    if (key.components.size() > kMaxComponents) return InternalCode::kDefinitionTooManyComponents;
    std::uint32_t total = 0;
    for (const KeyComponentDef& c : key.components) {
      if (c.field >= def.fields.size()) return InternalCode::kDefinitionBadComponentField;
      const FieldDef& f = def.fields[c.field];
      if (f.element_count > 1 || f.size == 0) return InternalCode::kDefinitionBadComponentSize;
      total += f.size;
    }
    if (total > kMaxKeyValueSize) return InternalCode::kDefinitionKeyTooLong;
  }
  return InternalCode::kOk;
}

std::vector<Bytes> SplitDefinition(ByteView stream) {
  std::vector<Bytes> chunks;
  for (std::size_t at = 0; at < stream.size(); at += kDefinitionChunkSize) {
    std::size_t n = std::min(kDefinitionChunkSize, stream.size() - at);
    chunks.emplace_back(stream.begin() + at, stream.begin() + at + n);
  }
  return chunks;
}

InternalCode DefinitionAssembler::Add(std::uint16_t chunk, ByteView bytes) {
  if (bytes.size() > kDefinitionChunkSize) return InternalCode::kDefinitionChunkTooLong;
  std::size_t at = static_cast<std::size_t>(chunk) * kDefinitionChunkSize;
  if (stream_.size() < at + bytes.size()) stream_.resize(at + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), stream_.begin() + at);
  return InternalCode::kOk;
}

}  // namespace engine::format
