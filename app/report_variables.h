// The variables of the order report procedure: all 0 when it starts; totals
// write them, the bands print them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/values/var_ref.h"

namespace app {

// Money variables are packed decimals of 15 digits with 2 places. Seven
// digits, the width of the stored prices and totals, cannot hold a sum over
// many records: a grand total past 99,999.99 would print clamped, a plainly
// wrong figure. With 15 digits the sums stay exact, and a value wider than
// its picture prints as "#" fill, never as a wrong number.
inline constexpr int kMoneyDigits = 15;
inline constexpr int kMoneyPlaces = 2;
inline constexpr int kMoneyBytes = kMoneyDigits / 2 + 1;

struct ReportVariables {
  uint16_t ITEMCOUNT = 0;
  uint8_t ITEMSUM[kMoneyBytes] = {};
  uint8_t EXTENDEDPRICE[kMoneyBytes] = {};
  uint8_t LARGESTLINEITEM[kMoneyBytes] = {};
  uint8_t AVERAGEITEM[kMoneyBytes] = {};
  int32_t ORDERCOUNT = 0;
  uint8_t ORDERVOLUME[kMoneyBytes] = {};
  double ITEMSPERORDER = 0;
  uint8_t LARGESTCUSTOMERLINEITEM[kMoneyBytes] = {};
  uint8_t AVGORDERAMT[kMoneyBytes] = {};
  uint32_t TOTALCUSTOMERITEMS = 0;
  uint8_t AVGITEMAMT[kMoneyBytes] = {};
  int32_t CUSTOMERCOUNT = 0;
  uint32_t TOTALCOUNTORDERINGCUSTOMERS = 0;
  uint32_t OVERALLITEMCOUNT = 0;
  uint8_t LARGESTOVERALLITEM[kMoneyBytes] = {};
  uint32_t OVERALLORDERCOUNT = 0;
  uint8_t OVERALLORDERTOTAL[kMoneyBytes] = {};
  double AVGORDERSPERCUSTOMER = 0;
  uint8_t OVERALLAVGITEMAMOUNT[kMoneyBytes] = {};
  uint8_t OVERALLAVGORDERAMT[kMoneyBytes] = {};
  double OVERALLITEMSPERORDER = 0;
  // The page-number cell of the report: bound, never set.
  int32_t PAGENUMBER = 0;

  void Clear() { *this = ReportVariables{}; }

  // A variable by its name (as the report declares it); unbound when there
  // is none.
  platform::VarRef Var(const std::string& name);
  // The names of every variable, in declaration order.
  static const std::vector<std::string>& Names();
};

// dst = dividend / divisor in dst's type; a zero divisor gives 0. A packed
// decimal target gets the quotient rounded to its places, half away from
// zero, computed exactly from the dividend's digits.
void StoreQuotient(const platform::VarRef& dst, const platform::VarRef& dividend, const platform::VarRef& divisor);

}  // namespace app
