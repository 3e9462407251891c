/*
 * Implements Delphi's date-time value: a double counting days from 1899-12-30, whose fraction is
 * the time of day as a magnitude, even before that date. Decoding and arithmetic first round to
 * whole milliseconds in ToStamp, and sums run on a plain millisecond count, where adding is
 * linear. Zone conversions go through QDateTime and share one optional zone override behind a
 * mutex. FormatDateTime at the end decodes a value once and walks a Delphi format pattern over its
 * fields.
 */
#include "rtl/DateTime.h"

#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>

#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

// Row 0 is for common years, row 1 for leap years.
constexpr std::array<std::array<uint16_t, 12>, 2> kMonthDays{{
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
}};

// Division that rounds down where C++ truncates towards zero: FloorDiv(-1, 12) is -1, not 0. For a
// positive b the remainder a - q * b is then never negative.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The day (relative to 1899-12-30, rounded to whole milliseconds like every other
// conversion) and the milliseconds into that day, in Delphi's split: the day
// count truncates towards zero and the time is the magnitude of the rest.
struct TStamp {
    int64_t Day;
    int64_t Time;
};

// Example: -1.25 is -108000000 ms, which splits into day -1 and 21600000 ms, so it means
// 1899-12-29 06:00. Taking the magnitude of the rest is what keeps the time running forwards on
// negative days.
TStamp ToStamp(TDateTime aValue) {
    const int64_t ms = Round(aValue * double(MSecsPerDay));
    return {ms / MSecsPerDay, (ms < 0 ? -ms : ms) % MSecsPerDay};
}

// Reverses ToStamp: day -1 with 21600000 ms gives -1 - 0.25 = -1.25. Adding the fraction there
// would give -0.75, which decodes as day 0.
TDateTime FromStamp(int64_t aDay, int64_t aTime) {
    const double fraction = double(aTime) / double(MSecsPerDay);
    return aDay >= 0 ? double(aDay) + fraction : double(aDay) - fraction;
}

// Peels off whole 400-year, 100-year, 4-year and single-year periods, then months. Day 0 has the
// count 693594: 4 * 400, 2 * 100, 24 * 4 and 2 years lead to 1899 with 363 days left, which is 30
// December. Days outside the range give all zeros; IncMonth tests for year 0.
void DecodeDay(int64_t aDay, uint16_t& aYear, uint16_t& aMonth, uint16_t& aDayOfMonth) {
    int64_t t = aDay + DateDelta;  // 1 = 0001-01-01
    if (t <= 0 || t > 3652059) {   // outside 0001-01-01 .. 9999-12-31
        aYear = aMonth = aDayOfMonth = 0;
        return;
    }
    // Counted from zero, so that the divisions yield completed periods.
    --t;
    constexpr int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int64_t year = 1 + (t / D400) * 400;
    t %= D400;
    int64_t i = t / D100;
    t %= D100;
    // The 400-year cycle is one day longer than four centuries, so its last day divides to 4. It
    // belongs to the fourth century: for 2000-12-31 t is 146096, i drops from 4 to 3 and t goes
    // back to 36524.
    if (i == 4) {
        --i;
        t += D100;
    }
    year += i * 100;
    year += (t / D4) * 4;
    t %= D4;
    i = t / D1;
    t %= D1;
    // The same for the last day of a leap year that closes a four-year group; 2000-12-31 arrives
    // here with 1460 days, which becomes year index 3 and day 365.
    if (i == 4) {
        --i;
        t += D1;
    }
    year += i;
    const auto& table = kMonthDays[IsLeapYear(uint16_t(year)) ? 1 : 0];
    int month = 0;
    // Ends by December, since t is less than the length of the year.
    while (t >= table[size_t(month)])
        t -= table[size_t(month++)];
    aYear = uint16_t(year);
    aMonth = uint16_t(month + 1);
    aDayOfMonth = uint16_t(t + 1);
}

// Guards ZoneOverride; LocalZone and SetLocalTimeZone both lock it before they touch the zone.
std::mutex& ZoneMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<QTimeZone>& ZoneOverride() {
    static std::optional<QTimeZone> zone;
    return zone;
}

// Returns a copy, so the lock is released before the zone is used for a conversion.
std::optional<QTimeZone> LocalZone() {
    std::lock_guard lock(ZoneMutex());
    return ZoneOverride();
}

