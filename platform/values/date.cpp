/*
 * Converts between calendar dates and day numbers by way of a day count from 1970-01-01.
 * DaysFromCivil and CivilFromDays move a date to and from that count, and kEpoch shifts the count
 * so 1801-01-01 becomes day 1. DateFromYmd checks the date before converting, while DateToYmd
 * checks the day number instead.
 */
#include "platform/values/date.h"

#include <ctime>

namespace platform {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (the usual era-based
// conversion; valid far beyond our range).
long DaysFromCivil(long y, long m, long d) {
  // January and February count as months of the previous year, so a leap day falls at the end of
  // that shifted year.
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& year, int& month, int& day) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// One below the count of 1801-01-01: DateFromYmd(1801, 1, 2) gives that count plus 1, minus the
// count plus 1, minus 1, which is 2.
const long kEpoch = DaysFromCivil(1801, 1, 1) - 1;  // day number 0

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

}  // namespace

int32_t DateFromYmd(int year, int month, int day) {
  // The month is checked first, so DaysInMonth indexes kDays only within 0..11.
  if (year < 1801 || year > 9999 || month < 1 || month > 12) return 0;
  if (day < 1 || day > DaysInMonth(year, month)) return 0;
  return static_cast<int32_t>(DaysFromCivil(year, month, day) - kEpoch);
}

bool DateToYmd(int32_t day_number, int& year, int& month, int& day) {
  if (day_number < 1 || day_number > kMaxDayNumber) return false;
  CivilFromDays(day_number + kEpoch, year, month, day);
  return true;
}

int32_t TodayDayNumber() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, and a local year outside 1801..9999 gives 0.
  return DateFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace platform
