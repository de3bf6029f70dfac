#include "platform/files/postgres_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/format/key_encoding.h"
#include "platform/files/postgres_schema.h"
#include "platform/values/decimal.h"
#include "platform/values/text.h"

namespace platform {
namespace {

namespace ef = engine::format;

constexpr int kFirstBatch = 16;

template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The server type a search value of this field is compared as (strings:
// their key column).
const char* ParameterType(ValueType type) {
  switch (type) {
    case ValueType::kByte:
    case ValueType::kShort: return "smallint";
    case ValueType::kUshort:
    case ValueType::kLong: return "integer";
    case ValueType::kUlong: return "bigint";
    case ValueType::kReal: return "double precision";
    case ValueType::kDecimal: return "numeric";
    case ValueType::kString: return "bytea";
    case ValueType::kNone: break;
  }
  return "text";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

PostgresSource::PostgresSource(std::string name, RecordLayout layout, std::vector<SourceKey> keys,
                               std::shared_ptr<ServerConnection> server, std::string server_table)
    : name_(std::move(name)), layout_(std::move(layout)), keys_(std::move(keys)), buffer_(layout_.RecordSize()),
      server_(std::move(server)), table_(std::move(server_table)) {
  for (const SourceKey& k : keys_) {
    std::vector<std::string> columns;
    for (int field : k.fields) {
      const FieldDef& f = layout_.Field(field);
      columns.push_back(f.type == ValueType::kString
                            ? ServerKeyColumnName(f.name, (k.attributes & kKeyNoCase) != 0)
                            : ServerColumnName(f.name));
    }
    columns.push_back(kServerRecordColumn);
    order_columns_.push_back(std::move(columns));
  }
  order_columns_.push_back({kServerRecordColumn});
  ClearBuffer();
}

const std::vector<std::string>& PostgresSource::OrderColumns(int key) const {
  return order_columns_[ValidKey(key) ? static_cast<size_t>(key) : keys_.size()];
}

int PostgresSource::ServerFailed(int error) {
  error_ = SourceError{error, table_ + " on " + server_->DisplayName(), server_->Error(), false};
  // A lost connection fails every table of the server: told once.
  error_.repeated = !server_->Connected() && !server_->FirstToMeetLoss();
  batch_valid_ = false;
  return error;
}

std::string PostgresSource::SelectList() const {
  std::string list;
  for (int i = 0; i < layout_.FieldCount(); ++i)
    list += (i ? ", " : "") + QuoteIdentifier(ServerColumnName(layout_.Field(i).name));
  return list;
}

SourceError PostgresSource::LastError() const {
  SourceError e = error_;
  e.error = last_error_;
  if (last_error_ == kErrNone || last_error_ == kErrRecordNotAvailable || last_error_ == kErrRecordNotFound)
    e.text.clear();
  return e;
}

int PostgresSource::Open() { return Answer(Connect()); }

int PostgresSource::Connect() {
  if (open_) return kErrNone;
  error_ = SourceError{};
  if (!server_->Connect()) return ServerFailed();
  const ServerResult there = server_->Query(std::string("SELECT to_regclass('") + kServerMetaTable +
                                            "') IS NOT NULL AND to_regclass('" + QuoteIdentifier(table_) +
                                            "') IS NOT NULL");
  if (!there.Ok()) return ServerFailed();
  if (there.Value(0, 0)[0] != 't') {
    error_ = SourceError{0, table_ + " on " + server_->DisplayName(),
                         "no table " + table_ + " on the server (rvk copy puts it there)", false};
    return kErrFileNotFound;
  }
  const ServerResult meta = server_->Query(std::string("SELECT key_collation, oem FROM ") + kServerMetaTable +
                                           " WHERE table_name = '" + table_ + "'");
  if (!meta.Ok()) return ServerFailed();
  // Text form of bytea: "\x" and two hex digits a byte.
  const char* hex = meta.Rows() == 1 ? meta.Value(0, 0) : "";
  std::vector<uint8_t> block;
  for (size_t i = 2; hex[0] == '\\' && hex[i] != 0 && hex[i + 1] != 0; i += 2)
    block.push_back(static_cast<uint8_t>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
  if (block.size() < ef::CollationBlock::kSize) {
    error_ = SourceError{0, table_ + " on " + server_->DisplayName(),
                         "the server holds no collation for table " + table_ + " (copy it again with rvk copy)", false};
    return kErrInvalidDataFile;
  }
  collation_ = ef::CollationBlock(ef::ByteView(block.data(), block.size()));
  oem_ = meta.Value(0, 1)[0] == 't';
  // Every declared column must be there: asked once, with no rows.
  std::string probe = "SELECT " + SelectList();
  for (size_t k = 0; k < order_columns_.size(); ++k)
    for (const std::string& c : order_columns_[k]) probe += ", " + QuoteIdentifier(c);
  if (!server_->Query(probe + " FROM " + QuoteIdentifier(table_) + " LIMIT 0").Ok())
    return ServerFailed(kErrInvalidRecordDeclaration);
  open_ = true;
  key_ = kRecordOrder;
  bound_.clear();
  cursor_ = Cursor::kBefore;
  batch_valid_ = false;
  return kErrNone;
}

int PostgresSource::FindKey(std::string_view name) const {
  std::string_view wanted = Clip(name);
  while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
  for (size_t i = 0; i < keys_.size(); ++i)
    if (EqualNoCase(keys_[i].name, wanted)) return static_cast<int>(i);
  return -1;
}

int PostgresSource::KeyComponentCount(int key) const {
  return ValidKey(key) ? static_cast<int>(keys_[static_cast<size_t>(key)].fields.size()) : 0;
}

int PostgresSource::KeyComponentField(int key, int component) const {
  if (component < 0 || component >= KeyComponentCount(key)) return -1;
  return keys_[static_cast<size_t>(key)].fields[static_cast<size_t>(component)];
}

bool PostgresSource::SameComponent(int key, int component, const VarRef& a, const VarRef& b) const {
  if (ValidKey(key) && (keys_[static_cast<size_t>(key)].attributes & kKeyNoCase) != 0 &&
      a.type == ValueType::kString && b.type == ValueType::kString) {
    const std::string ta = a.GetText(), tb = b.GetText();
    return EqualNoCase(Clip(ta), Clip(tb));
  }
  return RecordSource::SameComponent(key, component, a, b);
}

std::string PostgresSource::OptionalFilter(int key) const {
  if (!ValidKey(key) || (keys_[static_cast<size_t>(key)].attributes & kKeyOpt) == 0) return "";
  // The copy's partial index has the same condition: a row whose
  // components are all blank or zero has no entry in an optional key.
  std::string filter;
  for (int field : keys_[static_cast<size_t>(key)].fields) {
    const FieldDef& f = layout_.Field(field);
    filter += (filter.empty() ? "(" : " OR ") + QuoteIdentifier(ServerColumnName(f.name)) +
              (f.type == ValueType::kString ? " <> ''" : " <> 0");
  }
  return filter.empty() ? "" : filter + ")";
}

std::string PostgresSource::SearchValue(int key, int c, const uint8_t* record) const {
  const SourceKey& k = keys_[static_cast<size_t>(key)];
  const FieldDef& f = layout_.Field(k.fields[static_cast<size_t>(c)]);
  const uint8_t* p = record + f.offset;
  switch (f.type) {
    case ValueType::kByte: return std::to_string(p[0]);
    case ValueType::kShort: return std::to_string(Load<int16_t>(p));
    case ValueType::kUshort: return std::to_string(Load<uint16_t>(p));
    case ValueType::kLong: return std::to_string(Load<int32_t>(p));
    case ValueType::kUlong: return std::to_string(Load<uint32_t>(p));
    case ValueType::kReal: {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", Load<double>(p));
      return text;
    }
    case ValueType::kDecimal: {
      std::string text;
      return DecimalToText(p, f.digits, f.places, text) ? text : "0";
    }
    case ValueType::kString: {
      // Encoded as the copy encoded the stored values: the engine's own
      // key encoding with the table's collation.
      const ef::KeyComponentSpec spec{ef::kTypeString, 0, f.size, false};
      std::vector<uint8_t> encoded(f.size);
      ef::EncodeComponent(spec, p, (k.attributes & kKeyNoCase) != 0, collation_, oem_, encoded.data());
      static const char* hex = "0123456789abcdef";
      std::string text = "\\x";
      for (uint8_t b : encoded) {
        text.push_back(hex[b >> 4]);
        text.push_back(hex[b & 15]);
      }
      return text;
    }
    case ValueType::kNone: break;
  }
  return "";
}

int PostgresSource::Position(int key, int fixed, bool highest) {
  if (key == kRecordOrder) {
    if (fixed != 0) return kErrInvalidIndexString;
  } else if (!ValidKey(key)) {
    return kErrInvalidIndexString;
  }
  if (!open_) return kErrFileNotOpen;
  key_ = key;
  bound_.clear();
  if (fixed > 0) {
    std::vector<uint8_t> record = buffer_;
    for (int c = fixed; c < KeyComponentCount(key); ++c) {
      const FieldDef& f = layout_.Field(KeyComponentField(key, c));
      SetExtreme(f, record.data() + f.offset, highest);
    }
    for (int c = 0; c < KeyComponentCount(key); ++c) bound_.push_back(SearchValue(key, c, record.data()));
  }
  cursor_ = Cursor::kBefore;
  exhausted_ = false;
  batch_valid_ = false;
  batch_rows_ = std::min(kFirstBatch, batch_limit_);
  return kErrNone;
}

int PostgresSource::SetPrefix(int key, int fixed) { return Answer(Position(key, fixed, false)); }
int PostgresSource::SetPrefixEnd(int key, int fixed) { return Answer(Position(key, fixed, true)); }

bool PostgresSource::DecodeRow(const ServerResult& r, int row, int order_from, int order_count, Row* out) {
  out->image.assign(layout_.RecordSize(), 0);
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    const FieldDef& f = layout_.Field(i);
    uint8_t* p = out->image.data() + f.offset;
    const char* text = r.Value(row, i);
    switch (f.type) {
      case ValueType::kByte: *p = static_cast<uint8_t>(std::strtol(text, nullptr, 10)); break;
      case ValueType::kShort: Store<int16_t>(p, static_cast<int16_t>(std::strtol(text, nullptr, 10))); break;
      case ValueType::kUshort: Store<uint16_t>(p, static_cast<uint16_t>(std::strtol(text, nullptr, 10))); break;
      case ValueType::kLong: Store<int32_t>(p, static_cast<int32_t>(std::strtoll(text, nullptr, 10))); break;
      case ValueType::kUlong: Store<uint32_t>(p, static_cast<uint32_t>(std::strtoll(text, nullptr, 10))); break;
      case ValueType::kReal: Store<double>(p, std::strtod(text, nullptr)); break;
      case ValueType::kDecimal:
        if (DecimalFromText(text, p, f.digits, f.places) != kStoreOk) {
          error_ = SourceError{0, table_ + " on " + server_->DisplayName(),
                               "column " + ServerColumnName(f.name) + " holds " + text + ", which " + f.name +
                                   " cannot hold",
                               false};
          return false;
        }
        break;
      case ValueType::kString: {
        // Stored without its padding; the layout pads with blanks.
        const size_t n = std::min<size_t>(static_cast<size_t>(r.Length(row, i)), f.size);
        std::memcpy(p, text, n);
        std::memset(p + n, ' ', f.size - n);
        break;
      }
      case ValueType::kNone: break;
    }
  }
  out->order.clear();
  for (int c = 0; c < order_count; ++c) out->order.emplace_back(r.Value(row, order_from + c));
  return true;
}

int PostgresSource::Fetch(bool forward) {
  batch_.clear();
  next_ = 0;
  batch_forward_ = forward;
  batch_valid_ = true;
  complete_ = true;
  const std::vector<std::string>& columns = OrderColumns(key_);
  const size_t m = bound_.size();
  // Statement names are per connection, which the six tables share.
  const std::string name = table_ + "_r" + std::to_string(key_ + 1) + "_" + std::to_string(m) + (forward ? "n" : "p") +
                           std::to_string(static_cast<int>(cursor_));
  std::string where;
  if (m > 0) {
    std::string lhs, rhs;
    for (size_t c = 0; c < m; ++c) {
      const bool is_recno = c + 1 == columns.size();
      const ValueType type =
          is_recno ? ValueType::kNone : layout_.Field(keys_[static_cast<size_t>(key_)].fields[c]).type;
      lhs += (c ? ", " : "") + QuoteIdentifier(columns[c]);
      rhs += (c ? ", $" : "$") + std::to_string(c + 1) + "::" + (is_recno ? "bigint" : ParameterType(type));
    }
    const char* op = forward && cursor_ == Cursor::kBefore ? ">=" : forward ? ">" : "<";
    where = m == 1 ? lhs + " " + op + " " + rhs : "(" + lhs + ") " + op + " (" + rhs + ")";
  }
  const std::string filter = OptionalFilter(key_);
  if (!filter.empty()) where = where.empty() ? filter : where + " AND " + filter;
  std::string order;
  for (size_t c = 0; c < columns.size(); ++c)
    order += (c ? ", " : "") + QuoteIdentifier(columns[c]) + (forward ? "" : " DESC");
  std::string order_list;
  for (const std::string& c : columns) order_list += ", " + QuoteIdentifier(c);
  const std::string sql = "SELECT " + SelectList() + order_list + " FROM " + QuoteIdentifier(table_) +
                          (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + order + " LIMIT $" +
                          std::to_string(m + 1) + "::integer";
  std::vector<std::string> params = bound_;
  const int rows = std::max(1, batch_rows_);
  params.push_back(std::to_string(rows));
  batch_rows_ = std::min(rows * 2, batch_limit_);
  ++queries_;
  const ServerResult r = server_->Prepared(name, sql, params);
  if (!r.Ok()) return ServerFailed();
  batch_.resize(static_cast<size_t>(r.Rows()));
  for (int i = 0; i < r.Rows(); ++i) {
    if (!DecodeRow(r, i, layout_.FieldCount(), static_cast<int>(columns.size()), &batch_[static_cast<size_t>(i)])) {
      batch_valid_ = false;
      return kErrFileSystemError;
    }
  }
  complete_ = r.Rows() < rows;
  return kErrNone;
}

int PostgresSource::Read(bool forward) {
  if (!open_) return kErrFileNotOpen;
  if (exhausted_) return kErrRecordNotAvailable;
  if (!batch_valid_ || batch_forward_ != forward || (next_ >= batch_.size() && !complete_)) {
    if (const int e = Fetch(forward)) return e;
  }
  if (next_ >= batch_.size()) {
    exhausted_ = true;
    return kErrRecordNotAvailable;
  }
  Row& row = batch_[next_++];
  std::copy(row.image.begin(), row.image.end(), buffer_.begin());
  bound_ = row.order;
  cursor_ = Cursor::kOn;
  return kErrNone;
}

int PostgresSource::Next() { return Answer(Read(true)); }
int PostgresSource::Previous() { return Answer(Read(false)); }
int PostgresSource::Get(int key) { return Answer(Lookup(key)); }

int PostgresSource::Lookup(int key) {
  if (!ValidKey(key)) return kErrInvalidIndexString;
  if (!open_) return kErrFileNotOpen;
  batch_valid_ = false;
  const std::vector<std::string>& columns = OrderColumns(key);
  std::vector<std::string> params;
  std::string where;
  for (int c = 0; c < KeyComponentCount(key); ++c) {
    params.push_back(SearchValue(key, c, buffer_.data()));
    where += (c ? " AND " : "") + QuoteIdentifier(columns[static_cast<size_t>(c)]) + " = $" + std::to_string(c + 1) +
             "::" + ParameterType(layout_.Field(KeyComponentField(key, c)).type);
  }
  const std::string filter = OptionalFilter(key);
  if (!filter.empty()) where += " AND " + filter;
  std::string order;
  for (size_t c = 0; c < columns.size(); ++c) order += (c ? ", " : "") + QuoteIdentifier(columns[c]);
  // The first of equal rows, as the file's key gives it.
  const std::string sql = "SELECT " + SelectList() + " FROM " + QuoteIdentifier(table_) + " WHERE " + where +
                          " ORDER BY " + order + " LIMIT 1";
  ++queries_;
  const ServerResult r = server_->Prepared(table_ + "_g" + std::to_string(key + 1), sql, params);
  if (!r.Ok()) return ServerFailed();
  if (r.Rows() == 0) return kErrRecordNotFound;
  Row row;
  if (!DecodeRow(r, 0, 0, 0, &row)) return kErrFileSystemError;
  std::copy(row.image.begin(), row.image.end(), buffer_.begin());
  return kErrNone;
}

}  // namespace platform
