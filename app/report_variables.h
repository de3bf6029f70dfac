// The variables of the order report procedure: all 0 when it starts; totals
// write them, the bands print them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/values/var_ref.h"

namespace app {

struct ReportVariables {
  uint16_t ITEMCOUNT = 0;
  uint8_t ITEMSUM[4] = {};
  uint8_t EXTENDEDPRICE[4] = {};
  uint8_t LARGESTLINEITEM[4] = {};
  uint8_t AVERAGEITEM[4] = {};
  int32_t ORDERCOUNT = 0;
  uint8_t ORDERVOLUME[4] = {};
  double ITEMSPERORDER = 0;
  uint8_t LARGESTCUSTOMERLINEITEM[4] = {};
  uint8_t AVGORDERAMT[4] = {};
  uint32_t TOTALCUSTOMERITEMS = 0;
  uint8_t AVGITEMAMT[4] = {};
  int32_t CUSTOMERCOUNT = 0;
  uint32_t TOTALCOUNTORDERINGCUSTOMERS = 0;
  uint32_t OVERALLITEMCOUNT = 0;
  uint8_t LARGESTOVERALLITEM[4] = {};
  uint32_t OVERALLORDERCOUNT = 0;
  uint8_t OVERALLORDERTOTAL[4] = {};
  double AVGORDERSPERCUSTOMER = 0;
  uint8_t OVERALLAVGITEMAMOUNT[4] = {};
  uint8_t OVERALLAVGORDERAMT[4] = {};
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
