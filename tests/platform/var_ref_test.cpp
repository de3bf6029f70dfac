/*
 * Tests VarRef, a typed view over caller-owned storage (signed and unsigned integers, doubles,
 * fixed-width blank-padded strings and packed decimals with a digit count and places), together
 * with the free functions CopyValue, CompareValues, Clip and CompareClipped. Each store answers a
 * StoreResult: kStoreOk, kStoreClamped when the value was held to the target's range, or
 * kStoreInvalid when the input could not be read, in which case the targets checked here end up at
 * zero. Several tests are randomized agreement checks with fixed seeds: a direct route (CopyValue,
 * SetReal, comparison on units) must leave the same result and the same bytes as the text route
 * through GetText, SetText or DoubleToDecimalText.
 */
#include "platform/values/var_ref.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/values/decimal.h"
#include "platform/values/decimal_text.h"
#include "platform/values/text.h"

namespace platform {
namespace {

// Rounding is half away from zero, so 2.5 stores 3 and -2.5 stores -3. Out-of-range values are
// held to the nearest bound of the target type (40000 gives 32767 in a short, -1 gives 0 in an
// unsigned long, 1e30 gives 255 in a byte) and report kStoreClamped. NaN is refused with
// kStoreInvalid and leaves the long at 0, not at its earlier 5.
TEST(VarRef, IntegersRoundHalfAwayAndClamp) {
  int16_t s = 0;
  // The reference holds only the address of s, so each store shows up directly in s.
  VarRef ref = VarRef::Short(&s);
  EXPECT_EQ(ref.SetReal(2.5), kStoreOk);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(ref.SetReal(-2.5), kStoreOk);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(ref.SetReal(40000), kStoreClamped);
  EXPECT_EQ(s, 32767);
  uint32_t u = 7;
  EXPECT_EQ(VarRef::Ulong(&u).SetReal(-1), kStoreClamped);
  EXPECT_EQ(u, 0u);
  uint8_t b = 0;
  EXPECT_EQ(VarRef::Byte(&b).SetReal(1e30), kStoreClamped);
  EXPECT_EQ(b, 255);
  int32_t l = 5;
  EXPECT_EQ(VarRef::Long(&l).SetReal(std::nan("")), kStoreInvalid);
  EXPECT_EQ(l, 0);
}

// A 5-byte string target carries no terminator: short text is padded with blanks to the full width
// and long text is cut at 5 bytes, which is why the checks read it back as std::string(s, 5). A
// number stored into it is written as its text ("12.5 "), GetReal parses that text back, and Clear
// fills the whole width with blanks.
TEST(VarRef, StringsArePaddedAndCut) {
  char s[5];
  VarRef ref = VarRef::String(s, 5);
  ref.SetText("ab");
  EXPECT_EQ(std::string(s, 5), "ab   ");
  ref.SetText("abcdefg");
  EXPECT_EQ(std::string(s, 5), "abcde");
  ref.SetReal(12.5);
  EXPECT_EQ(std::string(s, 5), "12.5 ");
  EXPECT_DOUBLE_EQ(ref.GetReal(), 12.5);
  ref.SetText("x");
  ref.UpperCase();
  EXPECT_EQ(std::string(s, 5), "X    ");
  ref.SetText("\xE6r\xF8\xFF");  // Windows-1252 letters fold as the collation folds them
  ref.UpperCase();
  // The four-byte input leaves one blank of padding after it, and UpperCase changes bytes above
  // 0x7F as well as ASCII letters.
  EXPECT_EQ(std::string(s, 5), "\xC6R\xD8\x9F ");
  ref.Clear();
  EXPECT_EQ(std::string(s, 5), "     ");
}

// Decimal(d, 7, 2) is a packed field of 7 digits with 2 places in the bytes of d. SetText ignores
// surrounding blanks, and GetText writes both places, so 12.5 reads back as 12.50. Unreadable text
// is refused and zeroes the field, while blank-only text stored into a long is accepted as 0.
TEST(VarRef, TextOfEachType) {
  uint8_t d[4];
  VarRef dec = VarRef::Decimal(d, 7, 2);
  EXPECT_EQ(dec.SetText(" 12.5 "), kStoreOk);
  EXPECT_EQ(dec.GetText(), "12.50");
  EXPECT_EQ(dec.SetText("abc"), kStoreInvalid);
  EXPECT_EQ(dec.GetText(), "0.00");
  double r = 0.1;
  // GetText of the double 0.1 gives "0.1", not a long expansion of its binary value.
  EXPECT_EQ(VarRef::Real(&r).GetText(), "0.1");
  int32_t l = -42;
  EXPECT_EQ(VarRef::Long(&l).GetText(), "-42");
  EXPECT_EQ(VarRef::Long(&l).SetText("   "), kStoreOk);
  EXPECT_EQ(l, 0);
}

// CompareValues compares numbers by value across types (a long 10 is above a double 9.5) and
// strings after dropping trailing blanks, so "ab" in 6 bytes equals "ab" in 3 bytes while "ab"
// sorts before "abc". A decimal holding 10 must compare above a long 9, where comparing the texts
// "9" and "10.00" would put 9 last.
TEST(VarRef, CompareNumericAndClipped) {
  int32_t a = 10;
  double b = 9.5;
  EXPECT_GT(CompareValues(VarRef::Long(&a), VarRef::Real(&b)), 0);
  char x[6];
  char y[3];
  VarRef sx = VarRef::String(x, 6);
  VarRef sy = VarRef::String(y, 3);
  sx.SetText("ab");
  sy.SetText("ab");
  EXPECT_EQ(CompareValues(sx, sy), 0);  // trailing blanks ignored
  sy.SetText("abc");
  EXPECT_LT(CompareValues(sx, sy), 0);
  // Numeric, not textual: 9 < 10.
  int32_t nine = 9;
  uint8_t d[4];
  VarRef ten = VarRef::Decimal(d, 7, 2);
  ten.SetReal(10);
  EXPECT_LT(CompareValues(VarRef::Long(&nine), ten), 0);
}

// A decimal-to-decimal copy rounds to the target's places half away from zero (123.45 into 5
// digits with 1 place gives 123.5), and a decimal-to-short copy gives 123. A string copy takes the
// source's text, and a string copied into a long is read back through that text. 99999.99 does not
// fit 5 digits with 1 place, so the copy is clamped to 9999.9.
TEST(VarRef, CopyBetweenTypes) {
  uint8_t d7[4];
  uint8_t d5[3];
  VarRef big = VarRef::Decimal(d7, 7, 2);
  VarRef small = VarRef::Decimal(d5, 5, 1);
  big.SetText("123.45");
  EXPECT_EQ(CopyValue(small, big), kStoreOk);
  EXPECT_EQ(small.GetText(), "123.5");
  int16_t q = 0;
  EXPECT_EQ(CopyValue(VarRef::Short(&q), big), kStoreOk);
  EXPECT_EQ(q, 123);
  char s[8];
  VarRef str = VarRef::String(s, 8);
  CopyValue(str, big);
  EXPECT_EQ(std::string(s, 8), "123.45  ");
  int32_t l = 0;
  CopyValue(VarRef::Long(&l), str);
  EXPECT_EQ(l, 123);
  big.SetText("99999.99");
  EXPECT_EQ(CopyValue(small, big), kStoreClamped);
  EXPECT_EQ(small.GetText(), "9999.9");
  // An invalid packed decimal never passes its digits on.
  d7[1] = 0xAB;
  l = 5;
  EXPECT_EQ(CopyValue(VarRef::Long(&l), big), kStoreInvalid);
  EXPECT_EQ(l, 0);
}

// At builds a reference from a type and a raw address; record + 3 is not aligned for a 4-byte
// long, and passing 0 as the size still gives a size of 4 from the type.
TEST(VarRef, FieldAtUnalignedAddress) {
  uint8_t record[16] = {};
  VarRef l = VarRef::At(ValueType::kLong, record + 3, 0);
  l.SetReal(-123456);
  EXPECT_EQ(l.GetReal(), -123456.0);
  EXPECT_EQ(l.size, 4u);
}

// Clipping skips blanks a word at a time: lengths around multiples of eight.
TEST(VarRef, ClipRemovesOnlyTrailingBlanks) {
  // Blank runs of 8 and 255 used to build tails that end on and around 8-byte boundaries.
  const std::string b8(8, ' '), b255(255, ' ');
  // Each pair is an input and its expected Clip result: only blanks at the end go, while leading
  // and inner blanks, a NUL and a tab stay, and an all-blank input clips to empty.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {" ", ""},         {b8, ""},                {b8 + " ", ""},       {b255, ""},
      {"a", "a"},        {"a" + b8, "a"},   {"a" + b255, "a"},        {" a ", " a"},        {"1234567 ", "1234567"},
      {"12345678" + b8, "12345678"},        {"x" + std::string(7, ' ') + "y" + b8, "x       y"},
      {std::string("ab\0", 3) + b8, std::string("ab\0", 3)}, {"tab\t" + b8, "tab\t"}};
  for (const auto& [text, clipped] : cases) EXPECT_EQ(Clip(text), clipped) << '"' << text << '"';
}

// Copies between exact types and stores of doubles into integers go by
// scaled integers; they must store what the exact text stores, result
// included.
TEST(VarRef, ExactCopiesAgreeWithTheirText) {
  // Sixteen zeroed bytes give room for each decimal shape used below.
  struct Slot {
    uint8_t bytes[16];
  };
  Slot a{}, b{}, c{}, d{};
  int16_t s1 = 0, s2 = 0;
  uint8_t u1 = 0, u2 = 0;
  uint32_t ul1 = 0, ul2 = 0;
  int32_t l1 = 0;
  double r1 = 0, r2 = 0;
  // Pairs of targets: one written by CopyValue, one by the text route.
  const std::pair<VarRef, VarRef> targets[] = {
      {VarRef::Decimal(a.bytes, 7, 2), VarRef::Decimal(b.bytes, 7, 2)},
      {VarRef::Decimal(c.bytes, 5, 1), VarRef::Decimal(d.bytes, 5, 1)},
      {VarRef::Short(&s1), VarRef::Short(&s2)},
      {VarRef::Byte(&u1), VarRef::Byte(&u2)},
      {VarRef::Ulong(&ul1), VarRef::Ulong(&ul2)},
      {VarRef::Real(&r1), VarRef::Real(&r2)},
  };
  // Storage for a 15-digit and a 9-digit decimal source; the long l1 is the third source shape.
  uint8_t src15[8] = {}, src9[5] = {};
  const VarRef sources[] = {VarRef::Decimal(src15, 15, 2), VarRef::Decimal(src9, 9, 4), VarRef::Long(&l1)};
  // A fixed seed draws the same values on each run, so a failure repeats.
  std::mt19937_64 rng(11);
  // narrow keeps values near the ranges of the small targets, so both fitting and clamped stores
  // occur; wide goes past 32 bits and past what the small decimals can hold. Even iterations draw
  // from narrow, odd ones from wide.
  std::uniform_int_distribution<long long> wide(-20000000000LL, 20000000000LL);
  std::uniform_int_distribution<long long> narrow(-70000, 70000);
  for (int i = 0; i < 3000; ++i) {
    const long long units = i % 2 == 0 ? narrow(rng) : wide(rng);
    for (const VarRef& src : sources) {
      if (src.type == ValueType::kLong) {
        // A long source takes the units as a whole number, with no places.
        l1 = static_cast<int32_t>(units);
      } else {
        // Writes units into the source's own shape, with src.places as the scale of both the units
        // and the field, so 12345 with 2 places is 123.45. A wide value may be clamped, but it
        // must not be refused.
        ASSERT_NE(DecimalFromUnits(units, src.places, src.address, src.digits, src.places), kStoreInvalid);
      }
      for (const auto& [fast, text] : targets) {
        // Both targets are cleared first so a value left from the last round cannot make the bytes
        // match by chance.
        fast.Clear();
        text.Clear();
        const StoreResult rf = CopyValue(fast, src);
        // The reference route: the source printed as text and parsed by the target.
        const StoreResult rt = text.SetText(src.GetText());
        ASSERT_EQ(rf, rt) << src.GetText() << " into type " << static_cast<int>(fast.type);
        // Comparing the raw bytes as well as the result catches differences in stored form that
        // reading the value back could hide.
        ASSERT_EQ(std::memcmp(fast.address, text.address, fast.size), 0)
            << src.GetText() << " into type " << static_cast<int>(fast.type) << ": " << fast.GetText() << " / "
            << text.GetText();
      }
    }
  }
}

// A copy between decimals of one shape stores what the value's text stores,
// also when the source bytes are not in the form a store writes.
TEST(VarRef, SameShapeDecimalCopiesStoreTheValue) {
  // One copy between two decimals of the same digits and 2 places, with raw source bytes and the
  // expected result.
  struct Case {
    int digits;
    uint8_t bytes[4];
    const char* text;  // what the copy holds afterwards ("" when refused)
    StoreResult result;
  };
  // Some source bytes are in forms no store writes. The expected bytes come from SetText of the
  // given text, so a valid copy must rewrite the value rather than copy the bytes across.
  const Case cases[] = {
      {7, {0x00, 0x12, 0x34, 0x56}, "1234.56", kStoreOk},
      {7, {0xF9, 0x99, 0x99, 0x99}, "-99999.99", kStoreOk},
      {7, {0xD0, 0x00, 0x01, 0x50}, "-1.50", kStoreOk},   // another negative sign nibble
      {7, {0xF0, 0x00, 0x00, 0x00}, "0.00", kStoreOk},    // negative zero
      {7, {0x00, 0x1A, 0x00, 0x00}, "", kStoreInvalid},   // not a digit
      {7, {0x0C, 0x00, 0x00, 0x00}, "", kStoreInvalid},
      {6, {0x00, 0x99, 0x99, 0x99}, "9999.99", kStoreOk},
      {6, {0x01, 0x00, 0x00, 0x00}, "9999.99", kStoreClamped},  // a seventh digit in a 6-digit field
  };
  for (const Case& c : cases) {
    // to starts filled with 0x77 so a copy that writes nothing, or only part of the field, fails
    // the byte check; expected starts zeroed.
    uint8_t from[4], to[4] = {0x77, 0x77, 0x77, 0x77}, expected[4] = {};
    std::memcpy(from, c.bytes, sizeof from);
    const VarRef src = VarRef::Decimal(from, c.digits, 2), dst = VarRef::Decimal(to, c.digits, 2);
    EXPECT_EQ(CopyValue(dst, src), c.result) << c.text;
    const VarRef reference = VarRef::Decimal(expected, c.digits, 2);
    // Refused cases have empty text, so expected stays all zero and the copy must have zeroed the
    // target.
    if (*c.text != 0) reference.SetText(c.text);
    EXPECT_EQ(std::memcmp(to, expected, sizeof to), 0) << c.text << ": " << dst.GetText();
  }
}

// SetReal into each integer type must give the same result and bytes as SetText of the plain
// decimal text DoubleToDecimalText gives for the same double.
TEST(VarRef, StoringDoublesIntoIntegersAgreesWithTheirText) {
  int16_t s1 = 0, s2 = 0;
  uint16_t us1 = 0, us2 = 0;
  int32_t l1 = 0, l2 = 0;
  uint32_t ul1 = 0, ul2 = 0;
  const std::pair<VarRef, VarRef> targets[] = {{VarRef::Short(&s1), VarRef::Short(&s2)},
                                               {VarRef::Ushort(&us1), VarRef::Ushort(&us2)},
                                               {VarRef::Long(&l1), VarRef::Long(&l2)},
                                               {VarRef::Ulong(&ul1), VarRef::Ulong(&ul2)}};
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<long long> whole(-5000000000LL, 5000000000LL);
  std::uniform_int_distribution<int> divisor(1, 9);
  for (int i = 0; i < 5000; ++i) {
    // A third of the bases are whole numbers; the rest are fractions from dividing by 1 to 9, and
    // the range of plus or minus 5e9 passes 2^32 so clamped stores occur too.
    const double base = static_cast<double>(whole(rng)) / (i % 3 == 0 ? 1 : divisor(rng));
    // half lies exactly on a .5 tie. Its two nextafter neighbours sit just either side of it,
    // where rounding must go the other way, -half tests the negative tie, and base * 1e9 goes far
    // out of range.
    const double half = std::floor(base) + 0.5;
    for (double v : {base, half, std::nextafter(half, 1e300), std::nextafter(half, -1e300), -half, base * 1e9}) {
      std::string plain;
      ASSERT_TRUE(DoubleToDecimalText(v, plain));
      for (const auto& [fast, text] : targets) {
        const StoreResult rf = fast.SetReal(v);
        const StoreResult rt = text.SetText(plain);
        ASSERT_EQ(rf, rt) << plain;
        ASSERT_EQ(std::memcmp(fast.address, text.address, fast.size), 0) << plain;
      }
    }
  }
}

// Comparing without clipping first answers as clipping first does: a
// reference over every short text of a small alphabet (blanks, a byte below
// the blank, one above 0x7F) and long blank tails.
TEST(VarRef, CompareClippedAgreesWithClippingFirst) {
  // The reference clips both texts first and then compares them, answering -1, 0 or 1.
  const auto reference = [](std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    const int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  };
  // A byte below the blank checks that "ab" still sorts before "ab \x01", where padding the
  // shorter text with blanks would put it after. The byte above 0x7F checks unsigned ordering.
  const std::string alphabet = {'a', 'b', ' ', '\x01', '\xff'};
  std::vector<std::string> texts = {""};
  // Each pass appends one character to every text of the previous length, with from and to marking
  // that length's slice: 1, 5, 25 and 125 texts, 156 in all.
  for (size_t from = 0, length = 1; length <= 3; ++length) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  // Blank tails of 9, 20, 64, 128 and 130 bytes, bare or followed by a non-blank, push blank
  // skipping past and around multiples of eight.
  for (const std::string& tail : {std::string(20, ' '), std::string(20, ' ') + "b", std::string(9, ' ') + "\x01",
                                 std::string(130, ' '), std::string(64, ' ') + "b", std::string(128, ' ') + "\x01"}) {
    texts.push_back("a" + tail);
    texts.push_back("ab" + tail);
  }
  // Every text is paired with every text, itself included.
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const int c = CompareClipped(a, b);
      ASSERT_EQ(c < 0 ? -1 : (c > 0 ? 1 : 0), reference(a, b)) << '"' << a << "\" vs \"" << b << '"';
    }
  }
}

