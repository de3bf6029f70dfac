/*
 * Resolves report variable names to typed references into ReportVariables' own fields. Money
 * fields become packed decimals of kMoneyDigits digits and kMoneyPlaces places, counts become
 * integer references and ratios become real references. StoreQuotient divides one referenced value
 * by another into a third. For a decimal target it uses exact integer arithmetic with
 * half-away-from-zero rounding, and otherwise it falls back to double division.
 */
#include "app/report_variables.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/values/decimal.h"

namespace app {

using platform::VarRef;

// Names are compared exactly, case included; an unknown name gives an unbound VarRef. The
// references point into this object, and Clear assigns in place, so references taken before a
// Clear stay valid.
VarRef ReportVariables::Var(const std::string& n) {
  auto dec = [](uint8_t* p) { return VarRef::Decimal(p, kMoneyDigits, kMoneyPlaces); };
  if (n == "ITEMCOUNT") return VarRef::Ushort(&ITEMCOUNT);
  if (n == "ITEMSUM") return dec(ITEMSUM);
  if (n == "EXTENDEDPRICE") return dec(EXTENDEDPRICE);
  if (n == "LARGESTLINEITEM") return dec(LARGESTLINEITEM);
  if (n == "AVERAGEITEM") return dec(AVERAGEITEM);
  if (n == "ORDERCOUNT") return VarRef::Long(&ORDERCOUNT);
  if (n == "ORDERVOLUME") return dec(ORDERVOLUME);
  if (n == "ITEMSPERORDER") return VarRef::Real(&ITEMSPERORDER);
  if (n == "LARGESTCUSTOMERLINEITEM") return dec(LARGESTCUSTOMERLINEITEM);
  if (n == "AVGORDERAMT") return dec(AVGORDERAMT);
  if (n == "TOTALCUSTOMERITEMS") return VarRef::Ulong(&TOTALCUSTOMERITEMS);
  if (n == "AVGITEMAMT") return dec(AVGITEMAMT);
  if (n == "CUSTOMERCOUNT") return VarRef::Long(&CUSTOMERCOUNT);
  if (n == "TOTALCOUNTORDERINGCUSTOMERS") return VarRef::Ulong(&TOTALCOUNTORDERINGCUSTOMERS);
  if (n == "OVERALLITEMCOUNT") return VarRef::Ulong(&OVERALLITEMCOUNT);
  if (n == "LARGESTOVERALLITEM") return dec(LARGESTOVERALLITEM);
  if (n == "OVERALLORDERCOUNT") return VarRef::Ulong(&OVERALLORDERCOUNT);
  if (n == "OVERALLORDERTOTAL") return dec(OVERALLORDERTOTAL);
  if (n == "AVGORDERSPERCUSTOMER") return VarRef::Real(&AVGORDERSPERCUSTOMER);
  if (n == "OVERALLAVGITEMAMOUNT") return dec(OVERALLAVGITEMAMOUNT);
  if (n == "OVERALLAVGORDERAMT") return dec(OVERALLAVGORDERAMT);
  if (n == "OVERALLITEMSPERORDER") return VarRef::Real(&OVERALLITEMSPERORDER);
  if (n == "PAGENUMBER") return VarRef::Long(&PAGENUMBER);
  return VarRef{};
}

// Lists 22 names, from ITEMCOUNT to OVERALLITEMSPERORDER; PAGENUMBER, which Var also resolves, is
// not among them.
const std::vector<std::string>& ReportVariables::Names() {
  static const std::vector<std::string> names{
      "ITEMCOUNT", "ITEMSUM", "EXTENDEDPRICE", "LARGESTLINEITEM", "AVERAGEITEM", "ORDERCOUNT",
      "ORDERVOLUME", "ITEMSPERORDER", "LARGESTCUSTOMERLINEITEM", "AVGORDERAMT", "TOTALCUSTOMERITEMS",
      "AVGITEMAMT", "CUSTOMERCOUNT", "TOTALCOUNTORDERINGCUSTOMERS", "OVERALLITEMCOUNT",
      "LARGESTOVERALLITEM", "OVERALLORDERCOUNT", "OVERALLORDERTOTAL", "AVGORDERSPERCUSTOMER",
      "OVERALLAVGITEMAMOUNT", "OVERALLAVGORDERAMT", "OVERALLITEMSPERORDER"};
  return names;
}

namespace {

// The value as an integer count of units of its last place (exact for
// integers and packed decimals); false when it is not such a value.
bool Scaled(const VarRef& v, int places, long long* out) {
  // The value times 10^places must stay below 9e15 in magnitude, inside the range where a double
  // holds integers exactly; a NaN also fails the test. Example: 12.34 with places 2 gives 1234.
  if (v.type == platform::ValueType::kReal || v.type == platform::ValueType::kString) return false;
  const double scale = std::pow(10.0, places);
  const double x = v.GetReal() * scale;
  if (!(std::fabs(x) < 9e15)) return false;
  *out = std::llround(x);
  return true;
}

}  // namespace

void StoreQuotient(const VarRef& dst, const VarRef& dividend, const VarRef& divisor) {
  const double d = divisor.GetReal();
  if (d == 0) {
    dst.Clear();
    return;
  }
  long long num = 0, den = 0;
  // The divisor is scaled with 0 places, so it is taken as a whole count. Reals, strings and
  // oversized values fall through to the double division at the end.
  if (dst.type == platform::ValueType::kDecimal && Scaled(dividend, dst.places, &num) &&
      Scaled(divisor, 0, &den) && den != 0) {
    // num / den in units of the target's last place, half away from zero.
    const bool negative = (num < 0) != (den < 0);
    const unsigned long long n = static_cast<unsigned long long>(std::llabs(num));
    const unsigned long long m = static_cast<unsigned long long>(std::llabs(den));
    unsigned long long q = n / m;
    // Example: 20.00 / 3 into 2 places gives num 2000, den 3, q 666 and remainder 2. Since 4 >= 3,
    // q becomes 667, which prints as "6.67".
    if ((n % m) * 2 >= m) ++q;
    const long long units = negative ? -static_cast<long long>(q) : static_cast<long long>(q);
    std::string text = std::to_string(std::llabs(units));
    if (dst.places > 0) {
      // Pads so that a digit always stands before the point: units 5 with 2 places becomes "005",
      // then "0.05".
      if (text.size() <= dst.places) text.insert(0, dst.places + 1 - text.size(), '0');
      text.insert(text.size() - dst.places, ".");
    }
    // A zero quotient gets no minus sign.
    if (units < 0) text.insert(0, "-");
    dst.SetText(text);
    return;
  }
  dst.SetReal(dividend.GetReal() / d);
}

}  // namespace app
