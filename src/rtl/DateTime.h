#pragma once

#include <QString>
#include <cstdint>

#include "rtl/Format.h"

class QTimeZone;

namespace qm {

// Days since 1899-12-30 00:00; the fraction is the time of day. Before that day
// the value is negative and the fraction's magnitude is still the time of day,
// so -1.25 is 1899-12-29 06:00. Conversions work in whole milliseconds, rounded
// half to even.
using TDateTime = double;

inline constexpr int64_t MSecsPerDay = 86400000;
inline constexpr int64_t SecsPerDay = 86400;
// Days from 0001-01-01 (day 1) to 1899-12-30.
inline constexpr int64_t DateDelta = 693594;
// 1970-01-01 as a TDateTime.
inline constexpr TDateTime UnixDateDelta = 25569.0;

bool IsLeapYear(uint16_t aYear);
// 0 for a month outside 1..12.
uint16_t DaysInAMonth(uint16_t aYear, uint16_t aMonth);

// Years 1..9999, months 1..12, days of the month; hours 0..23, minutes and
// seconds 0..59, milliseconds 0..999. The Encode forms raise EConvertError
// "Invalid argument to date encode" / "Invalid argument to time encode".
bool TryEncodeDate(uint16_t aYear, uint16_t aMonth, uint16_t aDay, TDateTime& aDate);
bool TryEncodeTime(uint16_t aHour, uint16_t aMin, uint16_t aSec, uint16_t aMSec, TDateTime& aTime);
bool TryEncodeDateTime(uint16_t aYear, uint16_t aMonth, uint16_t aDay, uint16_t aHour,
                       uint16_t aMinute, uint16_t aSecond, uint16_t aMilliSecond,
                       TDateTime& aValue);
TDateTime EncodeDate(uint16_t aYear, uint16_t aMonth, uint16_t aDay);
TDateTime EncodeTime(uint16_t aHour, uint16_t aMin, uint16_t aSec, uint16_t aMSec);
TDateTime EncodeDateTime(uint16_t aYear, uint16_t aMonth, uint16_t aDay, uint16_t aHour,
                         uint16_t aMinute, uint16_t aSecond, uint16_t aMilliSecond);

// A date outside 0001-01-01 .. 9999-12-31 decodes as year, month and day 0.
// Non-finite values
// and values beyond the range of 64-bit milliseconds raise EInvalidOp.
void DecodeDate(TDateTime aDate, uint16_t& aYear, uint16_t& aMonth, uint16_t& aDay);
void DecodeTime(TDateTime aTime, uint16_t& aHour, uint16_t& aMin, uint16_t& aSec, uint16_t& aMSec);
void DecodeDateTime(TDateTime aValue, uint16_t& aYear, uint16_t& aMonth, uint16_t& aDay,
                    uint16_t& aHour, uint16_t& aMinute, uint16_t& aSecond, uint16_t& aMilliSecond);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime aDate);
// ISO numbering: 1 = Monday .. 7 = Sunday.
int DayOfTheWeek(TDateTime aDate);
// The date alone, and the time of day alone (always >= 0).
TDateTime DateOf(TDateTime aValue);
TDateTime TimeOf(TDateTime aValue);

// Milliseconds on a continuous time line (0 = 1899-12-30 00:00) and back; the
// arithmetic below goes through it, so it stays right across 1899-12-30.
int64_t DateTimeToMilliseconds(TDateTime aValue);
TDateTime MillisecondsToDateTime(int64_t aMilliseconds);

TDateTime IncMilliSecond(TDateTime aValue, int64_t aNumberOfMilliSeconds = 1);
TDateTime IncSecond(TDateTime aValue, int64_t aNumberOfSeconds = 1);
TDateTime IncMinute(TDateTime aValue, int64_t aNumberOfMinutes = 1);
TDateTime IncHour(TDateTime aValue, int64_t aNumberOfHours = 1);
TDateTime IncDay(TDateTime aValue, int aNumberOfDays = 1);
TDateTime IncWeek(TDateTime aValue, int aNumberOfWeeks = 1);
// Same day of another month, the day clamped to the month's length; the time is kept.
TDateTime IncMonth(TDateTime aValue, int aNumberOfMonths = 1);
TDateTime IncYear(TDateTime aValue, int aNumberOfYears = 1);
// Whole units between two moments, never negative.
int64_t MilliSecondsBetween(TDateTime aNow, TDateTime aThen);
int64_t SecondsBetween(TDateTime aNow, TDateTime aThen);

// Local wall-clock time and UTC. The local time zone is the system's unless a
// test replaced it with SetLocalTimeZone (an invalid zone restores the system's).
TDateTime Now();
TDateTime NowUTC();
void SetLocalTimeZone(const QTimeZone& aZone);
TDateTime ToLocalTime(TDateTime aUniversal);
TDateTime ToUniversalTime(TDateTime aLocal);

// Seconds since 1970-01-01 00:00 UTC, truncated towards zero. With aInputIsUTC
// false the value is local time and converted first; UnixToDateTime gives local
// time when aReturnUTC is false.
int64_t DateTimeToUnix(TDateTime aValue, bool aInputIsUTC = true);
TDateTime UnixToDateTime(int64_t aValue, bool aReturnUTC = true);

// Delphi's date-time patterns, letters in either case:
//   y, yy: two-digit year; yyy, yyyy: four-digit year
//   m, mm: month (1, 01); mmm, mmmm: short, long month name
//   d, dd: day; ddd, dddd: short, long day name; ddddd: ShortDateFormat;
//   dddddd: LongDateFormat; aaa, aaaa: short, long day name
//   h, hh: hour (12-hour when am/pm, a/p or ampm follows in the pattern)
//   n, nn: minute; m and mm right after an h token also mean minutes
//   s, ss: second; z, zzz: millisecond
//   am/pm, a/p: that text in the pattern's case; ampm: TimeAMString/TimePMString
//   t: ShortTimeFormat; tt: LongTimeFormat
//   c: ShortDateFormat, then a blank and LongTimeFormat unless the time is 00:00
//   "/" DateSeparator, ":" TimeSeparator; text in '…' or "…" as it stands
// Every other character is copied. A "T" is a letter too: an ISO form is written
// yyyy-mm-dd"T"hh:nn:ss.zzz. An empty pattern means "c". The era letters g and e
// are not supported and are copied.
QString FormatDateTime(const QString& aPattern, TDateTime aValue, const TFormatSettings& aSettings);
inline QString FormatDateTime(const QString& aPattern, TDateTime aValue) {
    return FormatDateTime(aPattern, aValue, FormatSettings());
}

}  // namespace qm