// Integers and packed decimals of the same places compare on their units;
// every pair must still compare as their doubles do, also where units
// beyond 2^52 round to one double, for negative zero and invalid digits.
TEST(VarRef, ExactNumbersCompareAsTheirDoubles) {
  // Each cell owns the storage its VarRef points into.
  struct Cell {
    uint8_t bytes[16] = {};
    int32_t l = 0;
    VarRef ref;
  };
  // Sized once for 64 cells and never grown, so the addresses held by the refs stay valid; 26
  // cells are used.
  std::vector<Cell> cells(64);
  size_t used = 0;
  // Takes the next cell and stores units with the given scale, so 250 with 2 places is 2.50.
  const auto decimal = [&](long long units, int digits, int places) {
    Cell& c = cells[used++];
    c.ref = VarRef::Decimal(c.bytes, digits, places);
    EXPECT_EQ(DecimalFromUnits(units, places, c.bytes, digits, places), kStoreOk) << units;
  };
  const long long p52 = 1LL << 52, p53 = 1LL << 53;
  // Units around 2^52 and 2^53, and the 17-digit values 10000000000000001 and 10000000000000002,
  // are where neighbouring units can share one double; CompareValues must follow the doubles
  // there, not the units.
  for (long long u : {0LL, 1LL, -1LL, 250LL, p52 - 1, p52, p52 + 1, p53, p53 + 1, p53 + 2, -p53 - 1, -p53 - 2,
                      10000000000000001LL, 10000000000000002LL})
    decimal(u, 17, 2);
  // Whole-number decimals with 0 places to compare against the longs, up to 2147483647.
  for (long long u : {0LL, 3LL, -3LL, 2147483647LL}) decimal(u, 11, 0);
  decimal(p53 + 1, 17, 0);
  {
    // A sign with no digits, which must compare equal to the other zeros.
    Cell& c = cells[used++];  // negative zero
    c.ref = VarRef::Decimal(c.bytes, 7, 2);
    c.bytes[0] = 0xF0;
  }
  {
    // GetReal reads this cell as 0, so CompareValues must treat it as 0 too.
    Cell& c = cells[used++];  // an invalid digit reads 0
    c.ref = VarRef::Decimal(c.bytes, 7, 2);
    c.bytes[2] = 0x5C;
  }
  // The lowest long is spelled -2147483647 - 1 because 2147483648 alone is not an int literal.
  for (int32_t v : {0, 3, -3, 2147483647, -2147483647 - 1}) {
    Cell& c = cells[used++];
    c.l = v;
    c.ref = VarRef::Long(&c.l);
  }
  for (size_t i = 0; i < used; ++i) {
    for (size_t j = 0; j < used; ++j) {
      // The expected order comes from GetReal on both sides.
      const double x = cells[i].ref.GetReal(), y = cells[j].ref.GetReal();
      const int expected = x < y ? -1 : (x > y ? 1 : 0);
      const int c = CompareValues(cells[i].ref, cells[j].ref);
      ASSERT_EQ(c < 0 ? -1 : (c > 0 ? 1 : 0), expected) << i << " vs " << j;
    }
  }
}

// Whole numbers at the edges of the integer shortcut store what their text
// stores.
TEST(VarRef, WholeDoublesIntoIntegersAgreeWithTheirText) {
  // a and c take SetReal, b and d take SetText; their starting values differ, so a target left
  // untouched fails the equality.
  int32_t a = 1, b = 2;
  uint16_t c = 1, d = 2;
  // Signed zero, the 16-bit and 32-bit bounds and just past them, 15-digit whole numbers and 1e300
  // must all clamp and store as their text does.
  for (double v : {-0.0, 0.0, 65535.0, 65536.0, -1.0, 2147483647.0, 2147483648.0, -2147483649.0, 999999999999999.0,
                   1e15, -1e15, 1e300}) {
    std::string plain;
    ASSERT_TRUE(DoubleToDecimalText(v, plain));
    EXPECT_EQ(VarRef::Long(&a).SetReal(v), VarRef::Long(&b).SetText(plain)) << plain;
    EXPECT_EQ(a, b) << plain;
    EXPECT_EQ(VarRef::Ushort(&c).SetReal(v), VarRef::Ushort(&d).SetText(plain)) << plain;
    EXPECT_EQ(c, d) << plain;
  }
}

}  // namespace
}  // namespace platform
