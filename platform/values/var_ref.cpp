/*
 * Converts, stores, loads and compares values through VarRef, a typed view of bytes it does not
 * own. Stores pass through a few helpers: StoreInteger clamps integers, StorePlain dispatches text
 * already parsed to plain decimal form, and CopyExact copies between exact types as scaled
 * integers before any text or double route is tried. Reads go the other way through GetReal and
 * GetText. CompareValues and CopyValueConverted use those reads when no exact or byte-for-byte
 * route applies. Numbers are read and written with memcpy in host byte order, so addresses need no
 * alignment.
 */
#include "platform/values/var_ref.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/values/decimal.h"
#include "platform/values/decimal_text.h"
#include "platform/values/text.h"

namespace platform {
namespace {

// Reads a T from bytes at any alignment; memcpy avoids dereferencing a cast pointer.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Save(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

struct IntRange {
  long long low;
  long long high;
};

// Inclusive bounds of each integer type, held in long long so the unsigned 32-bit maximum fits.
// Non-integer types get {0, 0}; within this file, callers reach RangeOf only for integer types.
IntRange RangeOf(ValueType type) {
  switch (type) {
    case ValueType::kByte: return {0, 255};
    case ValueType::kShort: return {-32768, 32767};
    case ValueType::kUshort: return {0, 65535};
    case ValueType::kLong: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case ValueType::kUlong: return {0, std::numeric_limits<uint32_t>::max()};
    default: return {0, 0};
  }
}

// Writes v at the variable's width. The casts truncate, so callers either clamp first or pass a
// range bound. Non-integer types are left untouched.
void SaveInteger(const VarRef& ref, long long v) {
  switch (ref.type) {
    case ValueType::kByte: Save<uint8_t>(ref.address, static_cast<uint8_t>(v)); break;
    case ValueType::kShort: Save<int16_t>(ref.address, static_cast<int16_t>(v)); break;
    case ValueType::kUshort: Save<uint16_t>(ref.address, static_cast<uint16_t>(v)); break;
    case ValueType::kLong: Save<int32_t>(ref.address, static_cast<int32_t>(v)); break;
    case ValueType::kUlong: Save<uint32_t>(ref.address, static_cast<uint32_t>(v)); break;
    default: break;
  }
}

bool IsIntegerType(ValueType type) {
  return type == ValueType::kByte || type == ValueType::kShort || type == ValueType::kUshort ||
         type == ValueType::kLong || type == ValueType::kUlong;
}

// A whole number into an integer variable, clamped to the type's range.
StoreResult StoreInteger(const VarRef& ref, long long v) {
  // Example: 300 into a kByte is above 255, so 255 is written and kStoreClamped returned; -1 into
  // a kUlong writes 0.
  const IntRange range = RangeOf(ref.type);
  if (v < range.low) {
    SaveInteger(ref, range.low);
    return kStoreClamped;
  }
  if (v > range.high) {
    SaveInteger(ref, range.high);
    return kStoreClamped;
  }
  SaveInteger(ref, v);
  return kStoreOk;
}

// Stores a plain decimal text into an integer variable: rounded half away
// from zero, clamped to the type's range.
StoreResult StoreIntegerText(const VarRef& ref, const std::string& plain) {
  // Rounding happens before the range check, so 255.4 fits a kByte while 255.5 rounds to 256 and
  // clamps to 255.
  std::string rounded = RoundDecimalText(plain, 0);
  bool negative = !rounded.empty() && rounded[0] == '-';
  IntRange range = RangeOf(ref.type);
  // More than 18 integer digits may not fit a long long for strtoll, so such values clamp straight
  // to the bound on their sign's side. Up to 18 digits always fit and go through StoreInteger's
  // ordinary range check.
  if (IntegerDigits(rounded) > 18) {
    SaveInteger(ref, negative ? range.low : range.high);
    return kStoreClamped;
  }
  return StoreInteger(ref, std::strtoll(rounded.c_str(), nullptr, 10));
}

// The value of an integer variable.
long long LoadInteger(const VarRef& ref) {
  // Each case widens to long long, which holds every value of the five types, including the
  // unsigned 32-bit maximum.
  switch (ref.type) {
    case ValueType::kByte: return Load<uint8_t>(ref.address);
    case ValueType::kShort: return Load<int16_t>(ref.address);
    case ValueType::kUshort: return Load<uint16_t>(ref.address);
    case ValueType::kLong: return Load<int32_t>(ref.address);
    case ValueType::kUlong: return Load<uint32_t>(ref.address);
    default: return 0;
  }
}

// Copies between numbers of exact types (integers and packed decimals) on
// scaled integers, storing what the exact text would store. False when it
// cannot (an invalid or very wide decimal): the caller goes by text.
bool CopyExact(const VarRef& dst, const VarRef& src, StoreResult* result) {
  // The source becomes a count of units of its last place. A DECIMAL(5,2) holding 123.45 gives
  // units 12345 and places 2; an integer gives its own value with places 0.
  long long units = 0;
  int places = 0;
  if (src.type == ValueType::kDecimal) {
    if (!DecimalToUnits(src.address, src.digits, src.places, &units)) return false;
    places = src.places;
  } else if (IsIntegerType(src.type)) {
    units = LoadInteger(src);
  } else {
    return false;
  }
  // Rescaling and rounding into the destination decimal are left to DecimalFromUnits, whose result
  // is passed back as is.
  if (dst.type == ValueType::kDecimal) {
    *result = DecimalFromUnits(units, places, dst.address, dst.digits, dst.places);
    return true;
  }
  if (IsIntegerType(dst.type)) {
    // The divisor is 10 to the power places; capping places at 18 keeps it at or below 10^18, so
    // the loop cannot overflow.
    if (places > 18) return false;
    unsigned long long p = 1;
    for (int i = 0; i < places; ++i) p *= 10;
    const bool negative = units < 0;
    // The magnitude is taken in unsigned arithmetic so that the most negative long long negates
    // without overflow.
    const unsigned long long m =
        negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
    unsigned long long whole = m / p;
    const unsigned long long rest = m % p;
    // Rounds half away from zero on the magnitude; rest >= p - rest means 2*rest >= p without
    // overflowing. Units 150 with places 2: whole 1, rest 50, and 50 >= 50 gives 2. Units 125:
    // rest 25 < 75 stays 1. Units -150 gives -2.
    if (rest >= p - rest && rest != 0) ++whole;  // half away from zero
    // A magnitude above the long long maximum cannot be negated as a long long, so the copy is
    // left to the text route.
    if (whole > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
    const long long v = static_cast<long long>(whole);
    *result = StoreInteger(dst, negative ? -v : v);
    return true;
  }
  // An exact value goes into a real through UnitsToDouble; if that fails, the caller also takes
  // the text route.
  if (dst.type == ValueType::kReal) {
    double d = 0;
    if (!UnitsToDouble(units, places, &d)) return false;
    Save<double>(dst.address, d);
    *result = kStoreOk;
    return true;
  }
  return false;
}

// Dispatches an already parsed plain decimal text by the variable's type. Integers round and
// clamp, decimals parse exactly, reals go through strtod, and strings receive the text itself. An
// unbound variable is not written and gets kStoreInvalid.
StoreResult StorePlain(const VarRef& ref, const std::string& plain) {
  if (IsIntegerType(ref.type)) return StoreIntegerText(ref, plain);
  if (ref.type == ValueType::kDecimal) return DecimalFromText(plain, ref.address, ref.digits, ref.places);
  if (ref.type == ValueType::kReal) {
    Save<double>(ref.address, std::strtod(plain.c_str(), nullptr));
    return kStoreOk;
  }
  if (ref.type == ValueType::kString) {
    CopyPadded(plain, reinterpret_cast<char*>(ref.address), ref.size);
    return kStoreOk;
  }
  return kStoreInvalid;
}

// Views a string variable's bytes in full, padding included; no terminator is read or needed.
std::string_view StringView(const VarRef& ref) {
  return std::string_view(reinterpret_cast<const char*>(ref.address), ref.size);
}

}  // namespace

VarRef VarRef::Byte(uint8_t* v) { return At(ValueType::kByte, v, 1); }
VarRef VarRef::Short(int16_t* v) { return At(ValueType::kShort, reinterpret_cast<uint8_t*>(v), 2); }
VarRef VarRef::Ushort(uint16_t* v) { return At(ValueType::kUshort, reinterpret_cast<uint8_t*>(v), 2); }
VarRef VarRef::Long(int32_t* v) { return At(ValueType::kLong, reinterpret_cast<uint8_t*>(v), 4); }
VarRef VarRef::Ulong(uint32_t* v) { return At(ValueType::kUlong, reinterpret_cast<uint8_t*>(v), 4); }
VarRef VarRef::Real(double* v) { return At(ValueType::kReal, reinterpret_cast<uint8_t*>(v), 8); }
VarRef VarRef::String(char* v, uint32_t size) {
  return At(ValueType::kString, reinterpret_cast<uint8_t*>(v), size);
}
VarRef VarRef::Decimal(uint8_t* v, int digits, int places) {
  return At(ValueType::kDecimal, v, DecimalSize(digits), digits, places);
}

// Numeric types ignore the size argument and take their fixed width, so a wrong size from a caller
// has no effect on them. A decimal's size always comes from DecimalSize(digits). Only strings and
// kNone use the given size. Digits and places are kept in one byte each.
VarRef VarRef::At(ValueType type, uint8_t* address, uint32_t size, int digits, int places) {
  VarRef r;
  r.type = type;
  r.address = address;
  switch (type) {
    case ValueType::kByte: r.size = 1; break;
    case ValueType::kShort:
    case ValueType::kUshort: r.size = 2; break;
    case ValueType::kLong:
    case ValueType::kUlong: r.size = 4; break;
    case ValueType::kReal: r.size = 8; break;
    case ValueType::kDecimal:
      r.digits = static_cast<uint8_t>(digits);
      r.places = static_cast<uint8_t>(places);
      r.size = DecimalSize(digits);
      break;
    default: r.size = size; break;
  }
  return r;
}

double VarRef::GetReal() const {
  // An unbound reference reads 0. Integers convert exactly, since every value of 32 bits or fewer
  // is a double.
  if (!IsBound()) return 0.0;
  switch (type) {
    case ValueType::kByte: return Load<uint8_t>(address);
    case ValueType::kShort: return Load<int16_t>(address);
    case ValueType::kUshort: return Load<uint16_t>(address);
    case ValueType::kLong: return Load<int32_t>(address);
    case ValueType::kUlong: return Load<uint32_t>(address);
    case ValueType::kReal: return Load<double>(address);
    case ValueType::kDecimal: return DecimalToDouble(address, digits, places);
    case ValueType::kString: {
      std::string plain;
      // A string is parsed with ParseDecimalText before strtod; text it rejects reads 0.
      if (!ParseDecimalText(StringView(*this), plain)) return 0.0;
      return std::strtod(plain.c_str(), nullptr);
    }
    case ValueType::kNone: break;
  }
  return 0.0;
}

StoreResult VarRef::SetReal(double value) const {
  // An unbound reference writes nothing and reports kStoreInvalid. Reals take the double
  // unchanged, and decimals leave all rounding and range handling to DecimalFromDouble.
  if (!IsBound()) return kStoreInvalid;
  if (type == ValueType::kReal) {
    Save<double>(address, value);
    return kStoreOk;
  }
  if (type == ValueType::kDecimal) return DecimalFromDouble(value, address, digits, places);
  // NaN has no digits to store, so the variable is cleared: 0 for integers, blanks for strings.
  if (std::isnan(value)) {
    Clear();
    return kStoreInvalid;
  }
  // Infinity clamps an integer to the bound on its sign's side; for example, -inf into a kShort
  // writes -32768. A string has no bound and is cleared instead.
  if (std::isinf(value)) {
    if (type == ValueType::kString) {
      Clear();
      return kStoreInvalid;
    }
    IntRange range = RangeOf(type);
    SaveInteger(*this, value < 0 ? range.low : range.high);
    return kStoreClamped;
  }
  // The fast path below covers magnitudes under 1e15, where a whole double converts to long long
  // exactly; 7.0 into a kLong writes 7 with no rounding step.
  long long whole = 0;
  // A whole number (a count, a sum of integers) is its own rounding.
  if (type != ValueType::kString && std::fabs(value) < 1e15 && value == std::trunc(value))
    return StoreInteger(*this, static_cast<long long>(value));
  // A value with a fraction, or at or beyond 1e15, goes to RoundDoubleToUnits at 0 places. When
  // that fails, and for every string, the value goes through its decimal text, where
  // StoreIntegerText clamps numbers wider than 18 digits.
  if (type != ValueType::kString && RoundDoubleToUnits(value, 0, &whole)) return StoreInteger(*this, whole);
  std::string plain;
  DoubleToDecimalText(value, plain);
  return StorePlain(*this, plain);
}

std::string VarRef::GetText() const {
  if (!IsBound()) return std::string();
  switch (type) {
    case ValueType::kString: return std::string(StringView(*this));
    case ValueType::kByte:
    case ValueType::kShort:
    case ValueType::kUshort:
    case ValueType::kLong:
    // Integers are printed through GetReal, which is exact for every 32-bit value, so 65535 in a
    // kUshort reads "65535".
    case ValueType::kUlong: return std::to_string(static_cast<long long>(GetReal()));
    case ValueType::kReal: {
      std::string plain;
      // An unbound reference, or a real that DoubleToDecimalText reports it cannot render, reads
      // as the empty string.
      if (!DoubleToDecimalText(Load<double>(address), plain)) return std::string();
      return plain;
    }
    case ValueType::kDecimal: {
      std::string text;
      // CopyValueConverted takes an empty text from this branch to mean an invalid packed decimal.
      DecimalToText(address, digits, places, text);
      return text;
    }
    case ValueType::kNone: break;
  }
  return std::string();
}

StoreResult VarRef::SetText(std::string_view text) const {
  if (!IsBound()) return kStoreInvalid;
  // Strings store the text as given, without parsing it.
  if (type == ValueType::kString) {
    CopyPadded(text, reinterpret_cast<char*>(address), size);
    return kStoreOk;
  }
  // Text of only blanks and tabs, including the empty text, clears a number and still reports
  // kStoreOk. Text that ParseDecimalText rejects clears it and reports kStoreInvalid. Anything
  // else is stored from its plain form, so "12.5" into a kLong stores 13.
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    Clear();
    return kStoreOk;
  }
  std::string plain;
  if (!ParseDecimalText(text, plain)) {
    Clear();
    return kStoreInvalid;
  }
  return StorePlain(*this, plain);
}

void VarRef::Clear() const {
  if (!IsBound()) return;
  // Integers and decimals are zeroed byte by byte over their whole size; reals are written as 0.0
  // through Save.
  if (type == ValueType::kString) {
    std::memset(address, ' ', size);
  } else if (type == ValueType::kReal) {
    Save<double>(address, 0.0);
  } else {
    std::memset(address, 0, size);
  }
}

void VarRef::UpperCase() const {
  // Only bound strings change, and UpperCaseInPlace works over all size bytes.
  if (IsBound() && type == ValueType::kString) UpperCaseInPlace(reinterpret_cast<char*>(address), size);
}

bool ExactUnits(const VarRef& v, long long* units, int* places) {
  // Only the address is checked here; a kNone reference fails both type tests below and also gives
  // false. *places is set only when true is returned.
  if (v.address == nullptr) return false;
  if (IsIntegerType(v.type)) {
    *units = LoadInteger(v);
    *places = 0;
    return true;
  }
  if (v.type != ValueType::kDecimal || !DecimalToUnits(v.address, v.digits, v.places, units)) return false;
  *places = v.places;
  return true;
}

int CompareValues(const VarRef& a, const VarRef& b) {
  // Numbers compare exactly when both give units of the same places below 2^52. Other numbers
  // compare by their doubles. Two strings compare their stored bytes, and any other mix compares
  // the texts from GetText, so a number against a string compares as text.
  if (a.IsNumeric() && b.IsNumeric()) {
    // Exact values of the same places below 2^52 units: their doubles are
    // the units divided by one power of ten, correctly rounded, which keeps
    // their order, and two of them a unit or more apart cannot round to the
    // same double (its spacing there is below 2^-52 of the value, less than
    // a unit). So the units compare as the doubles do.
    constexpr long long kOrderKept = 1LL << 52;
    long long ua = 0, ub = 0;
    int pa = 0, pb = 0;
    if (ExactUnits(a, &ua, &pa) && ExactUnits(b, &ub, &pb) && pa == pb && ua < kOrderKept && ua > -kOrderKept &&
        ub < kOrderKept && ub > -kOrderKept)
      return ua < ub ? -1 : (ua > ub ? 1 : 0);
    // Numbers with different places or large units compare by their doubles, as GetReal reads
    // them.
    double x = a.GetReal();
    double y = b.GetReal();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.type == ValueType::kString && b.type == ValueType::kString) {
    // Two strings compare their bytes in place, without GetText's copies.
    return CompareClipped(StringView(a), StringView(b));
  }
  return CompareClipped(a.GetText(), b.GetText());
}

StoreResult CopyValueConverted(const VarRef& dst, const VarRef& src) {
  // The routes are tried in order: a byte copy when the bytes match what a store would write, then
  // exact units, then text for decimal sources and for any string, then text into decimals, and
  // doubles last. An unbound destination is left untouched; an unbound source clears the
  // destination to 0 or blanks.
  if (!dst.IsBound()) return kStoreInvalid;
  if (!src.IsBound()) {
    dst.Clear();
    return kStoreInvalid;
  }
  // The same type and shape in separate places: storing the source's value
  // writes the source's bytes (a packed decimal only when it is in the form
  // a store writes), so they are copied as they are.
  if (dst.type == src.type && dst.size == src.size && dst.digits == src.digits && dst.places == src.places &&
      (src.address + src.size <= dst.address || dst.address + dst.size <= src.address) &&
      (src.type != ValueType::kDecimal || DecimalIsCanonical(src.address, src.digits))) {
    std::memcpy(dst.address, src.address, src.size);
    return kStoreOk;
  }
  StoreResult exact = kStoreOk;
  // A CopyExact result, including kStoreClamped from an integer range, is final. False sends the
  // copy on to the text and double routes.
  if (CopyExact(dst, src, &exact)) return exact;
  // A decimal source that CopyExact could not handle is copied through its exact text, so its
  // digits never pass through a double.
  if (src.type == ValueType::kDecimal) {
    std::string text = src.GetText();
    if (text.empty()) {  // invalid packed decimal: never pass its digits on
      dst.Clear();
      return kStoreInvalid;
    }
    return dst.SetText(text);
  }
  if (dst.type == ValueType::kString || src.type == ValueType::kString) {
    if (dst.type == ValueType::kString && src.type == ValueType::kString) {
      const uint8_t* s_begin = src.address;
      const uint8_t* s_end = src.address + src.size;
      // Separate strings copy straight from the source bytes. Overlapping ones first copy the
      // source into a std::string, so it is read in full before any destination byte is written.
      if (s_end <= dst.address || dst.address + dst.size <= s_begin) {
        CopyPadded(StringView(src), reinterpret_cast<char*>(dst.address), dst.size);
        return kStoreOk;
      }
      std::string copy(StringView(src));  // src and dst overlap
      CopyPadded(copy, reinterpret_cast<char*>(dst.address), dst.size);
      return kStoreOk;
    }
    // With one string side, the other side's text is stored or parsed by SetText.
    return dst.SetText(src.GetText());
  }
  // An integer goes into a decimal by text, so no digit passes through a double. A real source
  // goes through SetReal and DecimalFromDouble instead.
  if (dst.type == ValueType::kDecimal && src.type != ValueType::kReal) return dst.SetText(src.GetText());
  return dst.SetReal(src.GetReal());
}

}  // namespace platform