// Takes the wall-clock fields as they stand and drops the zone. An invalid date has year 0 and so
// raises EConvertError.
TDateTime FromQDateTime(const QDateTime& aValue) {
    const QDate d = aValue.date();
    const QTime t = aValue.time();
    return EncodeDateTime(uint16_t(d.year()), uint16_t(d.month()), uint16_t(d.day()),
                          uint16_t(t.hour()), uint16_t(t.minute()), uint16_t(t.second()),
                          uint16_t(t.msec()));
}

// The wall-clock fields of aValue in the given zone (UTC when aUtc).
QDateTime ToQDateTime(TDateTime aValue, bool aUtc, const std::optional<QTimeZone>& aZone) {
    // A value outside years 1 to 9999 decodes to zeros and yields an invalid QDateTime, which
    // ToLocalTime and ToUniversalTime check for.
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(aValue, y, mo, d, h, mi, s, ms);
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (aUtc) return QDateTime(date, time, Qt::UTC);
    if (aZone) return QDateTime(date, time, *aZone);
    return QDateTime(date, time, Qt::LocalTime);
}

}  // namespace

bool IsLeapYear(uint16_t aYear) {
    return aYear % 4 == 0 && (aYear % 100 != 0 || aYear % 400 == 0);
}

uint16_t DaysInAMonth(uint16_t aYear, uint16_t aMonth) {
    if (aMonth < 1 || aMonth > 12) return 0;
    return kMonthDays[IsLeapYear(aYear) ? 1 : 0][aMonth - 1u];
}

// On failure aDate is left untouched.
bool TryEncodeDate(uint16_t aYear, uint16_t aMonth, uint16_t aDay, TDateTime& aDate) {
    if (aYear < 1 || aYear > 9999 || aMonth < 1 || aMonth > 12 || aDay < 1 ||
        aDay > DaysInAMonth(aYear, aMonth))
        return false;
    int64_t day = aDay;
    for (uint16_t m = 1; m < aMonth; ++m)
        day += DaysInAMonth(aYear, m);
    // Days of the full years before aYear, leap days included. For 1900-01-01, y is 1899 and gives
    // 693135 + 474 - 18 + 4 = 693595; adding day 1 and subtracting 693594 leaves 2.
    const int64_t y = aYear - 1;
    aDate = double(y * 365 + y / 4 - y / 100 + y / 400 + day - DateDelta);
    return true;
}

