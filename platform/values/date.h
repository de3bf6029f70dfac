#pragma once

#include <cstdint>

namespace platform {

// Dates are day numbers stored in LONG variables. Day 1 is 1 January 1801
// (so 2 is 2 January 1801, 73415 is 1 January 2002); 0 means "no date".
// Valid day numbers run from 1 (1801-01-01) to kMaxDayNumber (9999-12-31).

constexpr int32_t kMaxDayNumber = 2994623;

// Day number of a calendar date; 0 when the date is not valid or out of
// range (month 1-12, day within the month, year 1801-9999).
int32_t DateFromYmd(int year, int month, int day);

// Calendar date of a day number; false (outputs untouched) when the day
// number is not in 1..kMaxDayNumber.
bool DateToYmd(int32_t day_number, int& year, int& month, int& day);

// Today's date from the system clock, in local time.
int32_t TodayDayNumber();

}  // namespace platform