bool TryEncodeTime(uint16_t aHour, uint16_t aMin, uint16_t aSec, uint16_t aMSec, TDateTime& aTime) {
    // 24:00 and a leap second (60) are refused.
    if (aHour >= 24 || aMin >= 60 || aSec >= 60 || aMSec >= 1000) return false;
    aTime = double(((aHour * 60 + aMin) * 60 + aSec) * 1000 + aMSec) / double(MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(uint16_t aYear, uint16_t aMonth, uint16_t aDay, uint16_t aHour,
                       uint16_t aMinute, uint16_t aSecond, uint16_t aMilliSecond,
                       TDateTime& aValue) {
    TDateTime date, time;
    if (!TryEncodeDate(aYear, aMonth, aDay, date) ||
        !TryEncodeTime(aHour, aMinute, aSecond, aMilliSecond, time))
        return false;
    // Before 1899-12-30 the time moves the value away from zero: 1899-12-29 06:00 is -1 - 0.25.
    aValue = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime EncodeDate(uint16_t aYear, uint16_t aMonth, uint16_t aDay) {
    TDateTime result;
    if (!TryEncodeDate(aYear, aMonth, aDay, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

TDateTime EncodeTime(uint16_t aHour, uint16_t aMin, uint16_t aSec, uint16_t aMSec) {
    TDateTime result;
    if (!TryEncodeTime(aHour, aMin, aSec, aMSec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

// Encodes through the raising functions, so the message tells whether the date or the time was
// wrong.
TDateTime EncodeDateTime(uint16_t aYear, uint16_t aMonth, uint16_t aDay, uint16_t aHour,
                         uint16_t aMinute, uint16_t aSecond, uint16_t aMilliSecond) {
    const TDateTime date = EncodeDate(aYear, aMonth, aDay);
    const TDateTime time = EncodeTime(aHour, aMinute, aSecond, aMilliSecond);
    return date >= 0 ? date + time : date - time;
}

// The rounding in ToStamp comes first, so a value less than half a millisecond before midnight
// decodes as the next day, and DecodeTime agrees with 00:00.
void DecodeDate(TDateTime aDate, uint16_t& aYear, uint16_t& aMonth, uint16_t& aDay) {
    DecodeDay(ToStamp(aDate).Day, aYear, aMonth, aDay);
}

void DecodeTime(TDateTime aTime, uint16_t& aHour, uint16_t& aMin, uint16_t& aSec, uint16_t& aMSec) {
    const int64_t t = ToStamp(aTime).Time;
    aHour = uint16_t(t / 3600000);
    aMin = uint16_t(t / 60000 % 60);
    aSec = uint16_t(t / 1000 % 60);
    aMSec = uint16_t(t % 1000);
}

void DecodeDateTime(TDateTime aValue, uint16_t& aYear, uint16_t& aMonth, uint16_t& aDay,
                    uint16_t& aHour, uint16_t& aMinute, uint16_t& aSecond, uint16_t& aMilliSecond) {
    DecodeDate(aValue, aYear, aMonth, aDay);
    DecodeTime(aValue, aHour, aMinute, aSecond, aMilliSecond);
}

// 1 is Sunday and 7 is Saturday. Day 1 of the count gives 1 % 7 + 1 = 2, a Monday; day 0 of the
// value has the count 693594 and gives 7, a Saturday. The second modulo keeps the result in range
// for negative counts.
int DayOfWeek(TDateTime aDate) {
    // 0001-01-01 (day 1 of the count) was a Monday.
    const int64_t t = ToStamp(aDate).Day + DateDelta;
    return int(((t % 7) + 7) % 7) + 1;
}

// Renumbers to 1 for Monday up to 7 for Sunday: Sunday's 1 becomes 6 % 7 + 1 = 7, Monday's 2
// becomes 1.
int DayOfTheWeek(TDateTime aDate) {
    return (DayOfWeek(aDate) + 5) % 7 + 1;
}

// Cuts the double itself, without the rounding to milliseconds that DecodeDate applies.
TDateTime DateOf(TDateTime aValue) {
    return std::trunc(aValue);
}

TDateTime TimeOf(TDateTime aValue) {
    return std::fabs(aValue - std::trunc(aValue));
}

// A linear count, unlike the double: -1.25 gives -86400000 + 21600000 = -64800000, the 18 hours
// from 1899-12-29 06:00 to day 0.
int64_t DateTimeToMilliseconds(TDateTime aValue) {
    const TStamp stamp = ToStamp(aValue);
    return stamp.Day * MSecsPerDay + stamp.Time;
}

TDateTime MillisecondsToDateTime(int64_t aMilliseconds) {
    // Rounding down keeps the time of day non-negative: -64800000 ms is day -1 with 21600000 ms
    // left, and so -1.25 again.
    const int64_t day = FloorDiv(aMilliseconds, MSecsPerDay);
    return FromStamp(day, aMilliseconds - day * MSecsPerDay);
}

// The second, minute, hour, day and week steps all end here. Adding to the millisecond count, not
// to the double, keeps steps across 1899-12-30 correct, and the result is a whole number of
// milliseconds.
TDateTime IncMilliSecond(TDateTime aValue, int64_t aNumberOfMilliSeconds) {
    return MillisecondsToDateTime(DateTimeToMilliseconds(aValue) + aNumberOfMilliSeconds);
}

TDateTime IncSecond(TDateTime aValue, int64_t aNumberOfSeconds) {
    return IncMilliSecond(aValue, aNumberOfSeconds * 1000);
}

TDateTime IncMinute(TDateTime aValue, int64_t aNumberOfMinutes) {
    return IncMilliSecond(aValue, aNumberOfMinutes * 60000);
}

TDateTime IncHour(TDateTime aValue, int64_t aNumberOfHours) {
    return IncMilliSecond(aValue, aNumberOfHours * 3600000);
}

TDateTime IncDay(TDateTime aValue, int aNumberOfDays) {
    return IncMilliSecond(aValue, int64_t(aNumberOfDays) * MSecsPerDay);
}

TDateTime IncWeek(TDateTime aValue, int aNumberOfWeeks) {
    return IncDay(aValue, aNumberOfWeeks * 7);
}

// Counts months from year 0 and splits the sum again. 2024-01-31 plus 1 is month 24289, which is
// year 2024 and month 2, and the day is cut to 29. For 2024-01-15 minus 1, 24287 gives December
// 2023.
TDateTime IncMonth(TDateTime aValue, int aNumberOfMonths) {
    const TStamp stamp = ToStamp(aValue);
    uint16_t year, month, day;
    DecodeDay(stamp.Day, year, month, day);
    const int64_t months = int64_t(year) * 12 + (month - 1) + aNumberOfMonths;
    const int64_t newYear = FloorDiv(months, 12);
    // Year 0 marks a date that could not be decoded. The range is checked before newYear is
    // narrowed to 16 bits.
    if (year == 0 || newYear < 1 || newYear > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const auto newMonth = uint16_t(months - newYear * 12 + 1);
    const uint16_t newDay = std::min(day, DaysInAMonth(uint16_t(newYear), newMonth));
    const TDateTime date = EncodeDate(uint16_t(newYear), newMonth, newDay);
    // FromStamp reapplies the time with the sign the new date needs, which may differ from the old
    // one's.
    return FromStamp(int64_t(date), stamp.Time);
}

// Inherits the day cut of IncMonth: 29 February plus 1 year is 28 February.
TDateTime IncYear(TDateTime aValue, int aNumberOfYears) {
    return IncMonth(aValue, aNumberOfYears * 12);
}

// The order of the arguments does not matter.
int64_t MilliSecondsBetween(TDateTime aNow, TDateTime aThen) {
    const int64_t span = DateTimeToMilliseconds(aNow) - DateTimeToMilliseconds(aThen);
    return span < 0 ? -span : span;
}

// Started seconds are dropped: 1999 ms apart is 1.
int64_t SecondsBetween(TDateTime aNow, TDateTime aThen) {
    return MilliSecondsBetween(aNow, aThen) / 1000;
}

// ---------------------------------------------------------------------------

TDateTime Now() {
    const std::optional<QTimeZone> zone = LocalZone();
    if (zone) return FromQDateTime(QDateTime::currentDateTimeUtc().toTimeZone(*zone));
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime NowUTC() {
    return FromQDateTime(QDateTime::currentDateTimeUtc());
}

// An invalid zone removes the override and brings back the system's own.
void SetLocalTimeZone(const QTimeZone& aZone) {
    std::lock_guard lock(ZoneMutex());
    if (aZone.isValid())
        ZoneOverride() = aZone;
    else
        ZoneOverride().reset();
}

TDateTime ToLocalTime(TDateTime aUniversal) {
    const std::optional<QTimeZone> zone = LocalZone();
    const QDateTime utc = ToQDateTime(aUniversal, true, zone);
    // A value that has no calendar date comes back unchanged.
    if (!utc.isValid()) return aUniversal;
    return FromQDateTime(zone ? utc.toTimeZone(*zone) : utc.toLocalTime());
}

// The value carries no offset, so an hour that occurs twice when clocks go back maps to just one
// of its two instants.
TDateTime ToUniversalTime(TDateTime aLocal) {
    const QDateTime local = ToQDateTime(aLocal, false, LocalZone());
    if (!local.isValid()) return aLocal;
    return FromQDateTime(local.toUTC());
}

int64_t DateTimeToUnix(TDateTime aValue, bool aInputIsUTC) {
    const TDateTime utc = aInputIsUTC ? aValue : ToUniversalTime(aValue);
    // Division truncates towards zero, on both sides of 1970.
    return (DateTimeToMilliseconds(utc) - DateTimeToMilliseconds(UnixDateDelta)) / 1000;
}

TDateTime UnixToDateTime(int64_t aValue, bool aReturnUTC) {
    const TDateTime utc = IncSecond(UnixDateDelta, aValue);
    return aReturnUTC ? utc : ToLocalTime(utc);
}

// ---------------------------------------------------------------------------

namespace {

// Writes one value by one pattern. The constructor decodes the fields, Run starts Append, and
// Append dispatches on pattern letters, calling itself for the patterns held in the settings. It
// keeps a reference to the settings, which must outlive it.
class TDateTimeFormatter {
public:
    TDateTimeFormatter(TDateTime aValue, const TFormatSettings& aSettings)
        : fValue(aValue), fSettings(aSettings) {
        DecodeDateTime(aValue, fYear, fMonth, fDay, fHour, fMin, fSec, fMSec);
    }

    QString Run(const QString& aPattern) {
        Append(aPattern.isEmpty() ? QStringLiteral("C") : aPattern);
        return fResult;
    }

private:
    // Pads with zeros but cuts nothing, so callers shorten the number themselves: (7, 2) gives 07,
    // (2024, 2) would give 2024.
    void Number(int aValue, int aDigits) {
        fResult += QString::number(aValue).rightJustified(aDigits, u'0');
    }

    template <size_t N>
    void Name(const std::array<QString, N>& aNames, int aOneBased) {
        // An index out of range adds nothing, as with month 0 of an undecodable date.
        if (aOneBased >= 1 && size_t(aOneBased) <= N) fResult += aNames[size_t(aOneBased - 1)];
    }

    static bool StartsWithNoCase(const QString& aText, qsizetype aPos, const char* aWord) {
        return aText.mid(aPos).startsWith(QLatin1String(aWord), Qt::CaseInsensitive);
    }

    // Nested patterns (c, t, ddddd) go one level deep, so a pattern in the
    // settings that names itself cannot recurse.
    void Append(const QString& aFormat) {
        if (fLevel >= 2) return;
        ++fLevel;
        // The last letter seen, and the 12-hour flag after it, are local to one pattern; a nested
        // pattern starts afresh.
        char16_t lastToken = u' ';
        bool use12Hour = false;
        const qsizetype n = aFormat.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar starter = aFormat[i++];
            char16_t token = starter.unicode();
            if (token >= u'a' && token <= u'z') token = char16_t(token - 32);
            if (token >= u'A' && token <= u'Z') {
                // An m right after an hour means minutes. Separators do not reset lastToken, so
                // hh:mm prints minutes, and a later m in the same pattern is a month again.
                if (token == u'M' && lastToken == u'H') token = u'N';
                lastToken = token;
            }
            // The run length counts the same character, case included.
            auto count = [&] {
                int c = 1;
                while (i < n && aFormat[i] == starter) {
                    ++i;
                    ++c;
                }
                return c;
            };
            switch (token) {
                case u'Y':
                    AppendYear(count());
                    break;
                case u'M':
                    AppendMonth(count());
                    break;
                case u'D':
                    AppendDay(count());
                    break;
                case u'H': {
                    const int c = count();
                    // The marker usually follows the hour, so it must be looked for before the
                    // hour is written: h:nn am/pm at 15:05 gives 3:05 pm.
                    if (AmPmFollows(aFormat, i)) use12Hour = true;
                    AppendHour(c, use12Hour);
                    break;
                }
                case u'N':
                    Number(fMin, std::min(count(), 2));
                    break;
                case u'S':
                    Number(fSec, std::min(count(), 2));
                    break;
                case u'Z':
                    Number(fMSec, std::min(count(), 3));
                    break;
                case u'T':
                    if (count() == 1)
                        Append(fSettings.ShortTimeFormat);
                    else
                        Append(fSettings.LongTimeFormat);
                    break;
                case u'A':
                    // i is already past the a, while the method expects the position of the letter
                    // itself.
                    i = AppendAmPmOrDayName(aFormat, i - 1, use12Hour);
                    break;
                case u'C':
                    // Uses up the run, so cc prints the date once.
                    count();
                    AppendDateAndTime();
                    break;
                case u'/':
                    if (!fSettings.DateSeparator.isNull()) fResult += fSettings.DateSeparator;
                    break;
                case u':':
                    if (!fSettings.TimeSeparator.isNull()) fResult += fSettings.TimeSeparator;
                    break;
                case u'\'':
                case u'"':
                    i = AppendQuoted(aFormat, i, starter);
                    break;
                default:
                    fResult += starter;
                    break;
            }
        }
        --fLevel;
    }

    void AppendYear(int aCount) {
        // 2005 gives 05 for y as well as yy; three or more letters give 2005.
        if (aCount <= 2)
            Number(fYear % 100, 2);
        else
            Number(fYear, 4);
    }

    void AppendMonth(int aCount) {
        if (aCount <= 2)
            Number(fMonth, aCount);
        else if (aCount == 3)
            Name(fSettings.ShortMonthNames, fMonth);
        else
            Name(fSettings.LongMonthNames, fMonth);
    }

    // DayOfWeek starts at Sunday, so the settings' day names are read with Sunday first. Five d's
    // nest the short date format, six or more the long one.
    void AppendDay(int aCount) {
        if (aCount <= 2)
            Number(fDay, aCount);
        else if (aCount == 3)
            Name(fSettings.ShortDayNames, DayOfWeek(fValue));
        else if (aCount == 4)
            Name(fSettings.LongDayNames, DayOfWeek(fValue));
        else if (aCount == 5)
            Append(fSettings.ShortDateFormat);
        else
            Append(fSettings.LongDateFormat);
    }

    // Whether the next a/A outside quotes from aPos on, before any further h,
    // starts am/pm, a/p or ampm: the hour before it is then on a 12-hour clock.
    static bool AmPmFollows(const QString& aFormat, qsizetype aPos) {
        bool quoted = false;
        for (qsizetype p = aPos; p < aFormat.size(); ++p) {
            const QChar ch = aFormat[p];
            // The first unquoted a settles it: a day name such as aaa there means a 24-hour hour,
            // even if am/pm comes later.
            if (!quoted && (ch == u'a' || ch == u'A'))
                return StartsWithNoCase(aFormat, p, "am/pm") ||
                       StartsWithNoCase(aFormat, p, "a/p") ||
                       StartsWithNoCase(aFormat, p, "ampm");
            if (ch == u'h' || ch == u'H') return false;
            if (ch == u'\'' || ch == u'"') quoted = !quoted;
        }
        return false;
    }

    void AppendHour(int aCount, bool aUse12Hour) {
        int hour = fHour;
        // 0 becomes 12 and 13 becomes 1, while 12 stays.
        if (aUse12Hour) {
            if (hour == 0)
                hour = 12;
            else if (hour > 12)
                hour -= 12;
        }
        Number(hour, std::min(aCount, 2));
    }

    // The a/A at aPos: am/pm, a/p or ampm (which put the hour on a 12-hour
    // clock), aaaa or aaa (the day's name), or else the letter itself. Returns
    // the position after what it used.
    qsizetype AppendAmPmOrDayName(const QString& aFormat, qsizetype aPos, bool& aUse12Hour) {
        if (StartsWithNoCase(aFormat, aPos, "am/pm")) {
            // Copied out of the pattern, so its letter case survives: AM/PM at 15:00 skips 3
            // characters and gives PM.
            fResult += aFormat.mid(fHour >= 12 ? aPos + 3 : aPos, 2);
            aUse12Hour = true;
            return aPos + 5;
        }
        if (StartsWithNoCase(aFormat, aPos, "a/p")) {
            fResult += aFormat.mid(fHour >= 12 ? aPos + 2 : aPos, 1);
            aUse12Hour = true;
            return aPos + 3;
        }
        if (StartsWithNoCase(aFormat, aPos, "ampm")) {
            // Here the text comes from the settings, not from the pattern.
            fResult += fHour < 12 ? fSettings.TimeAMString : fSettings.TimePMString;
            aUse12Hour = true;
            return aPos + 4;
        }
        // Tested before aaa, which is a prefix of it.
        if (StartsWithNoCase(aFormat, aPos, "aaaa")) {
            Name(fSettings.LongDayNames, DayOfWeek(fValue));
            return aPos + 4;
        }
        if (StartsWithNoCase(aFormat, aPos, "aaa")) {
            Name(fSettings.ShortDayNames, DayOfWeek(fValue));
            return aPos + 3;
        }
        fResult += aFormat[aPos];
        return aPos + 1;
    }

    // The short date, and the long time unless it is midnight exactly.
    void AppendDateAndTime() {
        Append(fSettings.ShortDateFormat);
        if (fHour != 0 || fMin != 0 || fSec != 0 || fMSec != 0) {
            fResult += u' ';
            Append(fSettings.LongTimeFormat);
        }
    }

    // Text up to the closing aQuote (or the end) from aPos, as it stands.
    // Returns the position after the closing quote.
    qsizetype AppendQuoted(const QString& aFormat, qsizetype aPos, QChar aQuote) {
        qsizetype end = aPos;
        while (end < aFormat.size() && aFormat[end] != aQuote)
            ++end;
        fResult += aFormat.mid(aPos, end - aPos);
        // Without a closing quote the rest of the pattern is taken as text.
        return end < aFormat.size() ? end + 1 : end;
    }

    TDateTime fValue;
    const TFormatSettings& fSettings;
    uint16_t fYear, fMonth, fDay, fHour, fMin, fSec, fMSec;
    // Depth of running Append calls: 1 for the caller's pattern, 2 for one from the settings;
    // anything deeper is dropped.
    int fLevel = 0;
    QString fResult;
};

}  // namespace

QString FormatDateTime(const QString& aPattern, TDateTime aValue,
                       const TFormatSettings& aSettings) {
    return TDateTimeFormatter(aValue, aSettings).Run(aPattern);
}

}  // namespace qm
